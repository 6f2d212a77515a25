/*
 * Builds and runs the new-mail window. buildControls places every control at fixed twip positions
 * and wires it to its handler, and Form_Load fills the opening-line box and the address-book list.
 * Widening the window uncovers the address pane, which lies past the small window's right edge.
 * List1 is shared with a DraftsPanel that holds the draft commands, and the listMode kept in the
 * shared state decides which of the two a press on the list serves. Sending runs through
 * Command1_Click and sendAll, and Text14 shows hover help for each control.
 */
#include "WriteForm.h"

#include "AddressBookStore.h"
#include "AttachmentCommands.h"
#include "Colours.h"
#include "ControlMover.h"
#include "DraftsPanel.h"
#include "HelpBox.h"
#include "MailSending.h"
#include "ShiftJis.h"
#include "TwipsGeometry.h"
#include "WindowControls.h"
#include "WindowPlacement.h"
#include "TypedLengthLimit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QToolBar>

#include <algorithm>
#include <cmath>

using twipsgeometry::place;
using windowcontrols::control;
using windowcontrols::textBox;

const QColor WriteForm::kWhite(255, 255, 255);
const QColor WriteForm::kGreen(0, 255, 0);
const QColor WriteForm::kDisabledBlue(213, 239, 255);
const QColor WriteForm::kHelpCyan(192, 255, 255);
const QColor WriteForm::kYellow(255, 255, 0);
const QColor WriteForm::kLightGrey(192, 192, 192);

namespace {


// The list box of the address-book pane: the press is handled after the list has moved its
// selection to the row under the mouse, as the handler reads the selected row.
class PressList : public QListWidget {
public:
    using QListWidget::QListWidget;
    std::function<void()> onMouseDown;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        QListWidget::mousePressEvent(event);
        if (onMouseDown)
            onMouseDown();
    }
};

// The status line; a double-click runs the window's check.
class StatusLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onDoubleClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        QLabel::mouseDoubleClickEvent(event);
        if (onDoubleClick)
            onDoubleClick();
    }
};

const QString kSending = QStringLiteral("メールを送信中です。しばらくお待ち下さい。");
const QString kBulkQuestion1 = QStringLiteral("アドレス帳に登録しているメールアドレスすべてに同様の件名、本文で送信します。");
const QString kBulkQuestion2 = QStringLiteral("件名、本文入力完了後、送信ボタンをクリックして下さい。");

} // namespace

// The ready-made opening lines offered in Combo1, built once on first use and shared by every
// window.
const QStringList& WriteForm::openingLines()
{
    static const QStringList lines = {
        QStringLiteral("御社益々ご清祥の事とお慶び申し上げます。"),
        QStringLiteral("平素のご愛顧誠にありがとうございます。"),
        QStringLiteral("平素は格別のご愛顧を賜り深謝申し上げます。"),
        QStringLiteral("いつもお世話になっております。"),
        QStringLiteral("メールありがとうございました。確かに受け取りました。"),
        QStringLiteral("はじめまして、突然のメールで恐縮です。"),
        QStringLiteral("こんにちわ。はじめてメールいたします。"),
        QStringLiteral("こんにちわ。お変わりなく、お元気ですか？"),
    };
    return lines;
}

// The controls must exist before the DraftsPanel is made, because the panel is handed pointers to
// them and to rowTable. Its last callback widens the window whenever the panel needs the list
// pane.
WriteForm::WriteForm(AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_ctx(context)
{
    setObjectName(QStringLiteral("WriteForm"));
    setWindowTitle(QStringLiteral("新規作成"));
    setMouseTracking(true);
    buildControls();
    // The window starts at the small width, so the address pane placed past that edge stays out of
    // sight until Command4 or the drafts panel widens it.
    twipsgeometry::setClientSize(this, kSmallWidth, kDesignHeight);
    m_drafts = std::make_unique<DraftsPanel>(
        m_ctx, DraftsPanel::Kind::Compose,
        DraftsPanel::Controls{this, ToText, SubjectText, rtfEd, List1, Text1, Text2, Command17, Picture7, &rowTable,
                              [this] { return AttachText->paths(); },
                              [this](const QStringList& paths) { attachments::restore(attachControls(), paths); }},
        [this] { setWidthTwips(kExtendedWidth); });
}

WriteForm::~WriteForm() = default;

// Every position and size below is in twips, relative to the parent passed in: the window, Frame4,
// Picture7 or Picture1.
void WriteForm::buildControls()
{
    auto* status = new StatusLabel(this);
    status->setObjectName(QStringLiteral("Label7"));
    place(status, 0, 0, 7000, 300);
    colours::setField(status, kWhite);
    status->onDoubleClick = [this] { Label7_DblClick(); };
    Label7 = status;

    Command1 = control<QPushButton>(this, "Command1", QStringLiteral("送信"), 0, 360, 1155, 420);
    Command3 = control<QPushButton>(this, "Command3", QStringLiteral("    送信中止"), 1170, 360, 1155, 420);
    Command5 = control<QPushButton>(this, "Command5", QStringLiteral("     本文に貼付"), 2340, 360, 1455, 420);
    Command7 = control<QPushButton>(this, "Command7", QStringLiteral("     宛先に貼付"), 3810, 360, 1455, 420);
    Command8 = control<QPushButton>(this, "Command8", QStringLiteral("　　絵・顔文字"), 5280, 360, 1720, 420);

    Command4 = control<QPushButton>(this, "Command4", QStringLiteral("   アドレス帳"), 0, 840, 1455, 420);
    Command6 = control<QPushButton>(this, "Command6", QStringLiteral("     サイズ（小）"), 1470, 840, 1695, 420);
    Command17 = control<QPushButton>(this, "Command17", QStringLiteral("下書き"), 3180, 840, 1155, 420);

    Frame4 = new QGroupBox(this);
    Frame4->setObjectName(QStringLiteral("Frame4"));
    place(Frame4, 4350, 780, 2280, 480);
    Option2 = control<QRadioButton>(Frame4, "Option2", QString(), 60, 150, 255, 255);
    Label1[0] = control<QLabel>(Frame4, "Label1_0", QStringLiteral("一括送信"), 330, 150, 900, 255);
    Option1 = control<QRadioButton>(Frame4, "Option1", QString(), 1260, 150, 255, 255);
    Label1[1] = control<QLabel>(Frame4, "Label1_1", QStringLiteral("取消"), 1530, 150, 700, 255);
    Check1 = control<QCheckBox>(this, "Check1", QString(), 6720, 900, 255, 255);

    Picture7 = new QFrame(this);
    Picture7->setObjectName(QStringLiteral("Picture7"));
    Picture7->setFrameShape(QFrame::Box);
    place(Picture7, 3180, 1275, 3450, 420);
    Command13 = control<QPushButton>(Picture7, "Command13", QStringLiteral("保存"), 30, 30, 1100, 360);
    Command14 = control<QPushButton>(Picture7, "Command14", QStringLiteral("呼出"), 1160, 30, 1100, 360);
    Command15 = control<QPushButton>(Picture7, "Command15", QStringLiteral("削除"), 2290, 30, 1100, 360);

    Label2[0] = control<QLabel>(this, "Label2_0", QStringLiteral("宛先"), 60, 1770, 700, 255);
    ToText = textBox(this, "ToText", 780, 1725, 4500, 330);
    // The address box takes at most 60 characters, the same length List1_MouseDown cuts a stored
    // address to.
    TypedLengthLimit::install(ToText, 60);
    Label2[1] = control<QLabel>(this, "Label2_1", QStringLiteral("件名"), 60, 2130, 700, 255);
    SubjectText = textBox(this, "SubjectText", 780, 2085, 4500, 330);
    Label2[2] = control<QLabel>(this, "Label2_2", QStringLiteral("首記例"), 60, 2490, 700, 255);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(true);
    // NoInsert keeps a typed line from being added to the list of opening lines.
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    place(Combo1, 780, 2445, 4500, 330);

    AttachCommand = control<QPushButton>(this, "AttachCommand", QStringLiteral("添付File"), 5340, 1725, 1000, 330);
    Command16 = control<QPushButton>(this, "Command16", QStringLiteral("リスト"), 6360, 1725, 700, 330);
    Command9 = control<QPushButton>(this, "Command9", QStringLiteral("追加"), 5340, 2085, 700, 330);
    Command10 = control<QPushButton>(this, "Command10", QStringLiteral("取り消し"), 6060, 2085, 1000, 330);
    Command10->setStyleSheet(QStringLiteral("background: rgb(255, 0, 0);"));
    AttachText = control<AttachmentBox>(this, "AttachText", QString(), 780, 2805, 6280, 330);
    List2 = new QListWidget(this);
    List2->setObjectName(QStringLiteral("List2"));
    // When shown, the name list lies over the attachment box and the area below it.
    place(List2, 780, 2805, 6280, 1830);

    tbToolBar = new QToolBar(this);
    tbToolBar->setObjectName(QStringLiteral("tbToolBar"));
    place(tbToolBar, 0, 3180, 7000, 390);
    rtfEd = new QTextEdit(this);
    rtfEd->setObjectName(QStringLiteral("rtfEd"));
    rtfEd->setAcceptRichText(false);
    // Rich text is refused on paste, so the body stays the plain text that toPlainText sends.
    place(rtfEd, 0, 3600, 7000, 3900);
    // Each key of the bar is passed to m_editor->run through tbToolBar_ButtonClick.
    EditorCommands::fillToolBar(tbToolBar,
                                {QStringLiteral("New"), QStringLiteral("Open"), QStringLiteral("|"), QStringLiteral("Print"),
                                 QStringLiteral("|"), QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste"),
                                 QStringLiteral("|"), QStringLiteral("Bold"), QStringLiteral("Italic"),
                                 QStringLiteral("Underline")},
                                this, [this](const QString& key) { tbToolBar_ButtonClick(key); });
    // The print hook names the file after the trimmed subject with slashes made underscores: the
    // subject "A/B" gives "A_B.txt", and an empty subject gives no name.
    m_editor = std::make_unique<EditorCommands>(
        m_ctx, this, rtfEd, EditorCommands::Hooks{[this](const QString& caption) { setWindowTitle(caption); }, {},
                                                  // A printed file is named after the subject.
                                                  [this] {
                                                      QString s = SubjectText->text().trimmed();
                                                      s.replace(u'/', u'_');
                                                      return s.isEmpty() ? QString() : s + QStringLiteral(".txt");
                                                  }});

    Text14 = new QPlainTextEdit(this);
    Text14->setObjectName(QStringLiteral("Text14"));
    Text14->setReadOnly(true);
    Text14->setStyleSheet(QStringLiteral("background: rgb(192, 255, 255);"));
    Text14->hide();
    // The help box starts hidden at kHelpTop. Form_Load moves it according to the help switch, and
    // the hover helper shows it.
    place(Text14, 0, kHelpTop, 7000, 1800);

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::HLine);
    place(Frame1, 0, 3135, 7000, 45);
    Picture3 = new QFrame(this);
    Picture3->setObjectName(QStringLiteral("Picture3"));
    Picture3->setFrameShape(QFrame::StyledPanel);
    place(Picture3, 0, 7560, 6600, 330);
    // List1_MouseDown sets this box to "1" on every press on the list.
    Text2 = textBox(this, "Text2", 6660, 7560, 390, 330);

    // The strip below the normal bottom edge.
    Command2 = control<QPushButton>(this, "Command2", QStringLiteral("貼付け"), 0, 8040, 1155, 420);
    // This button stays hidden and disabled until Label7_DblClick enlarges the window to show the
    // strip it sits in.
    Command2->hide();
    Command2->setEnabled(false);
    Text4 = textBox(this, "Text4", 1200, 8085, 5800, 330);

    // The address-book pane, beyond the right edge of the small window.
    Picture1 = new QFrame(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    place(Picture1, 7140, 0, 2460, 7900);
    Label4[0] = control<QLabel>(Picture1, "Label4_0", QStringLiteral("アドレス帳"), 60, 60, 2300, 255);
    auto* list = new PressList(Picture1);
    list->setObjectName(QStringLiteral("List1"));
    // With single selection, currentRow and the selection name the same single row, which
    // List1_MouseDown relies on.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAutoFillBackground(true);
    place(list, 60, 360, 2340, 6900);
    list->onMouseDown = [this] { List1_MouseDown(); };
    List1 = list;
    Label4[1] = control<QLabel>(Picture1, "Label4_1", QStringLiteral("件数"), 60, 7380, 600, 255);
    Text1 = textBox(Picture1, "Text1", 720, 7335, 900, 330);

    connect(Command1, &QPushButton::clicked, this, &WriteForm::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &WriteForm::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &WriteForm::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &WriteForm::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &WriteForm::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &WriteForm::Command6_Click);
    connect(Command7, &QPushButton::clicked, this, &WriteForm::Command7_Click);
    connect(Command8, &QPushButton::clicked, this, &WriteForm::Command8_Click);
    connect(Command9, &QPushButton::clicked, this, &WriteForm::Command9_Click);
    connect(Command10, &QPushButton::clicked, this, &WriteForm::Command10_Click);
    connect(Command13, &QPushButton::clicked, this, &WriteForm::Command13_Click);
    connect(Command14, &QPushButton::clicked, this, &WriteForm::Command14_Click);
    connect(Command15, &QPushButton::clicked, this, &WriteForm::Command15_Click);
    connect(Command16, &QPushButton::clicked, this, &WriteForm::Command16_Click);
    connect(Command17, &QPushButton::clicked, this, &WriteForm::Command17_Click);
    connect(AttachCommand, &QPushButton::clicked, this, &WriteForm::AttachCommand_Click);
    connect(Option1, &QRadioButton::clicked, this, &WriteForm::Option1_Click);
    connect(Option2, &QRadioButton::clicked, this, &WriteForm::Option2_Click);
    // The filter gives Combo1_LostFocus its focus-out events; see eventFilter.
    Combo1->installEventFilter(this);
    // Either way of choosing a line sets the flag that lets the next focus-out replace the body.
    connect(Combo1, &QComboBox::activated, this, [this] { m_openingLineChosen = true; });
    connect(Combo1->lineEdit(), &QLineEdit::textEdited, this, [this] { m_openingLineChosen = true; });

    const QString lf = QStringLiteral("\n");
    const QString exampleLine =
        QStringLiteral("本文の冒頭に例文を貼り付けます。プルダウンから選択し、本文をクリックすると内容が貼り付けられます。");
    // Hover help is written into Text14 rather than shown as tooltips.
    m_help = new HoverHelp(this, [this](const QString& text) { HoverHelp::showInBox(Text14, text); });
    m_help->add({
        {Command1, QStringLiteral("送信します。電話回線が接続されていない場合は、自動的に接続してメールを送信します。")},
        {Command3, QStringLiteral("送信を中止します。")},
        {Command4, QStringLiteral("このフォーム（新規作成）が拡張され、登録したメールアドレスの名称が一覧（リスト）に"
                                  "現れます。送信したい名称をクリックすると、メールアドレスが自動的に入力されます。")},
        {Command6, QStringLiteral("アドレス帳を含むサイズから、元のサイズに戻します。")},
        {Command5, QStringLiteral("コピーした内容を本文に貼り付けますコピーは本ソフト、あるいは別のアプリからでも可能です。")},
        {Command7, QStringLiteral("コピーした内容を宛先に貼り付けます。コピーは本ソフト、あるいは別のアプリからでも可能です。")},
        {Command8, QStringLiteral("顔・絵文字の本文への挿入を行います。") + lf + lf
                       + QStringLiteral("使用方法：使用したい顔・絵文字をマウスで選択状態（青色反転）にし、"
                                        "「新規作成本文に挿入」ボタンを。クリックしますと、本分中に挿入されます。")
                       + lf + lf
                       + QStringLiteral("素材の県名や氏名、電話番号はあなた用に変更してご使用下さい。"
                                        "画面を終了させると自動的に保存されます。")
                       + lf
                       + QStringLiteral("上手な使用方法：素材が豊富ですので、お気に入りに追加しておいた方が良いでしょう。")
                       + lf
                       + QStringLiteral("お気に入りに追加（注意:IEではありません）する場合も、マウスで選択状態にし、"
                                        "顔・絵文字画面での「お気に入りに追加」ボタンをクリックして下さい。")},
        {Check1, QStringLiteral("コンピュータがアトランダムにチョイスする占いを本文後に添付します。")},
        {Label2[0], exampleLine},
        {Label2[1], exampleLine},
        {Label2[2], exampleLine},
        {Option2, kBulkQuestion1 + lf + lf + kBulkQuestion2},
        {AttachCommand,
         QStringLiteral("各種ファイルを添付して送信できます。１個の添付ファイルの際に使用します。") + lf
             + QStringLiteral("２個目からは「追加」ボタンをクリックして下さい。一覧リストが表示されます。"
                              "送信メール１件について１０個までの送信が可能です。")
             + lf + QStringLiteral("添付ファイルを中止したい時は「取り消し」ボタンをクリック！") + lf
             + QStringLiteral("添付ファイルを複数選択した際に表示される一覧リストが邪魔なときは「リスト」をクリックして"
                              "下さい。一覧リストの一時的な表示・非表示が出来ます。表示・非表示を行うだけで、選択した"
                              "ファイルが取り消される訳ではありません。")},
        {Command9, QStringLiteral("添付ファイルを複数送信する際に使用します。確認しやすいように、リストボックスが表示されます。")},
        {Command10, QStringLiteral("添付ファイルの内容をクリアします。")},
        {Command16, QStringLiteral("添付ファイルを複数選択した際、リストが自動的に表示されます。このリストの表示、"
                                   "非表示を操作します。リストが非表示になっても、選択したファイルがクリアされた訳では"
                                   "ありません。クリアする場合は「取り消し」か「クリア」をクリックして下さい。")},
        {Command13, QStringLiteral("記入途中、あるいは書き終えたメールを保留（保存）とします。書き溜めておいて後でまとめて"
                                   "送信する場合に便利です。")},
        {Command14, QStringLiteral("保留（保存）扱いとしておいたメールデータを呼び出します。呼び出されたメールデータは"
                                   "右側のアドレス欄に件名のみが表示されます。マウスで選択すると、メールアドレス、件名、"
                                   "本文に自動的に挿入されます。")},
        {Command15, QStringLiteral("保留（保存）扱いとしていたメールデータの削除を１件単位で行います。")},
        {Command17, QStringLiteral("「下書き機能」です。予め作成しておいた「ひな型」を使用すれば非常に迅速にメールが書けます。")},
    });
    // Moving the mouse over the body or the bars around it hides the help box, so these need mouse
    // tracking and the filter.
    for (QWidget* hider : {static_cast<QWidget*>(Frame1), static_cast<QWidget*>(Picture3), rtfEd->viewport()}) {
        hider->setMouseTracking(true);
        hider->installEventFilter(this);
    }
    // Buttons can be dragged to another place of the window with the right mouse button; one
    // may be put down anywhere, over other controls too (see Form_DragDrop).
    auto* mover = new ControlMover(this, [this](QWidget* c, double left, double top) {
        Form_DragDrop(c, int(std::lround(left)), int(std::lround(top)));
    });
    // Only buttons that are direct children of the window can be moved. Those inside Picture7 and
    // the radio buttons in Frame4 stay where they are.
    for (QPushButton* b : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        mover->add(b, Qt::RightButton, ControlMover::Start::AtPress, ControlMover::Landing::Anywhere);
}

// Only the width changes; the current height is kept.
void WriteForm::setWidthTwips(int width)
{
    twipsgeometry::setClientSize(this, width, twipsgeometry::clientSize(this).height);
    // Widened near the screen's edge, the window is moved so that all of it shows.
    windowplacement::keepOnScreen(this);
}

// Only the height changes, as when the hidden strip is shown.
void WriteForm::setHeightTwips(int height)
{
    twipsgeometry::setClientSize(this, twipsgeometry::clientSize(this).width, height);
    windowplacement::keepOnScreen(this);
}

// The event is always passed on to the base class, so the watched controls still receive it.
bool WriteForm::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::MouseMove:
        // Moving over the body or the bars around it puts the help box away.
        if (watched == Frame1 || watched == Picture3 || watched == rtfEd->viewport())
            Text14->hide();
        break;
    case QEvent::FocusOut:
        // Opening the box's own drop-down list takes focus with PopupFocusReason; that is not
        // leaving the box, so it does not replace the body.
        if (watched == Combo1 && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            Combo1_LostFocus();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// The drop point is clamped so the control stays wholly inside the window. For example, with a
// client width of 7000 and a button 1155 wide, a drop at x = 6500 lands at 5845.
void WriteForm::Form_DragDrop(QWidget* source, int x, int y)
{
    // Only the window's direct children are moved; any other source, or none, is ignored.
    if (!source || source->parentWidget() != this)
        return;
    // The control lands with its top-left corner at the drop point, but whole within the window
    // and above the other controls: dropped over the body or near an edge it stays usable.
    const twips::Rect r = twipsgeometry::rect(source);
    const twips::Rect client = twipsgeometry::clientSize(this);
    twipsgeometry::move(source, std::clamp(x, 0, std::max(0, client.width - r.width)),
                        std::clamp(y, 0, std::max(0, client.height - r.height)));
    source->raise();
}

void WriteForm::closeEvent(QCloseEvent* event)
{
    // A send in progress ends by itself with the window closing; it is not cut short. Text the
    // user wrote and has not sent is asked about first (kept without asking when the session
    // ends).
    if (m_sending || !m_drafts->settleUnsentText(DraftsPanel::Before::Closing, !m_ctx.state.sessionEnding)) {
        event->ignore();
        return;
    }
    event->accept();
}

// Asks about unsent text the same way closing does, but the caller decides whether to ask.
bool WriteForm::settleBeforeExit(bool ask)
{
    return m_drafts->settleUnsentText(DraftsPanel::Before::Closing, ask);
}

// Resets the window for a new message: topmost, draft buttons hidden, address box enabled and
// white, attachment list hidden, and the address pane reloaded.
void WriteForm::Form_Load()
{
    m_ctx.desktop.setTopmost(this);
    Picture7->hide();
    colours::setField(List1, kWhite);
    List1->setEnabled(true);
    colours::setField(ToText, kWhite);
    ToText->setEnabled(true);
    List2->hide();
    Combo1->clear();
    Combo1->addItems(openingLines());
    // With no line selected and an empty edit text, nothing replaces the body until the user picks
    // or types a line.
    Combo1->setCurrentIndex(-1);
    Combo1->setEditText(QString());
    const twips::Rect help = twipsgeometry::rect(Text14);
    // The help box's top comes from the help switch, falling back to its designed place.
    twipsgeometry::move(Text14, help.left, helpbox::placedTop(m_ctx.state.helpSwitch(), kHelpTop, help.top));
    loadAddressPane();
}

// rowTable maps each list row to its record number in the store and always holds one more entry
// than the list. With three names it becomes {1, 2, 3, 0}, and the trailing 0 marks the end. A
// failed open or listing is reported, and the list shows whatever entries holds.
void WriteForm::loadAddressPane()
{
    rowTable = {0};
    List1->clear();
    AddressBookStore store(m_ctx.state.programDir);
    QString error;
    QList<AddressEntry> entries;
    if (!store.open(&error) || !store.list(entries, &error))
        m_ctx.desktop.messageBox(this, error, {}, msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
    qint16 k = 0;
    for (const AddressEntry& e : entries) {
        ++k;
        List1->addItem(e.name);
        rowTable.back() = k;
        rowTable.append(0);
    }
    // The count shown is the number of rows actually added.
    Text1->setText(QString::number(List1->count()));
}

// Switching to AddressBook mode makes presses on List1 read addresses instead of drafts.
void WriteForm::Command4_Click()
{
    colours::setField(List1, kWhite);
    setWidthTwips(kExtendedWidth);
    m_ctx.state.listMode = ListMode::AddressBook;
    loadAddressPane();
}

// Shrinking puts the address pane out of sight again; the list keeps its contents.
void WriteForm::Command6_Click()
{
    setWidthTwips(kSmallWidth);
    colours::setField(List1, kWhite);
}

// Runs after the base handler has moved the selection, so currentRow is the row under the mouse.
void WriteForm::List1_MouseDown()
{
    Text2->setText(QStringLiteral("1"));
    if (m_ctx.state.listMode == ListMode::Drafts) {
        m_drafts->select();
        return;
    }
    const int row = List1->currentRow();
    // A press on empty space, or on a row that rowTable does not cover, reports that nothing is
    // selected.
    if (row < 0 || List1->selectedItems().isEmpty() || row >= rowTable.size() - 1) {
        m_ctx.desktop.messageBox(this, QStringLiteral("データが選択されていません"), {}, msgbox::Buttons::Ok,
                                 msgbox::Icon::Exclamation);
        List1->setFocus();
        return;
    }
    AddressBookStore store(m_ctx.state.programDir);
    AddressEntry e;
    QString error;
    // The record is read by the number stored at listing time. EndOfFile means it no longer exists
    // because the book changed since the list was loaded.
    switch (store.read(rowTable[row], e, &error)) {
    case records::ReadResult::Ok:
        // The address is cut to 60 characters and its surrounding spaces are removed, so it fits
        // the address box's limit.
        ToText->setText(TrimSpaces(e.address.left(60)));
        break;
    case records::ReadResult::EndOfFile:
        m_ctx.desktop.messageBox(this,
                                 QStringLiteral("この名称はアドレス帳から削除されています。「アドレス帳」ボタンで"
                                                "一覧を読み込み直して下さい。"),
                                 {}, msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
        break;
    case records::ReadResult::Error:
        m_ctx.desktop.messageBox(this, error, {}, msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
        break;
    }
}

// The flag is cleared before the body is replaced, so the next focus-out without a new choice
// leaves the body alone.
void WriteForm::Combo1_LostFocus()
{
    // Only a line chosen (or typed) since the last replacement replaces the body: tabbing
    // through the box, or opening and closing its list, keeps what the user wrote.
    if (!m_openingLineChosen)
        return;
    m_openingLineChosen = false;
    // The chosen line replaces the whole body; it is not inserted.
    rtfEd->setPlainText(Combo1->currentText());
}

void WriteForm::Command5_Click()
{
    // Clipboard text, trimmed of spaces at both ends, goes in at the editor's cursor.
    rtfEd->textCursor().insertText(TrimSpaces(m_ctx.desktop.clipboardText()));
}

void WriteForm::Command7_Click()
{
    // Inserts through the same length-limit helper that was installed on the address box.
    TypedLengthLimit::insertFitting(ToText, TrimSpaces(m_ctx.desktop.clipboardText()));
}

// Only when the address box holds that exact word does the window grow to kStripHeight and show
// the hidden paste button with Text4.
void WriteForm::Label7_DblClick()
{
    if (ToText->text() != QStringLiteral("pkep"))
        return;
    setHeightTwips(kStripHeight);
    Command2->show();
    Command2->setEnabled(true);
}

void WriteForm::Command2_Click()
{
    // Unlike the other paste buttons, this takes the clipboard text untrimmed.
    Text4->setText(m_ctx.desktop.clipboardText());
}

void WriteForm::Command8_Click()
{
    // The request goes out through the shared window requests; this window does not open the
    // face-character window itself.
    emit m_ctx.windows.requests().faceCharactersRequested();
}

// The window is shown and raised first so the text appears where the user can see it.
void WriteForm::insertIntoBody(const QString& text)
{
    show();
    raise();
    EditorCommands::insertAtCaret(rtfEd, text);
}
void WriteForm::Command13_Click() { m_drafts->save(); }
void WriteForm::Command14_Click() { m_drafts->callUp(); }
void WriteForm::Command15_Click() { m_drafts->remove(); }
void WriteForm::Command17_Click() { m_drafts->toggle(); }

// Built anew on each call and passed to the attachment functions, which work only on these
// controls.
attachments::Controls WriteForm::attachControls() const
{
    return {AttachCommand, AttachText, Command9, Command10, List2};
}

void WriteForm::AttachCommand_Click()
{
    attachments::attachFirst(m_ctx, this, attachControls());
}

void WriteForm::Command9_Click()
{
    attachments::addFurther(m_ctx, this, attachControls());
}

void WriteForm::Command10_Click()
{
    attachments::cancelAll(attachControls());
}

// The flag lives in the shared state, not in the window. When false, the list is hidden and the
// button turns yellow; when true, the list is shown over the attachment box.
void WriteForm::Command16_Click()
{
    // The caption names the state the list has just been put in.
    bool& odd = m_ctx.state.attachListToggleOdd;
    if (!odd) {
        colours::setButton(Command16, kYellow);
        Command16->setText(QStringLiteral("非表示"));
        List2->hide();
    } else {
        colours::setButton(Command16, kLightGrey);
        Command16->setText(QStringLiteral("表示"));
        List2->show();
        List2->raise();
    }
    odd = !odd;
}
void WriteForm::tbToolBar_ButtonClick(const QString& key)
{
    m_editor->run(key);
}

// Closing goes through closeEvent, which may ask about unsent text and can refuse to close.
void WriteForm::Command3_Click()
{
    close();
}

// Only Option2 is changed; Option1 is left as it was.
void WriteForm::setBulkOption(bool on)
{
    // Unselecting one button of an exclusive pair needs the pair's exclusivity off for a moment.
    Option2->setAutoExclusive(false);
    Option2->setChecked(on);
    Option2->setAutoExclusive(true);
}

// Cancelling bulk sending gives the address box back to typing and clears what it held.
void WriteForm::Option1_Click()
{
    ToText->clear();
    colours::setField(List1, kWhite);
    ToText->setEnabled(true);
    colours::setField(ToText, kWhite);
}

// Bulk sending disables the address box and marks the list green. A No answer puts the colours
// back and unchecks the bulk option, though the address box stays cleared and disabled.
void WriteForm::Option2_Click()
{
    ToText->clear();
    ToText->setEnabled(false);
    colours::setField(ToText, kDisabledBlue);
    colours::setField(List1, kGreen);
    const msgbox::Answer a = m_ctx.desktop.messageBox(this, kBulkQuestion1 + QStringLiteral("\r\n\r\n") + kBulkQuestion2,
                                                      QStringLiteral("確認"), msgbox::Buttons::YesNo,
                                                      msgbox::Icon::Question);
    if (a != msgbox::Answer::Yes) {
        colours::setField(List1, kWhite);
        colours::setField(ToText, kWhite);
        setBulkOption(false);
    }
}

// m_sending stays true for the whole run, so a close requested from a nested event loop is refused
// until sendAll returns.
void WriteForm::Command1_Click()
{
    // A press that reaches the button while a send or a receive is still running (from a
    // nested event loop) does not start a second one.
    if (BusyGuard::active())
        return;
    m_sending = true;
    const bool sent = sendAll();
    m_sending = false;
    // After a failure the window stays with everything in it, so that the user can put the
    // settings right and press "送信" again (the message is in the drafts as well).
    if (sent)
        close();
}

// Returns true only when every pass was sent. The form is cleared only then; on failure it is left
// as it was.
bool WriteForm::sendAll()
{
    // The passes of a bulk send go over one connection to the server.
    sending::SendRun run(m_ctx, this, Option2->isChecked());
    // While sending, no further attachments can be added and the attachment list is hidden.
    Command9->setEnabled(false);
    List2->hide();
    AttachCommand->setEnabled(true);
    Label7->setText(kSending);

    const bool bulk = Option2->isChecked();
    // The typed address is taken now, because the bulk loop writes each entry's address into the
    // box.
    const QString typedTo = ToText->text();
    const sending::Outgoing message{m_ctx.state.smtpServer, typedTo, m_ctx.state.mailAddress, SubjectText->text(),
                                    rtfEd->toPlainText(), AttachText->paths()};
    // Each recipient gets a copy of the message that differs only in its address.
    auto to = [&message](const QString& recipient) {
        sending::Outgoing one = message;
        one.to = recipient;
        return one;
    };
    QList<AddressEntry> entries;
    if (bulk) {
        AddressBookStore store(m_ctx.state.programDir);
        QString error;
        // Without the address book there is no one to send to; the message is not lost.
        if (!store.open(&error) || !store.list(entries, &error))
            run.reportUnsent(error, to(QString()));
    }
    // There are no passes when the address book could not be read, one pass per entry in bulk
    // mode, and one pass otherwise. For example, five entries give five passes.
    const qsizetype passes = run.anyFailed() ? 0 : bulk ? entries.size() : 1;
    for (qsizetype i = 0; i < passes; ++i) {
        QString recipient = typedTo;
        if (bulk) {
            // The address box shows the address now being sent to.
            ToText->setText(entries[i].address);
            recipient = entries[i].address;
            // Trailing spaces are stripped, and an address that is empty up to its first NUL, or
            // is all spaces, skips that entry without counting as a failure.
            while (recipient.endsWith(u' '))
                recipient.chop(1);
            // An entry without an address has no one to go to.
            if (TrimSpaces(TrimNull(recipient)).isEmpty())
                continue;
        }
        Label7->setText(kSending);
        // The outcome is recorded by run, which is consulted after the loop.
        run.send(to(recipient));
    }
    if (run.anyFailed()) {
        // Everything stays as it was typed, the bulk choice included.
        if (bulk)
            ToText->clear();
        Label7->setText(QStringLiteral("送信できなかったメールがあります。設定を確かめて、もう一度「送信」を押して下さい。"));
        // When the failed message was kept as a draft, the text counts as settled, so closing does
        // not ask about it again.
        if (run.keptAsDraft())
            m_drafts->markSettled();
        return false;
    }
    // Success clears every field, the fortune check and the bulk choice, so the window is ready
    // for a new message.
    Label7->setText(QStringLiteral("送信完了です。"));
    ToText->clear();
    SubjectText->clear();
    rtfEd->clear();
    AttachText->setPaths({});
    Check1->setChecked(false);
    setBulkOption(false);
    Command2->hide();
    colours::setField(List1, kGreen);
    // Nothing is left unsent, so closing afterwards does not ask about the text.
    m_drafts->markSettled();
    return true;
}
