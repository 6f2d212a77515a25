// The attachment controls of the compose and the reply window, driven by clicks with the file
// dialog answered from a script.
#include "AppFixture.h"

#include "AttachmentCommands.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

class Attachments : public AppFixture, public ::testing::WithParamInterface<bool> {
protected:
    // The compose window for false, the reply window for true.
    attachments::Controls open()
    {
        if (GetParam()) {
            BackForm* f = windows.get<BackForm>();
            f->show();
            return {f->AttachCommand, f->AttachText, f->Command9, f->Command10, f->List2};
        }
        WriteForm* f = windows.get<WriteForm>();
        f->show();
        return {f->AttachCommand, f->AttachText, f->Command9, f->Command10, f->List2};
    }
    QString file(const QString& name)
    {
        const QString path = dir.path() + u'/' + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return path;
    }
    static QStringList names(QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
};

TEST_P(Attachments, FirstFileThenFurtherFilesAppendPathsAndNames)
{
    const attachments::Controls c = open();
    const QString a = file(QStringLiteral("添付/見積書①.txt"));
    const QString b = file(QStringLiteral("資料,2026年/写真 1.png"));  // a comma of its own

    desktop.fileNames = {a};
    QTest::mouseClick(c.attach, Qt::LeftButton);
    EXPECT_EQ(c.list->text(), a);
    EXPECT_EQ(names(c.names), QStringList{QStringLiteral("見積書①.txt")});
    EXPECT_FALSE(c.attach->isEnabled());
    EXPECT_TRUE(c.add->isEnabled());
    EXPECT_FALSE(c.names->isVisible());

    desktop.fileNames = {b};
    QTest::mouseClick(c.add, Qt::LeftButton);
    EXPECT_EQ(c.list->text(), a + u',' + b);
    EXPECT_EQ(names(c.names), (QStringList{QStringLiteral("見積書①.txt"), QStringLiteral("写真 1.png")}));
    EXPECT_TRUE(c.names->isVisible());

    // No limit on the number: eleven "追加" after the first give twelve paths.
    for (int i = 0; i < 10; ++i) {
        desktop.fileNames = {a};
        QTest::mouseClick(c.add, Qt::LeftButton);
    }
    EXPECT_EQ(c.names->count(), 12);
    EXPECT_EQ(c.list->text(), a + u',' + b + QString(u',' + a).repeated(10));
}

TEST_P(Attachments, CancelledDialogsAddEmptyListShowsOnlyAndFoldersAreRefused)
{
    const attachments::Controls c = open();
    // "追加" before any file: only the (empty) list is shown, no dialog is asked.
    desktop.fileNames = {file(QStringLiteral("a.txt"))};
    QTest::mouseClick(c.add, Qt::LeftButton);
    EXPECT_TRUE(c.names->isVisible());
    EXPECT_EQ(c.names->count(), 0);
    EXPECT_EQ(desktop.fileNames.size(), 1u);

    // Cancelled: nothing is added, "添付File" is spent all the same.
    desktop.fileNames.clear();
    QTest::mouseClick(c.attach, Qt::LeftButton);
    EXPECT_TRUE(c.list->text().isEmpty());
    EXPECT_FALSE(c.attach->isEnabled());

    // A folder is not a file: a message, and the list stays as it was.
    c.list->setText(QStringLiteral("/x.txt"));
    desktop.fileNames = {dir.path()};
    QTest::mouseClick(c.add, Qt::LeftButton);
    EXPECT_EQ(c.list->text(), QStringLiteral("/x.txt"));
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].text,
              QStringLiteral("「%1」はフォルダのため添付できません。添付するファイルを選んで下さい。").arg(dir.path()));
}

// The chosen files are kept as they were chosen: a path with ",/" after an existing file's name
// stays the one file. A hand edit of the box is cut into paths as a typed list always was.
TEST_P(Attachments, ChosenPathsStayWholeAndAHandEditIsReadBack)
{
    const attachments::Controls c = open();
    const QString prefix = file(QStringLiteral("資料"));
    const QString chosen = file(QStringLiteral("資料,/報告書.txt"));
    const QString other = file(QStringLiteral("b.txt"));
    desktop.fileNames = {chosen, other};
    QTest::mouseClick(c.attach, Qt::LeftButton);
    QTest::mouseClick(c.add, Qt::LeftButton);
    EXPECT_EQ(c.list->text(), chosen + u',' + other);
    EXPECT_EQ(c.list->paths(), (QStringList{chosen, other}));

    // Typed by hand: the text counts, cut where a comma begins a full path.
    c.list->setText(other + QStringLiteral(", ") + prefix);
    EXPECT_EQ(c.list->paths(), (QStringList{other, prefix}));
    // "追加" after a hand edit goes on from what the box says.
    desktop.fileNames = {chosen};
    QTest::mouseClick(c.add, Qt::LeftButton);
    EXPECT_EQ(c.list->paths(), (QStringList{other, prefix, chosen}));
    EXPECT_EQ(c.list->text(), other + u',' + prefix + u',' + chosen);
}

TEST_P(Attachments, CancelDropsEverythingOncePerOpening)
{
    attachments::Controls c = open();
    desktop.fileNames = {file(QStringLiteral("a.txt")), file(QStringLiteral("b.txt"))};
    QTest::mouseClick(c.attach, Qt::LeftButton);
    QTest::mouseClick(c.add, Qt::LeftButton);
    ASSERT_EQ(c.names->count(), 2);

    QTest::mouseClick(c.cancel, Qt::LeftButton);
    EXPECT_TRUE(c.list->text().isEmpty());
    EXPECT_EQ(c.names->count(), 0);
    EXPECT_FALSE(c.names->isVisible());
    EXPECT_FALSE(c.add->isEnabled());
    EXPECT_FALSE(c.cancel->isEnabled());
    EXPECT_TRUE(c.attach->isEnabled());

    // Nothing enables it again while the window stays; a fresh window has it back.
    desktop.fileNames = {file(QStringLiteral("c.txt"))};
    QTest::mouseClick(c.attach, Qt::LeftButton);
    EXPECT_FALSE(c.cancel->isEnabled());
    if (GetParam())
        windows.get<BackForm>()->close();
    else
        windows.get<WriteForm>()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    c = open();
    EXPECT_TRUE(c.cancel->isEnabled());
    EXPECT_TRUE(c.list->text().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothWindows, Attachments, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Reply" : "Compose"; });

class AttachmentNameList : public AppFixture {};

TEST_F(AttachmentNameList, ListButtonTogglesFromAFreshStartAndTheParityOutlivesTheWindow)
{
    WriteForm* f = windows.get<WriteForm>();
    f->show();
    f->List2->show();
    QTest::mouseClick(f->Command16, Qt::LeftButton);
    EXPECT_EQ(f->Command16->text(), QStringLiteral("非表示"));
    EXPECT_EQ(f->Command16->palette().color(QPalette::Button), QColor(255, 255, 0));
    EXPECT_FALSE(f->List2->isVisible());
    QTest::mouseClick(f->Command16, Qt::LeftButton);
    EXPECT_EQ(f->Command16->text(), QStringLiteral("表示"));
    EXPECT_EQ(f->Command16->palette().color(QPalette::Button), QColor(192, 192, 192));
    EXPECT_TRUE(f->List2->isVisible());

    QTest::mouseClick(f->Command16, Qt::LeftButton);  // third press: hidden
    f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    f = windows.get<WriteForm>();
    f->show();
    QTest::mouseClick(f->Command16, Qt::LeftButton);  // fourth press, in a new window: shown
    EXPECT_EQ(f->Command16->text(), QStringLiteral("表示"));
    EXPECT_TRUE(f->List2->isVisible());
}

} // namespace
