#include "MainForm.h"

#include "AutoCheckFile.h"
#include "AutoReceive.h"
#include "BlockingCall.h"
#include "HelpBox.h"
#include "ControlMover.h"
#include "HoverHelp.h"
#include "MediaCommands.h"
#include "PageView.h"
#include "ReceiveController.h"
#include "ProfileFile.h"
#include "ProgramPaths.h"
#include "MailRecordStore.h"
#include "ReceivedFilesIndex.h"
#include "ServerFile.h"
#include "SettingsPaths.h"
#include "TwipsGeometry.h"
#include "UnsentText.h"
#include "WindowControls.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

using twipsgeometry::place;

namespace {

const QString kCaption = QStringLiteral("個性が光る、レイアウト自由自在 Ver 1.0");

QGroupBox* frame(QWidget* parent, const char* name, const QString& title, int l, int t, int w, int h)
{
    auto* f = new QGroupBox(title, parent);
    f->setObjectName(QString::fromLatin1(name));
    place(f, l, t, w, h);
    return f;
}

using windowcontrols::control;

QLineEdit* textBox(QWidget* parent, const char* name, int l, int t, int w, int h, bool readOnly = true)
{
    QLineEdit* e = windowcontrols::textBox(parent, name, l, t, w, h);
    e->setReadOnly(readOnly);
    return e;
}

bool sameContents(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd())
        if (fa.read(1 << 20) != fb.read(1 << 20))
            return false;
    return true;
}

QString checkValueText(const QCheckBox* box)
{
    switch (box->checkState()) {
    case Qt::Checked: return QStringLiteral("1");
    case Qt::Unchecked: return QStringLiteral("0");
    default: return QString();
    }
}

QString selectedNumber(const QList<QRadioButton*>& options)
{
    for (int i = 0; i < options.size(); ++i)
        if (options[i]->isChecked())
            return QString::number(i + 1);
    return QString();
}

const char* const kPages[] = {"kurage.html", "hana.htm", "hotarugari.htm", "tanpopo.htm", "yaoya.htm"};

} // namespace

MainForm::MainForm(AppContext& context, QWidget* parent)
    : QWidget(parent)
    , m_ctx(context)
    , m_media(std::make_unique<MediaCommands>())
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(kCaption);
    buildControls();
    m_pageView = new PageView(Picture2);
    // A frame is picked up by a press of any mouse button on its own surface (not on a control
    // inside it) and put down over a bare part of the window; the page area and the "Load"
    // button move inside their frames the same way, except that "Load" has to move by a few
    // pixels first, so that a plain click still loads the page.
    auto* mover = new ControlMover(this, [this](QWidget* c, double left, double top) { Form_DragDrop(c, left, top); });
    using Mover = ControlMover;
    for (QWidget* w : layoutFrames())
        mover->add(w, Qt::AllButtons, Mover::Start::AtPress, Mover::Landing::BareSurface);
    mover->add(Picture2, Qt::AllButtons, Mover::Start::AtPress, Mover::Landing::BareSurface);
    mover->add(Command8, Qt::AllButtons, Mover::Start::AfterMove, Mover::Landing::BareSurface);

    // What other windows and the receive procedure report reaches this window's fields here.
    AppState& state = m_ctx.state;
    Text4->setText(state.storeCountText());
    connect(&state, &AppState::storeCountTextChanged, Text4, &QLineEdit::setText);
    connect(&state, &AppState::progressReported, this, [this](const QString& text) { Text1->setPlainText(text); });
    connect(&state, &AppState::stoppableWork, this, [this](bool running) {
        StopCommand->setText(QStringLiteral("中止"));
        StopCommand->setEnabled(running);
        StopCommand->setVisible(running);
        if (running) {
            StopCommand->raise();
            m_stoppable = std::make_unique<blockingcall::StopButton>(StopCommand);
        } else {
            m_stoppable.reset();
        }
    });
    connect(&state, &AppState::receiveReported, this, [this](const QString& status, int count) {
        Text3->setText(status);
        Text6->setText(QString::number(count));
    });
    publishSwitches();
}

MainForm::~MainForm()
{
    // The music ends with the window even when it was never unloaded the usual way.
    if (m_media)
        m_media->send(QStringLiteral("close all"));
}

void MainForm::setMedia(std::unique_ptr<MediaCommands> media)
{
    if (media)
        m_media = std::move(media);
}

void MainForm::sendMedia(const QString& command, QString* reply)
{
    // Music that cannot be played is not worth a message: every result is let go.
    m_media->send(command, reply);
}

QString MainForm::pageFile(int choice) const
{
    if (choice < 1 || choice > 5)
        return QString();
    return paths::resolve(m_ctx.state.programDir, QStringLiteral("FLASH/") + QLatin1String(kPages[choice - 1]));
}

QString MainForm::tuneFile(int choice) const
{
    if (choice < 1 || choice > 5)
        return QString();
    return paths::resolve(m_ctx.state.programDir, QStringLiteral("Sound/%1.mid").arg(choice));
}

void MainForm::publishSwitches()
{
    switch (Check1->checkState()) {
    case Qt::Checked: m_ctx.state.setHelpSwitch(HelpSwitch::On); break;
    case Qt::Unchecked: m_ctx.state.setHelpSwitch(HelpSwitch::Off); break;
    default: m_ctx.state.setHelpSwitch(HelpSwitch::Undecided); break;
    }
    m_ctx.state.setAutoOpenViewer(Check2->isChecked());
}

void MainForm::buildControls()
{
    // Launcher buttons, each alone in its frame.
    auto launcher = [this](const char* frameName, const char* buttonName, const QString& caption, int l, int t,
                           QGroupBox** f, QPushButton** b) {
        *f = frame(this, frameName, QString(), l, t, 2055, 735);
        *b = control<QPushButton>(*f, buttonName, caption, 120, 240, 1815, 375);
    };
    launcher("Frame4", "Command3", QStringLiteral("新規作成"), 0, 120, &Frame4, &Command3);
    launcher("Frame8", "Command1", QStringLiteral("初期設定"), 0, 960, &Frame8, &Command1);
    launcher("Frame5", "Command5", QStringLiteral("アドレス帳"), 0, 1800, &Frame5, &Command5);
    launcher("Frame6", "Command4", QStringLiteral("メール受信"), 7560, 120, &Frame6, &Command4);
    launcher("Frame7", "Command6", QStringLiteral("メールを見る"), 7680, 1080, &Frame7, &Command6);
    launcher("Frame12", "Command12", QStringLiteral("HP"), 4080, 4800, &Frame12, &Command12);

    // Counters and the two switches.
    Frame1 = frame(this, "Frame1", QString(), 7680, 1920, 2055, 2295);
    Label1 = control<QLabel>(Frame1, "Label1", QStringLiteral("　新着数"), 120, 270, 1095, 255);
    Text6 = textBox(Frame1, "Text6", 1215, 240, 720, 315);
    Label2 = control<QLabel>(Frame1, "Label2", QStringLiteral("着信数（累積）"), 120, 630, 1095, 255);
    Text4 = textBox(Frame1, "Text4", 1215, 600, 720, 315);
    Check1 = control<QCheckBox>(Frame1, "Check1", QStringLiteral("説明表示"), 120, 1000, 1815, 300);
    Check2 = control<QCheckBox>(Frame1, "Check2", QString(), 120, 1380, 255, 300);
    Label3 = control<QLabel>(Frame1, "Label3", QStringLiteral("新着メール有りで、メールを見るを自動表示"), 390, 1380,
                             1545, 795);
    Label3->setWordWrap(true);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label3->installEventFilter(this); // a click on the words ticks the box

    // The background page area.
    Frame9 = frame(this, "Frame9", QString(), 2160, 240, 5175, 3735);
    Picture2 = new QFrame(Frame9);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setFrameShape(QFrame::StyledPanel);
    place(Picture2, 120, 240, 4935, 3375);

    // New-mail status text.
    Frame10 = frame(this, "Frame10", QString(), 1200, 5040, 2895, 615);
    Text3 = textBox(Frame10, "Text3", 120, 210, 2655, 315);

    // Background page choice.
    Frame11 = frame(this, "Frame11", QStringLiteral("FLASH"), 600, 5760, 4215, 615);
    QRadioButton** pages[] = {&Option1, &Option2, &Option3, &Option4, &Option5};
    for (int i = 0; i < 5; ++i) {
        const QByteArray name = "Option" + QByteArray::number(i + 1);
        *pages[i] = control<QRadioButton>(Frame11, name.constData(), QStringLiteral(" %1").arg(i + 1), 120 + i * 570,
                                          255, 555, 300);
    }
    Command8 = control<QPushButton>(Frame11, "Command8", QStringLiteral("Load"), 3120, 210, 975, 330);

    // The work frame: description line, clock line, loop switch. Drawn without border or
    // caption, since it holds working controls rather than a group for the user.
    Frame3 = frame(this, "Frame3", QString(), 5880, 6000, 2535, 2415);
    Frame3->setFlat(true);
    Frame3->setAccessibleName(QStringLiteral("消すな"));
    // The line starts empty: it is for descriptions and progress, not the control's own name.
    Text1 = new QPlainTextEdit(Frame3);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    place(Text1, 0, 120, 2535, 1455);
    // A receive can be stopped from here, next to its progress line.
    StopCommand = control<QPushButton>(Frame3, "StopCommand", QStringLiteral("中止"), 1635, 1155, 900, 375);
    StopCommand->setToolTip(QStringLiteral("受信を中止します（Esc キー）。"));
    StopCommand->hide();
    Text2 = textBox(Frame3, "Text2", 0, 1620, 2535, 315);
    Text5 = textBox(Frame3, "Text5", 0, 1980, 1095, 315);
    Text5->setText(QStringLiteral("Text5"));
    Text5->setVisible(false); // a scratch box with nothing to show
    Check3 = control<QCheckBox>(Frame3, "Check3", QStringLiteral("ループ"), 1200, 1995, 1335, 300);
    Check3->setChecked(true);

    // Background music.
    Frame2 = frame(this, "Frame2", QString(), 960, 7200, 2055, 1455);
    QRadioButton** tunes[] = {&Option6, &Option7, &Option8, &Option9, &Option10};
    for (int i = 0; i < 5; ++i) {
        const QByteArray name = "Option" + QByteArray::number(i + 6);
        // Two rows, so that each number stays readable beside its button.
        *tunes[i] = control<QRadioButton>(Frame2, name.constData(), QString::number(i + 1), 120 + (i % 3) * 615,
                                          240 + (i / 3) * 330, 600, 300);
    }
    Command2 = control<QPushButton>(Frame2, "Command2", QStringLiteral("BGM ON"), 120, 960, 885, 375);
    Command7 = control<QPushButton>(Frame2, "Command7", QStringLiteral("BGM OFF"), 1050, 960, 885, 375);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(20);

    m_autoReceive = std::make_unique<AutoReceive>(m_ctx, this);
    Timer3 = m_autoReceive->timer();

    twipsgeometry::setClientSize(this, kDesignedWidth, kDesignedHeight);

    connect(Command1, &QPushButton::clicked, this, &MainForm::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &MainForm::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &MainForm::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &MainForm::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &MainForm::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &MainForm::Command6_Click);
    connect(Command7, &QPushButton::clicked, this, &MainForm::Command7_Click);
    connect(Command8, &QPushButton::clicked, this, &MainForm::Command8_Click);
    connect(Command12, &QPushButton::clicked, this, &MainForm::Command12_Click);
    connect(StopCommand, &QPushButton::clicked, this, &MainForm::StopCommand_Click);
    connect(Check1, &QCheckBox::stateChanged, this, &MainForm::Check1_Click);
    connect(Check1, &QCheckBox::stateChanged, this, &MainForm::publishSwitches);
    connect(Check2, &QCheckBox::stateChanged, this, &MainForm::publishSwitches);
    connect(Timer1, &QTimer::timeout, this, &MainForm::Timer1_Timer);
    connect(Timer2, &QTimer::timeout, this, &MainForm::Timer2_Timer);
    connect(Timer3, &QTimer::timeout, this, &MainForm::Timer3_Timer);
    // A click on the new-mail notification or the tray icon shows the received mail.
    connect(m_autoReceive.get(), &AutoReceive::openRequested, this, &MainForm::Command6_Click);

    // Mouse-over descriptions, written into Text1 whether or not it is shown.
    auto* descriptions = new HoverHelp(this, [this](const QString& text) { setDescription(text); });
    descriptions->add({
        {Check1, QStringLiteral("チェックを入れると、各画面で、ボタン類にマウスカーソルを移動させた時に、対応した説明が表示されます。チェックを外すと、非表示になります。")},
        {Check2, QStringLiteral("チェックを入れると、メールを受信し、新着メールがあった場合のみ、「メールを見る」画面を自動表示します。")},
        {Label3, QStringLiteral("チェックを入れると、メールを受信し、新着メールがあった場合のみ、「メールを見る」画面を自動表示します。")},
        {Command1, QStringLiteral("ID,PASS,サーバーの設定を行います。この設定を行わないと、通信エラーが発生します。全５項目。")},
        {Command3, QStringLiteral("メールの新規作成・送信が行えます。")},
        {Command4, QStringLiteral("新着メールの受信を行います。")},
        {Command5, QStringLiteral("アドレス帳に登録、新規作成画面でのアドレス一発入力が出来るようになります。")},
        {Command6, QStringLiteral("受信したメールを見ます。")},
        {Command8, QStringLiteral("選んだ番号の背景ページを表示します。")},
        {Command12, QStringLiteral("このプログラムのホームページを、お使いのブラウザで表示します。")},
        {Text3, QStringLiteral("新着メールの有無を文字で表示します。")},
        {Text4, QStringLiteral("これまでに受信したメールの累積数を表示します。「メールを見る」画面で削除を行うと、それに伴って数字が変化します。")},
        {Text6, QStringLiteral("新着メール受信で、新着メール数を表示します。新着メールがなければ「０」が表示されます。")},
        {Frame1, QString()},
        {Command2, QStringLiteral("選んだ番号の曲をBGMとして演奏します。")},
        {Command7, QStringLiteral("BGMの演奏を止めます。")},
        {Check3, QStringLiteral("チェックを入れると、BGMの曲が終わったときに初めから繰り返して演奏します。")},
    });
    // Every control says what it is for: the choice buttons of the page and of the music too,
    // and the frames the user can drag, on their own surface.
    for (QRadioButton* o : pageOptions())
        descriptions->add({{o, QStringLiteral("背景に表示するページを選びます。「Load」を押すと表示されます。")}});
    for (QRadioButton* o : musicOptions())
        descriptions->add({{o, QStringLiteral("BGMの曲を選びます。「BGM ON」を押すと演奏が始まります。")}});
    for (QGroupBox* f : layoutFrames())
        if (f != Frame1)
            descriptions->add({{f, QStringLiteral("枠の何もないところをマウスでつかむと、好きな場所に動かせます。")}});
}

QList<QGroupBox*> MainForm::layoutFrames() const
{
    return {Frame9, Frame4, Frame8, Frame5, Frame7, Frame6, Frame11, Frame12, Frame2, Frame1, Frame10};
}

int MainForm::frameNumber(const QGroupBox* frame)
{
    return frame->objectName().mid(5).toInt();
}

QList<QRadioButton*> MainForm::pageOptions() const
{
    return {Option1, Option2, Option3, Option4, Option5};
}

QList<QRadioButton*> MainForm::musicOptions() const
{
    return {Option6, Option7, Option8, Option9, Option10};
}

bool MainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label3 && event->type() == QEvent::MouseButtonRelease)
        Check2->toggle();
    return QWidget::eventFilter(watched, event);
}

void MainForm::setDescription(const QString& text)
{
    if (Text1->toPlainText() != text)
        Text1->setPlainText(text);
}

void MainForm::Form_Load()
{
    const QString dir = m_ctx.state.programDir;
    const QString section = settingspaths::kSection;

    // A settings file that is there but cannot be read is said at once: its settings are
    // unknown, so the program starts with the defaults and leaves the file as it is.
    const QStringList unreadable = unreadableSettingsFiles();
    if (!unreadable.isEmpty()) {
        m_ctx.desktop.messageBox(this,
                                 QStringLiteral("設定ファイルを読み込めませんでした。初期の設定で起動します。\n%1\n"
                                                "読み込めないファイルは、終了時にも書き換えずにそのまま残します。"
                                                "ファイルの読み取りの権限を確認して下さい。")
                                     .arg(unreadable.join(u'\n')),
                                 {}, msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
    }

    // Music is off until the user turns it on.
    Command2->setEnabled(true);
    Command7->setEnabled(false);

    // The two switches; a value other than 1 or 0 leaves the box as it is.
    const int number = GetPrivateProfileInt(section, QStringLiteral("NUMBER"), 0, settingspaths::iniFile(dir));
    if (number == 1 || number == 0)
        Check1->setCheckState(number == 1 ? Qt::Checked : Qt::Unchecked);
    const int number2 = GetPrivateProfileInt(section, QStringLiteral("NUMBER2"), 0, settingspaths::iniFile(dir));
    if (number2 == 1 || number2 == 0)
        Check2->setCheckState(number2 == 1 ? Qt::Checked : Qt::Unchecked);

    // The received-mail store is made when missing, and its count shown.
    prepareStore();

    // The automatic mail check, as last set in the settings window (its timer follows).
    m_ctx.state.setAutoCheck(autocheckfile::read(dir));

    // Server names, own address and APOP switch, from the server file in the current directory.
    ServerSettings server;
    if (serverfile::read(QDir::current().filePath(serverfile::kFileName), server)) {
        m_ctx.state.smtpServer = server.smtp;
        m_ctx.state.pop3Server = server.pop3;
        m_ctx.state.mailAddress = server.mail;
        m_ctx.state.apop = server.apop;
    }

    m_ctx.mail.initialize();
    m_ctx.mail.setOption(1, 8192);
    // Servers that once offered encryption are never again spoken to without it.
    m_ctx.mail.MailSetTlsMemory(QFile::encodeName(
        paths::resolve(m_ctx.state.programDir, paths::kDataFolder + QStringLiteral("/tlsservers.ini"))).toStdString());

    restoreLayout();

    // The background page chosen last time is loaded again.
    const int page = GetPrivateProfileInt(section, QStringLiteral("NUMBER"), 0, settingspaths::flashFile(dir));
    if (page >= 1 && page <= 5) {
        pageOptions()[page - 1]->setChecked(true);
        Command8_Click();
    }

    // The tune chosen last time is selected; it plays only on "BGM ON".
    const int tune = GetPrivateProfileInt(section, QStringLiteral("NUMBER"), 0, settingspaths::soundFile(dir));
    if (tune >= 1 && tune <= 5)
        musicOptions()[tune - 1]->setChecked(true);

    Timer1->start();
    Timer2->start();
    Timer2_Timer();
}

void MainForm::prepareStore()
{
    const QString dir = m_ctx.state.programDir;
    QString folder;
    if (!paths::ensureFolder(dir, paths::kDataFolder, &folder)) {
        m_ctx.desktop.messageBox(
            this,
            QStringLiteral("データフォルダ「%1」を作成できませんでした。プログラムのフォルダに書き込めるか確認して下さい。"
                           "このままでは受信したメールや設定を保存できません。")
                .arg(QDir::toNativeSeparators(folder)),
            {}, msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
    }
    paths::ensureFolder(dir, paths::kAttachFolder);

    ReceivedMailStore store(dir);
    QString error;
    switch (store.recover(&error)) {
    case records::Recovery::Restored:
        m_ctx.desktop.messageBox(this,
                                 QStringLiteral("前回のメール削除が途中で終わっていたため、受信メールを控えのファイルから"
                                                "元に戻しました。"),
                                 {}, msgbox::Buttons::Ok, msgbox::Icon::Information);
        break;
    case records::Recovery::Failed:
        m_ctx.desktop.messageBox(this,
                                 QStringLiteral("前回のメール削除が途中で終わっていますが、控えのファイルから元に戻せません"
                                                "でした。控えのファイル「%1」は消さずに残してあります。\n%2")
                                     .arg(QDir::toNativeSeparators(store.tmpPath()), error),
                                 {}, msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
        break;
    default:
        break;
    }
    // A delete cut short between the store and the index of the files each message brought:
    // the index is matched to the store again, so that each message lists its own files.
    ReceivedFilesIndex(dir).bringInStep();

    if (!store.ensureExists(&error)) {
        m_ctx.desktop.messageBox(this, QStringLiteral("受信メールの保存ファイルを作成できませんでした。\n%1").arg(error), {},
                                 msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
    } else if (store.hasIrregularSize()) {
        // Keep a copy of the damaged file as it is before anything is written to it; a copy
        // made at an earlier start of the same file is not made again.
        QString backup = store.path() + QStringLiteral(".bak");
        QString last;
        for (int i = 2; QFileInfo::exists(backup); ++i) {
            last = backup;
            backup = store.path() + QStringLiteral(".bak%1").arg(i);
        }
        bool copied;
        if (!last.isEmpty() && sameContents(last, store.path())) {
            backup = last;
            copied = true;
        } else {
            copied = QFile::copy(store.path(), backup);
        }
        QString text = QStringLiteral("受信メールの保存ファイル「%1」の大きさが正しくありません。ファイルの一部が壊れている"
                                      "可能性があります。")
                           .arg(QDir::toNativeSeparators(store.path()));
        text += copied ? QStringLiteral("\n元のファイルの控えを「%1」として保存しました。")
                             .arg(QDir::toNativeSeparators(backup))
                       : QStringLiteral("\n元のファイルの控えを作れませんでした。このファイルを別の場所にコピーして"
                                        "保管して下さい。");
        m_ctx.desktop.messageBox(this, text, {}, msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
    }
    m_ctx.state.setStoreCountText(QString::number(store.count()));
}

void MainForm::restoreLayout()
{
    const QString file = settingspaths::formFile(m_ctx.state.programDir);
    // Without a layout file (first start, or the file was deleted) the designed layout stays.
    if (!QFileInfo::exists(file))
        return;
    // Stored numbers are applied as read, within what the screen can show: a damaged or edited
    // file must not make a window larger than the screen, nor put a frame out of reach (see
    // bringFramesIntoView).
    const QSize screen = this->screen() ? this->screen()->availableGeometry().size() : QSize(1920, 1080);
    const int screenWidth = twips::fromPixels(screen.width());
    const int screenHeight = twips::fromPixels(screen.height());
    const QString section = settingspaths::kSection;
    const int w = GetPrivateProfileInt(section, QStringLiteral("NUMBERW"), 0, file);
    const int h = GetPrivateProfileInt(section, QStringLiteral("NUMBERH"), 0, file);
    // The stored size is the window's outer size, title bar and borders included.
    twipsgeometry::setOuterSize(this, std::clamp(w, 0, screenWidth), std::clamp(h, 0, screenHeight));
    for (QGroupBox* f : layoutFrames()) {
        const QString n = QString::number(frameNumber(f));
        const int top = GetPrivateProfileInt(section, QStringLiteral("NUMBERF%1T").arg(n), 0, file);
        const int left = GetPrivateProfileInt(section, QStringLiteral("NUMBERF%1L").arg(n), 0, file);
        twipsgeometry::move(f, left, top);
    }
    bringFramesIntoView();
}

void MainForm::bringFramesIntoView()
{
    // A frame wholly outside the window (a smaller window was saved, or the file was edited)
    // would take its button out of reach for good; it is shown at the nearest place inside.
    // A frame partly inside stays where it is.
    m_displaced.clear();
    const twips::Rect client = twipsgeometry::clientSize(this);
    for (QGroupBox* f : layoutFrames()) {
        const twips::Rect r = twipsgeometry::rect(f);
        const bool outside = qint64(r.left) >= client.width || qint64(r.top) >= client.height
            || qint64(r.left) + r.width <= 0 || qint64(r.top) + r.height <= 0;
        if (!outside)
            continue;
        const int left = std::clamp(r.left, 0, std::max(0, client.width - r.width));
        const int top = std::clamp(r.top, 0, std::max(0, client.height - r.height));
        twipsgeometry::move(f, left, top);
        m_displaced.insert(f, {r.left, r.top, left, top});
    }
}

void MainForm::Form_QueryUnload()
{
    // The other windows undo what they changed outside themselves (the viewer's list goes back
    // to its usual header drawing).
    emit m_ctx.windows.requests().closingDown();
}

QStringList MainForm::unreadableSettingsFiles() const
{
    const QString dir = m_ctx.state.programDir;
    QStringList files;
    for (const QString& f : {settingspaths::iniFile(dir), settingspaths::formFile(dir), settingspaths::flashFile(dir),
                             settingspaths::soundFile(dir)})
        if (!profileReadable(f))
            files.append(QDir::toNativeSeparators(f));
    return files;
}

bool MainForm::saveLayoutAndSettings()
{
    const QString dir = m_ctx.state.programDir;
    const QString section = settingspaths::kSection;
    paths::ensureFolder(dir, paths::kDataFolder);
    bool ok = true;

    // Layout: window size (outer, title bar and borders included), then each frame's left
    // before its top.
    const QString form = settingspaths::formFile(dir);
    const twips::Rect outer = twipsgeometry::outerSize(this);
    ok &= WritePrivateProfileString(section, QStringLiteral("NUMBERW"), QString::number(outer.width), form);
    ok &= WritePrivateProfileString(section, QStringLiteral("NUMBERH"), QString::number(outer.height), form);
    for (QGroupBox* f : layoutFrames()) {
        const QString n = QString::number(frameNumber(f));
        twips::Rect r = twipsgeometry::rect(f);
        // A frame only shown in view keeps its stored place until the user moves it.
        const auto displaced = m_displaced.constFind(f);
        if (displaced != m_displaced.constEnd() && r.left == displaced->shownLeft && r.top == displaced->shownTop) {
            r.left = displaced->storedLeft;
            r.top = displaced->storedTop;
        }
        ok &= WritePrivateProfileString(section, QStringLiteral("NUMBERF%1L").arg(n), QString::number(r.left), form);
        ok &= WritePrivateProfileString(section, QStringLiteral("NUMBERF%1T").arg(n), QString::number(r.top), form);
    }
    // Background and music choice, and the two switches.
    ok &= WritePrivateProfileString(section, QStringLiteral("NUMBER"), selectedNumber(pageOptions()),
                                    settingspaths::flashFile(dir));
    const QString ini = settingspaths::iniFile(dir);
    ok &= WritePrivateProfileString(section, QStringLiteral("NUMBER"), checkValueText(Check1), ini);
    ok &= WritePrivateProfileString(section, QStringLiteral("NUMBER2"), checkValueText(Check2), ini);
    ok &= WritePrivateProfileString(section, QStringLiteral("NUMBER"), selectedNumber(musicOptions()),
                                    settingspaths::soundFile(dir));
    return ok;
}

void MainForm::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;

    // Music off.
    sendMedia(QStringLiteral("stop bgm"));
    sendMedia(QStringLiteral("close bgm"));
    Timer1->stop();
    Timer2->stop();
    Timer3->stop();
    // A notification left on the desktop would open nothing any more.
    m_autoReceive->seen();

    // Layout and settings. A settings file that could not be read is never replaced.
    if (!saveLayoutAndSettings()) {
        const QStringList unreadable = unreadableSettingsFiles();
        const QString text =
            unreadable.isEmpty()
                ? QStringLiteral("画面の配置と設定を保存できませんでした。データフォルダ「%1」に書き込めるか確認して下さい。")
                      .arg(QDir::toNativeSeparators(paths::resolve(m_ctx.state.programDir, paths::kDataFolder)))
                : QStringLiteral("次の設定ファイルを読み込めないため、書き換えずにそのまま残しました。これらのファイルの"
                                 "設定は保存されていません。\n%1")
                      .arg(unreadable.join(u'\n'));
        m_ctx.desktop.messageBox(this, text, {}, msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
    }

    m_ctx.mail.end();

    // Every other window ends with the program, without its own closing steps.
    m_ctx.windows.unloadAll(this);
    if (m_ctx.endProcess)
        m_ctx.endProcess();
}

void MainForm::closeEvent(QCloseEvent* event)
{
    // What the user wrote in a message window and has not sent is settled first: asked about,
    // or at the end of the session kept as a draft. Going back keeps the program running.
    for (QWidget* w : m_ctx.windows.openWindows()) {
        auto* unsent = dynamic_cast<UnsentText*>(w);
        if (unsent && !unsent->settleBeforeExit(!m_ctx.state.sessionEnding)) {
            m_ctx.state.sessionEnding = false;
            event->ignore();
            return;
        }
    }
    Form_QueryUnload();
    Form_Unload();
    event->accept();
}

void MainForm::Command1_Click()
{
    emit m_ctx.windows.requests().settingsRequested();
}

void MainForm::Command3_Click()
{
    emit m_ctx.windows.requests().composeRequested();
}
void MainForm::Command4_Click()
{
    m_autoReceive->received(ReceiveController(m_ctx).run(), false);
}
void MainForm::Command5_Click()
{
    emit m_ctx.windows.requests().addressBookRequested();
}
void MainForm::Command6_Click()
{
    emit m_ctx.windows.requests().receivedMailRequested();
}
void MainForm::Command2_Click()
{
    Command2->setEnabled(false);
    Command7->setEnabled(true);
    const int choice = selectedNumber(musicOptions()).toInt();
    if (choice == 0)
        return;
    sendMedia(QStringLiteral("open \"%1\" alias bgm").arg(tuneFile(choice)));
    sendMedia(QStringLiteral("play bgm"));
    Timer1->start();
}

void MainForm::Command7_Click()
{
    Command2->setEnabled(true);
    Command7->setEnabled(false);
    sendMedia(QStringLiteral("stop bgm"));
    sendMedia(QStringLiteral("close bgm"));
    Timer1->stop();
}

void MainForm::Timer1_Timer()
{
    // A tune that has come to its end starts again when the loop box is ticked; otherwise the
    // music is closed and the check stops. Nothing open answers with an error: nothing to do.
    QString mode;
    sendMedia(QStringLiteral("status bgm mode"), &mode);
    if (mode.left(7) != QLatin1String("stopped"))
        return;
    if (Check3->checkState() != Qt::Unchecked) {
        sendMedia(QStringLiteral("play bgm from 0"));
    } else {
        sendMedia(QStringLiteral("stop bgm"));
        sendMedia(QStringLiteral("close bgm"));
        Timer1->stop();
    }
}

void MainForm::Command8_Click()
{
    const int choice = selectedNumber(pageOptions()).toInt();
    if (choice == 0)
        return;
    m_pageView->navigate(QUrl::fromLocalFile(pageFile(choice)));
    // Before the window is first painted the view waits (see paintEvent); after, it is made now.
    if (m_painted)
        m_pageView->createView();
}

void MainForm::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (m_painted)
        return;
    m_painted = true;
    // The browser engine takes a while to start: the window is on the screen first, and the
    // page chosen at start-up comes in when the event loop is next free.
    if (m_pageView->url().isValid())
        QTimer::singleShot(0, m_pageView, &PageView::createView);
}

void MainForm::Form_DragDrop(QWidget* source, double x, double y)
{
    int left = int(std::lround(x));
    int top = int(std::lround(y));
    if (source == Picture2 || source == Command8) {
        // These stay inside their frames, whole, so they cannot be lost from sight.
        const twips::Rect outer = twipsgeometry::rect(source->parentWidget());
        const twips::Rect self = twipsgeometry::rect(source);
        left = std::clamp(left, 0, std::max(0, outer.width - self.width));
        top = std::clamp(top, 0, std::max(0, outer.height - self.height));
    }
    twipsgeometry::move(source, left, top);
}

void MainForm::Command12_Click()
{
    const QString page = paths::resolve(m_ctx.state.programDir, QStringLiteral("HP/index.html"));
    if (!QFileInfo::exists(page)) {
        m_ctx.desktop.messageBox(this,
                                 QStringLiteral("ホームページのファイル「%1」が見つかりません。")
                                     .arg(QDir::toNativeSeparators(page)),
                                 {}, msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
    } else if (!m_ctx.desktop.openInBrowser(QUrl::fromLocalFile(page))) {
        // Without a browser nothing would appear at all: said, with the page's place.
        m_ctx.desktop.messageBox(this,
                                 QStringLiteral("ホームページを表示できるブラウザが見つかりませんでした。ブラウザ（Firefox "
                                                "など）をインストールしてから、もう一度お試し下さい。\nホームページのファイル: %1")
                                     .arg(QDir::toNativeSeparators(page)),
                                 {}, msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
    }
}

void MainForm::StopCommand_Click()
{
    // The message being fetched is finished first; the button says so meanwhile.
    m_ctx.state.askToStop();
    StopCommand->setEnabled(false);
    StopCommand->setText(QStringLiteral("中止中…"));
}

void MainForm::Check1_Click()
{
    if (Check1->checkState() == Qt::Checked)
        Text1->setVisible(true);
    else if (Check1->checkState() == Qt::Unchecked)
        Text1->setVisible(false);
}

QString MainForm::clockText(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral("  ") + when.toString(QStringLiteral("H:mm:ss"));
}

void MainForm::Timer3_Timer()
{
    m_autoReceive->check();
}

void MainForm::Timer2_Timer()
{
    const QString now = clockText(QDateTime::currentDateTime());
    if (Text2->text() != now)
        Text2->setText(now);
}
