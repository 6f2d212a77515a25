#pragma once
// The main window: the first window and the last. Its load step reads every setting, makes
// sure the received-mail store exists and starts the mail component; closing it writes the
// settings and the layout back, shuts the mail component down and ends the program. In
// between it is a launcher with counters, a clock line and mouse-over descriptions.
#include "AppContext.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace blockingcall {
class StopButton;
}

class AutoReceive;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class MediaCommands;
class PageView;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;

class MainForm : public QWidget {
    Q_OBJECT
public:
    explicit MainForm(AppContext& context, QWidget* parent = nullptr);
    ~MainForm() override;

    // Designed client size of the window, in twips.
    static constexpr int kDesignedWidth = 10245;
    static constexpr int kDesignedHeight = 8925;

    // The movable frames in the order the layout file is read and written.
    QList<QGroupBox*> layoutFrames() const;
    // The layout-file key number of a movable frame (9 for Frame9, and so on).
    static int frameNumber(const QGroupBox* frame);

    void Form_Load();
    void Form_QueryUnload();
    void Form_Unload();

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void Command7_Click();
    void Command8_Click();
    void Command12_Click();
    void StopCommand_Click();
    void Check1_Click();
    void Timer1_Timer();
    void Timer2_Timer();
    // The automatic mail check is due.
    void Timer3_Timer();
    // A dragged control released over the surface it may be put down on: the window for a
    // frame, its own frame for the page area and the "Load" button. Left and top are where its
    // top-left corner lands, in that surface's coordinates, in twips.
    void Form_DragDrop(QWidget* source, double left, double top);

    // The command strings that play the music go here; tests may put a recording one in.
    MediaCommands& media() { return *m_media; }
    void setMedia(std::unique_ptr<MediaCommands> media);
    // The background page: the web view is made once the window has been painted.
    PageView* pageView() const { return m_pageView; }
    // The file of a page or a tune by its choice number (1 ... 5).
    QString pageFile(int choice) const;
    QString tuneFile(int choice) const;

    // The text of the clock line for a moment: short date, two spaces, time.
    static QString clockText(const QDateTime& when);

    // Controls, by their designed names.
    QGroupBox *Frame1, *Frame2, *Frame3, *Frame4, *Frame5, *Frame6, *Frame7, *Frame8, *Frame9, *Frame10,
        *Frame11, *Frame12;
    QPushButton *Command1, *Command2, *Command3, *Command4, *Command5, *Command6, *Command7, *Command8,
        *Command12;
    QRadioButton *Option1, *Option2, *Option3, *Option4, *Option5, *Option6, *Option7, *Option8, *Option9,
        *Option10;
    QPlainTextEdit* Text1;  // description and progress line
    QPushButton* StopCommand; // "中止": shown while a receive runs, over the progress line
    QLineEdit *Text2, *Text3, *Text4, *Text5, *Text6;
    QCheckBox *Check1, *Check2, *Check3;
    QLabel *Label1, *Label2, *Label3;
    QFrame* Picture2;
    QTimer *Timer1, *Timer2;
    QTimer* Timer3; // the automatic mail check (single shot, started afresh after each receive)

    // New mail that comes by itself: the checks, the notification, the tray icon.
    AutoReceive& autoReceive() { return *m_autoReceive; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildControls();
    void publishSwitches();
    void setDescription(const QString& text);
    void prepareStore();
    void restoreLayout();
    bool saveLayoutAndSettings();
    QStringList unreadableSettingsFiles() const;
    QList<QRadioButton*> pageOptions() const;
    QList<QRadioButton*> musicOptions() const;
    void sendMedia(const QString& command, QString* reply = nullptr);
    void bringFramesIntoView();

    AppContext& m_ctx;
    bool m_unloaded = false;

    std::unique_ptr<MediaCommands> m_media;
    std::unique_ptr<AutoReceive> m_autoReceive;
    // While a receive runs, its "中止" can be pressed though other input is held.
    std::unique_ptr<blockingcall::StopButton> m_stoppable;
    PageView* m_pageView = nullptr;
    bool m_painted = false;

    // Frames that the layout file places wholly outside the window are shown in view; their
    // stored place is written back as long as the user leaves them where they were shown.
    struct Displaced {
        int storedLeft, storedTop, shownLeft, shownTop;
    };
    QHash<const QWidget*, Displaced> m_displaced;
};
