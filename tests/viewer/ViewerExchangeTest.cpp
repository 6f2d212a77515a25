// The viewer's export and import as a user meets them: the list's context menu, the file and
// folder dialogs (scripted), the progress dialog, the list and the main window's count after an
// import, and the summary box at the end.
#include "MailRecordStore.h"
#include "Mbox.h"
#include "ViewerExchange.h"
#include "ViewerFixture.h"
#include "ViewerLoading.h"

#include <QAction>
#include <QBuffer>
#include <QMenu>
#include <QTimeZone>

namespace {

// Adds helpers for driving the viewer's export and import menu: opening a shown form, finding menu
// entries, reading the list's rows and writing an mbox input file.
class ViewerExchangeTest : public ViewerFixture {
protected:
    TyakuForm* open()
    {
        TyakuForm* v = viewerloading::load(context);
        // The form is shown so that clicks land on laid-out rows and the context menu can be
        // requested.
        v->show();
        return v;
    }
    // The menu entry of that text, in the menu or one of its sub-menus.
    static QAction* entry(QMenu* menu, const QString& parent, const QString& text)
    {
        // With an empty parent only top-level entries match; otherwise the search looks one level
        // down, in the sub-menu titled parent. The first match wins, and no match gives nullptr.
        for (QAction* a : menu->actions()) {
            if (parent.isEmpty() && a->text() == text)
                return a;
            if (a->menu() && a->text() == parent)
                for (QAction* sub : a->menu()->actions())
                    if (sub->text() == text)
                        return sub;
        }
        return nullptr;
    }
    static QStringList rows(TyakuForm* v)
    {
        QStringList out;
        for (int i = 0; i < v->MailListView->topLevelItemCount(); ++i)
            out.append(v->MailListView->topLevelItem(i)->text(0).trimmed());
        return out;
    }
    QString writeMbox(const QStringList& subjects)
    {
        QByteArray file;
        for (const QString& s : subjects)
            file += mbox::entry("a@example.jp", QDateTime::fromSecsSinceEpoch(0, Qt::UTC),
                                "From: a@example.jp\r\nSubject: " + s.toUtf8() + "\r\nDate: Mon, 14 Dec 2026 10:00:00 +0900\r\n\r\n"
                                    "text of " + s.toUtf8() + "\r\n");
        dir.write(QStringLiteral("in.mbox"), file);
        // The returned path is what the tests put in desktop.fileNames as the dialog's answer.
        return dir.file(QStringLiteral("in.mbox"));
    }
};

} // namespace

TEST_F(ViewerExchangeTest, ImportFromTheListMenuFillsTheListAndEndsWithASummary)
{
    // One record exists beforehand, so the test can see that the import appends after it.
    addRecords({QStringLiteral("old")});
    TyakuForm* v = open();
    auto* exchange = v->findChild<ViewerExchange*>();
    ASSERT_NE(exchange, nullptr);
    EXPECT_EQ(v->MailListView->contextMenuPolicy(), Qt::CustomContextMenu);
    desktop.fileNames = {writeMbox({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")})};
    QAction* import = entry(exchange->menu(), {}, QStringLiteral("mbox ファイルから取り込む…"));
    ASSERT_NE(import, nullptr);
    import->trigger();
    EXPECT_EQ(rows(v), (QStringList{QStringLiteral("old"), QStringLiteral("one"), QStringLiteral("two"),
                                    QStringLiteral("three")}));
    // Both Text2 and the state's count read 4: the old record plus the three imported ones.
    EXPECT_EQ(v->Text2->text(), QStringLiteral("4"));
    EXPECT_EQ(state.storeCountText(), QStringLiteral("4"));
    ASSERT_FALSE(desktop.boxes.empty());
    EXPECT_EQ(desktop.boxes.back().title, QStringLiteral("メールの取り込み"));
    EXPECT_EQ(desktop.boxes.back().text, QStringLiteral("3 通のメールを取り込みました。"));

    // A Maildir folder that is none: said plainly, nothing changes.
    desktop.fileNames = {dir.path()};
    entry(exchange->menu(), {}, QStringLiteral("Maildir フォルダから取り込む…"))->trigger();
    EXPECT_TRUE(desktop.boxes.back().text.startsWith(QStringLiteral("メールを取り込めませんでした。")));
    EXPECT_EQ(desktop.boxes.back().icon, msgbox::Icon::Exclamation);
    // The failed import leaves the list at its four rows.
    EXPECT_EQ(rows(v).size(), 4);
    // Cancelling the dialog does nothing at all.
    const size_t boxes = desktop.boxes.size();
    import->trigger();
    // The box count was taken before the trigger, so any box raised by the cancelled import would
    // show up here.
    EXPECT_EQ(desktop.boxes.size(), boxes);
}

TEST_F(ViewerExchangeTest, TheSelectedRowsAreExportedAndTheEntriesNeedASelection)
{
    addRecords({QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")});
    TyakuForm* v = open();
    auto* exchange = v->findChild<ViewerExchange*>();
    ASSERT_NE(exchange, nullptr);
    QAction* selectedMbox = entry(exchange->menu(), QStringLiteral("選んだメールを書き出す"), QStringLiteral("mbox ファイルに…"));
    ASSERT_NE(selectedMbox, nullptr);
    // The entry's enabled state is set when the menu is requested, so the signal is emitted and
    // the menu is closed straight away before the state is read.
    v->MailListView->clearSelection();
    emit v->MailListView->customContextMenuRequested(QPoint(5, 5));
    exchange->menu()->hide();
    EXPECT_FALSE(selectedMbox->isEnabled());

    // Rows 1 and 3, as Ctrl and a click choose them.
    clickRow(v, 0);
    // A Ctrl-click on row index 2 adds it to the selection made by the plain click on row 0.
    QTest::mouseClick(v->MailListView->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      v->MailListView->visualItemRect(v->MailListView->topLevelItem(2)).center());
    // selectedNumbers gives record numbers counting from 1, in list order: rows 0 and 2 give 1 and
    // 3.
    EXPECT_EQ(ViewerExchange::selectedNumbers(v->MailListView), (QList<qint64>{1, 3}));
    emit v->MailListView->customContextMenuRequested(QPoint(5, 5));
    exchange->menu()->hide();
    EXPECT_TRUE(selectedMbox->isEnabled());
    const QString out = dir.file(QStringLiteral("out.mbox"));
    desktop.fileNames = {out};
    selectedMbox->trigger();
    EXPECT_EQ(desktop.boxes.back().title, QStringLiteral("メールの書き出し"));
    // The summary gives the number of messages written and the chosen path.
    EXPECT_EQ(desktop.boxes.back().text, QStringLiteral("2 通のメールを「%1」に書き出しました。").arg(out));

    QByteArray bytes = dir.read(QStringLiteral("out.mbox"));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The exported file is read back from memory through MboxReader, one message at a time.
    MboxReader reader(buffer, 1 << 20);
    QStringList subjects;
    MboxReader::Message m;
    while (reader.next(m))
        subjects << QString::fromUtf8(m.bytes);
    ASSERT_EQ(subjects.size(), 2);
    // Subjects are written as encoded words, so the check looks for the encoded header rather than
    // the plain text.
    EXPECT_TRUE(subjects[0].contains(QStringLiteral("Subject: =?UTF-8?B?5LiA?="))) << subjects[0].toStdString();
    EXPECT_TRUE(subjects[1].contains(QStringLiteral("Subject: =?UTF-8?B?5LiJ?="))) << subjects[1].toStdString();

    // All of them into a folder that cannot be made: the box says so.
    dir.write(QStringLiteral("plainfile"), "x");
    // A path under a regular file cannot become a folder, so exporting every message into it
    // fails.
    desktop.fileNames = {dir.file(QStringLiteral("plainfile/sub"))};
    entry(exchange->menu(), QStringLiteral("すべてのメールを書き出す"), QStringLiteral("フォルダに 1 通ずつ（.eml）…"))->trigger();
    EXPECT_TRUE(desktop.boxes.back().text.startsWith(QStringLiteral("書き出しを完了できませんでした。")));
}
