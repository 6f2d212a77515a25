// Text the user wrote and has not sent is never dropped without a word: closing a message
// window, "送信中止", closing the program and calling up a draft over it ask first (keep as a
// draft, discard, go back); an untouched or kept window closes at once; at the end of the
// session it is kept without asking.
#include "AppFixture.h"
#include "DraftsStore.h"
#include "TerminationSignal.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <csignal>

namespace {

const QString kDrafts = QStringLiteral("★MailData/plmdata10.data");

void deliverEvents()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class UnsentText : public AppFixture {
protected:
    // A message window with the user's writing in it: the compose window typed from scratch, or
    // a reply filled by the viewer and then written into. Returns the window; close() runs the
    // window's own way of closing ("送信中止" for both, the title bar's close works the same).
    QWidget* writeIn(bool reply)
    {
        if (reply) {
            BackForm* b = windows.get<BackForm>();
            b->openAsReply(QStringLiteral("Re:  お知らせ"), QStringLiteral("from@example.jp"), QStringLiteral("元の本文"));
            b->BodyText->setPlainText(QStringLiteral("書きかけの返事\n\n元の本文"));
            cancel = b->Command3;
            return b;
        }
        WriteForm* w = windows.get<WriteForm>();
        w->show();
        w->ToText->setText(QStringLiteral("to@example.jp"));
        w->SubjectText->setText(QStringLiteral("書きかけ"));
        w->rtfEd->setPlainText(QStringLiteral("大事な本文"));
        cancel = w->Command3;
        return w;
    }
    QWidget* open(bool reply) const
    {
        return reply ? static_cast<QWidget*>(windows.existing<BackForm>()) : windows.existing<WriteForm>();
    }
    qint64 drafts() const { return DraftsStore(dir.path()).count(); }
    DraftsStore::Draft draft(qint64 n) const
    {
        DraftsStore::Draft d;
        EXPECT_EQ(DraftsStore(dir.path()).read(n, d), records::ReadResult::Ok);
        return d;
    }
    QPushButton* cancel = nullptr;
};

TEST_F(UnsentText, ClosingAMessageWindowAsksAndDoesWhatTheUserChose)
{
    for (const bool reply : {false, true}) {
        for (const msgbox::Answer answer : {msgbox::Answer::Cancel, msgbox::Answer::Discard, msgbox::Answer::Keep}) {
            SCOPED_TRACE(std::string(reply ? "reply " : "compose ") + std::to_string(int(answer)));
            QDir(dir.path()).remove(kDrafts);
            desktop.boxes.clear();
            QPointer<QWidget> w = writeIn(reply);
            desktop.answers = {answer};
            QTest::mouseClick(cancel, Qt::LeftButton);
            ASSERT_EQ(desktop.boxes.size(), 1u);
            EXPECT_EQ(desktop.boxes[0].buttons, msgbox::Buttons::KeepDiscardBack);
            EXPECT_EQ(desktop.boxes[0].title, QStringLiteral("確認"));
            EXPECT_TRUE(desktop.boxes[0].text.startsWith(QStringLiteral("送信していない書きかけのメールがあります。")));
            switch (answer) {
            case msgbox::Answer::Cancel:
                // Back to the window as it was.
                ASSERT_EQ(open(reply), w.data());
                EXPECT_TRUE(w->isVisible());
                EXPECT_EQ(drafts(), 0);
                if (reply)
                    EXPECT_EQ(windows.existing<BackForm>()->BodyText->toPlainText(), QStringLiteral("書きかけの返事\n\n元の本文"));
                else
                    EXPECT_EQ(windows.existing<WriteForm>()->rtfEd->toPlainText(), QStringLiteral("大事な本文"));
                // The window the registry hands out is still this one.
                EXPECT_EQ(reply ? static_cast<QWidget*>(windows.get<BackForm>()) : windows.get<WriteForm>(), w.data());
                desktop.answers = {msgbox::Answer::Discard};
                w->close();
                break;
            case msgbox::Answer::Discard:
                EXPECT_EQ(drafts(), 0);
                break;
            default:
                ASSERT_EQ(drafts(), 1);
                EXPECT_EQ(draft(1).subject, reply ? QStringLiteral("Re:  お知らせ") : QStringLiteral("書きかけ"));
                EXPECT_EQ(draft(1).body, reply ? QStringLiteral("書きかけの返事\r\n\r\n元の本文") : QStringLiteral("大事な本文"));
                break;
            }
            EXPECT_EQ(open(reply), nullptr);
            deliverEvents();
        }
    }
}

TEST_F(UnsentText, AnUntouchedOrKeptWindowClosesAtOnce)
{
    // A reply as the viewer filled it, and a fresh compose window.
    BackForm* b = windows.get<BackForm>();
    b->openAsReply(QStringLiteral("Re:  件名"), QStringLiteral("a@example.jp"), QStringLiteral("元の本文"));
    QTest::mouseClick(b->Command3, Qt::LeftButton);
    WriteForm* w = windows.get<WriteForm>();
    w->show();
    w->close();
    EXPECT_TRUE(desktop.boxes.empty());
    EXPECT_EQ(windows.existing<BackForm>(), nullptr);
    EXPECT_EQ(windows.existing<WriteForm>(), nullptr);
    deliverEvents();

    // Kept by "保存" (which empties it).
    w = windows.get<WriteForm>();
    w->SubjectText->setText(QStringLiteral("保存する"));
    w->rtfEd->setPlainText(QStringLiteral("本文"));
    QTest::mouseClick(w->Command13, Qt::LeftButton);
    ASSERT_EQ(desktop.boxes.size(), 1u); // the save's own question
    w->close();
    EXPECT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(drafts(), 1);
}

TEST_F(UnsentText, ClosingTheProgramAsksForEachMessageWindowWithText)
{
    auto main = startMainForm();
    main->show();
    writeIn(false);

    // Back: the program keeps running with the window as it was.
    desktop.answers = {msgbox::Answer::Cancel};
    main->close();
    deliverEvents();
    EXPECT_EQ(processEnded, 0);
    ASSERT_NE(windows.existing<WriteForm>(), nullptr);
    EXPECT_EQ(windows.existing<WriteForm>()->rtfEd->toPlainText(), QStringLiteral("大事な本文"));
    EXPECT_FALSE(dir.exists(QStringLiteral("★MailData/ini.ini"))); // nothing of the ending ran

    // Kept: the program ends, the text is a draft.
    desktop.answers = {msgbox::Answer::Keep};
    main->close();
    deliverEvents();
    EXPECT_EQ(processEnded, 1);
    EXPECT_EQ(desktop.boxes.size(), 2u);
    ASSERT_EQ(drafts(), 1);
    EXPECT_EQ(draft(1).body, QStringLiteral("大事な本文"));
}

TEST_F(UnsentText, TheEndOfTheSessionKeepsTheTextWithoutAsking)
{
    auto main = startMainForm();
    main->show();
    ASSERT_TRUE(terminationsignal::closeOnSignal(main.get(), [this] { state.sessionEnding = true; }));
    writeIn(true);
    writeIn(false);
    ::raise(SIGTERM);
    deliverEvents();
    EXPECT_TRUE(desktop.boxes.empty());
    EXPECT_EQ(processEnded, 1);
    ASSERT_EQ(drafts(), 2);
    QStringList bodies{draft(1).body, draft(2).body};
    bodies.sort();
    EXPECT_EQ(bodies, (QStringList{QStringLiteral("大事な本文"), QStringLiteral("書きかけの返事\r\n\r\n元の本文")}));
}

TEST_F(UnsentText, CallingUpADraftOverTypedTextAsksFirst)
{
    DraftsStore(dir.path()).append(QStringLiteral("前の下書き"), QStringLiteral("old@example.jp"), QStringLiteral("前の本文"));
    WriteForm* w = windows.get<WriteForm>();
    QTest::mouseClick(w->Command14, Qt::LeftButton);
    ASSERT_EQ(w->List1->count(), 1);
    auto choose = [w] {
        w->List1->setCurrentRow(0);
        QTest::mouseClick(w->List1->viewport(), Qt::LeftButton, Qt::NoModifier,
                          w->List1->visualItemRect(w->List1->item(0)).center());
    };
    w->SubjectText->setText(QStringLiteral("新しい件名"));
    w->rtfEd->setPlainText(QStringLiteral("新しい本文"));

    desktop.answers = {msgbox::Answer::Cancel};
    choose();
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].buttons, msgbox::Buttons::KeepDiscardBack);
    EXPECT_TRUE(desktop.boxes[0].text.contains(QStringLiteral("選んだ下書きを呼び出す前に")));
    EXPECT_EQ(w->rtfEd->toPlainText(), QStringLiteral("新しい本文"));

    desktop.answers = {msgbox::Answer::Keep};
    choose();
    EXPECT_EQ(w->rtfEd->toPlainText(), QStringLiteral("前の本文"));
    EXPECT_EQ(w->SubjectText->text(), QStringLiteral("前の下書き"));
    ASSERT_EQ(drafts(), 2);
    EXPECT_EQ(draft(2).body, QStringLiteral("新しい本文"));
    EXPECT_EQ(w->List1->count(), 2); // the kept text is listed

    // The draft as called up is not new writing: choosing again asks nothing.
    choose();
    EXPECT_EQ(desktop.boxes.size(), 2u);
    w->rtfEd->setPlainText(QStringLiteral("捨てる本文"));
    desktop.answers = {msgbox::Answer::Discard};
    choose();
    EXPECT_EQ(desktop.boxes.size(), 3u);
    EXPECT_EQ(w->rtfEd->toPlainText(), QStringLiteral("前の本文"));
    EXPECT_EQ(drafts(), 2);
}

} // namespace
