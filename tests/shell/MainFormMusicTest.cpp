// The main window's music buttons, the loop check and shut-down, over the real command layer
// and FluidSynth (silent output), with every command string recorded on its way.
#include "AppFixture.h"
#include "MediaCommands.h"
#include "MidiFixture.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

// Wraps the real command layer so every command passes through the base class unchanged while a
// copy is kept in `log`, in the order sent, for the tests to inspect.
class RecordingMedia : public MediaCommands {
public:
    RecordingMedia()
        : MediaCommands([] {
            // Built in an immediately called lambda so the base class gets its options in the
            // member initialiser; silent output lets the tunes play with no sound device.
            MidiPlayback::Options o;
            o.output = MidiPlayback::Output::Silent;
            return o;
        }())
    {
    }
    // Always asks the base class for the answer, even when the caller passes no reply pointer, so
    // the log can show it. A non-empty answer is appended after " -> ", for example "status bgm
    // mode -> stopped"; an empty one logs the bare command. The base result is returned as is.
    int send(const QString& command, QString* reply) override
    {
        QString answer;
        const int result = MediaCommands::send(command, &answer);
        if (reply)
            *reply = answer;
        log << (answer.isEmpty() ? command : command + QStringLiteral(" -> ") + answer);
        return result;
    }
    // The commands other than the repeated status checks.
    QStringList actions() const
    {
        // Status lines are dropped because Timer1 polls every 100 ms, so how many appear depends
        // on timing; the other commands keep their order.
        QStringList out;
        for (const QString& c : log)
            if (!c.startsWith(QLatin1String("status")))
                out << c;
        return out;
    }
    QStringList log;
};

// start() swaps in the recorder after startMainForm() returns, so only commands sent from then on
// are logged. The form owns the recorder after the move.
class MainFormMusicTest : public AppFixture {
protected:
    std::unique_ptr<MainForm> start()
    {
        auto form = startMainForm();
        auto media = std::make_unique<RecordingMedia>();
        rec = media.get();
        form->setMedia(std::move(media));
        return form;
    }
    // Non-owning pointer; valid only while the form returned by start() is alive.
    RecordingMedia* rec = nullptr;
};

TEST_F(MainFormMusicTest, BgmOnWithoutAChoiceTogglesTheButtonsAndPlaysNothing)
{
    auto form = start();
    EXPECT_TRUE(form->Timer1->isActive()); // running from the start, with nothing to check
    EXPECT_EQ(form->Timer1->interval(), 100);
    QTest::mouseClick(form->Command2, Qt::LeftButton);
    EXPECT_FALSE(form->Command2->isEnabled());
    EXPECT_TRUE(form->Command7->isEnabled());
    // Calling the tick handler directly runs one check at once instead of waiting for the timer.
    form->Timer1_Timer();
    EXPECT_EQ(rec->actions(), QStringList());
    // With nothing open the check yields an empty answer, so the entry has no " -> " part and
    // actions() stays empty.
    EXPECT_EQ(rec->log, QStringList{QStringLiteral("status bgm mode")});
    QTest::mouseClick(form->Command7, Qt::LeftButton);
    EXPECT_TRUE(form->Command2->isEnabled());
    EXPECT_FALSE(form->Command7->isEnabled());
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(MainFormMusicTest, ChosenTuneRepeatsWhileLoopIsTickedAndClosesWhenNot)
{
    dir.write(QStringLiteral("Sound/3.mid"), midifixture::tune(250));
    auto form = start();
    form->Option8->setChecked(true); // choice 3
    QTest::mouseClick(form->Command2, Qt::LeftButton);
    // The first two entries must be the open and the play, before any status check reaches the
    // log.
    ASSERT_GE(rec->log.size(), 2);
    EXPECT_EQ(rec->log[0], QStringLiteral("open \"%1/Sound/3.mid\" alias bgm").arg(dir.path()));
    EXPECT_EQ(rec->log[1], QStringLiteral("play bgm"));
    ASSERT_NE(rec->device(QStringLiteral("bgm")), nullptr);
    EXPECT_TRUE(rec->device(QStringLiteral("bgm"))->isPlaying());
    EXPECT_TRUE(form->Timer1->isActive());

    // With "ループ" ticked the tune starts over on the first check after it ended, twice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec->actions().count(QStringLiteral("play bgm from 0")) >= 2; }, 5000));
    // Finds the first restart; the entry before it is the check that saw the tune stopped, and the
    // entry after it is the next check, which sees it playing.
    const int restart = rec->log.indexOf(QStringLiteral("play bgm from 0"));
    EXPECT_EQ(rec->log[restart - 1], QStringLiteral("status bgm mode -> stopped"));
    EXPECT_EQ(rec->log[restart + 1], QStringLiteral("status bgm mode -> playing"));

    // Without it, the tune ends, the music closes and the checking stops; "BGM ON" stays
    // disabled until "BGM OFF".
    form->Check3->setChecked(false);
    // The timer stopping marks the point where the form has given up on the tune.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Timer1->isActive(); }, 5000));
    EXPECT_EQ(rec->actions().mid(rec->actions().size() - 2),
              (QStringList{QStringLiteral("stop bgm"), QStringLiteral("close bgm")}));
    EXPECT_EQ(rec->device(QStringLiteral("bgm")), nullptr);
    EXPECT_FALSE(form->Command2->isEnabled());
    EXPECT_TRUE(form->Command7->isEnabled());
    // A choice changed meanwhile counts from the next "BGM ON".
    form->Option6->setChecked(true);
    QTest::mouseClick(form->Command7, Qt::LeftButton);
    // The file is written only after the choice changes and "BGM OFF" is pressed, so the open on
    // the next "BGM ON" must read the choice and file current at that press.
    dir.write(QStringLiteral("Sound/1.mid"), midifixture::tune(5000));
    QTest::mouseClick(form->Command2, Qt::LeftButton);
    EXPECT_TRUE(rec->actions().contains(QStringLiteral("open \"%1/Sound/1.mid\" alias bgm").arg(dir.path())));
    EXPECT_TRUE(rec->device(QStringLiteral("bgm"))->isPlaying());
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(MainFormMusicTest, BadOrMissingTunesAndQuickPressesLeaveNoTrace)
{
    dir.write(QStringLiteral("Sound/1.mid"), "RIFF....not MIDI");
    dir.write(QStringLiteral("Sound/2.mid"), midifixture::tune(2000).left(30));
    dir.write(QStringLiteral("Sound/4.mid"), midifixture::tune(3000));
    auto form = start();
    for (QRadioButton* choice : {form->Option6, form->Option7, form->Option8}) { // bad, cut, missing
        choice->setChecked(true);
        QTest::mouseClick(form->Command2, Qt::LeftButton);
        EXPECT_FALSE(form->Command2->isEnabled());
        EXPECT_EQ(rec->device(QStringLiteral("bgm")), nullptr);
        form->Timer1_Timer(); // nothing open: the check does nothing
        QTest::mouseClick(form->Command7, Qt::LeftButton);
        EXPECT_TRUE(form->Command2->isEnabled());
    }
    // Fifty quick presses of "BGM ON" and "BGM OFF" with a real tune.
    form->Option9->setChecked(true);
    // Counted first so the failed choices above, whatever they sent, do not affect the check of
    // fifty plays.
    const int playsBefore = rec->actions().count(QStringLiteral("play bgm"));
    for (int i = 0; i < 50; ++i) {
        QTest::mouseClick(form->Command2, Qt::LeftButton);
        QTest::mouseClick(form->Command7, Qt::LeftButton);
    }
    EXPECT_EQ(rec->device(QStringLiteral("bgm")), nullptr);
    // Each of the fifty press pairs must send exactly one play, and the device must end up closed.
    EXPECT_EQ(rec->actions().count(QStringLiteral("play bgm")) - playsBefore, 50);
    EXPECT_TRUE(form->Command2->isEnabled());
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(MainFormMusicTest, ShutDownStopsTheMusic)
{
    dir.write(QStringLiteral("Sound/5.mid"), midifixture::tune(5000));
    auto form = start();
    form->Option10->setChecked(true);
    QTest::mouseClick(form->Command2, Qt::LeftButton);
    ASSERT_TRUE(rec->device(QStringLiteral("bgm"))->isPlaying());
    form->close();
    EXPECT_EQ(rec->actions().mid(rec->actions().size() - 2),
              (QStringList{QStringLiteral("stop bgm"), QStringLiteral("close bgm")}));
    EXPECT_EQ(rec->device(QStringLiteral("bgm")), nullptr);
    EXPECT_FALSE(form->Timer1->isActive());
    // Closing writes the last choice, Option10, as number 5.
    EXPECT_EQ(dir.read(QStringLiteral("★MailData/SOUND.ini")), QByteArray("[EXEINI]\r\nNUMBER=5\r\n"));
}

} // namespace
