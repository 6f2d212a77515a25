/*
 * Runs the received-mail viewer: buildControls places every control at twip positions and wires
 * signals, Form_Load sets up the three list columns and opens any chosen editor file, and loadList
 * fills rows from the received-mail store's record heads. A finished left click in the list, or a
 * keyboard move of its highlight, reads record n (row index plus one) from the store and shows it
 * through showRecordInDetails. Text5 works as a selection flag: the list click sets it and each
 * message action that needs a row clears it, so one click allows one action. Every resize or frame
 * change runs layoutPass on the window's outer size in twips.
 */
#include "TyakuForm.h"

#include "EditorCommands.h"
#include "Colours.h"
#include "HelpBox.h"
#include "HoverHelp.h"
#include "LineEnds.h"
#include "ListHeaderView.h"
#include "MailRecordStore.h"
#include "MailSearch.h"
#include "QuickSave.h"
#include "ReplySubject.h"
#include "RichText.h"
#include "ShiftJis.h"
#include "TwipsGeometry.h"
#include "ViewerExchange.h"
#include "WindowControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>

#include <cmath>

using twipsgeometry::place;

namespace {

// Positions are whole twips; a computed value is rounded as the designed layout rounds it
// (halves to even).
int vbRound(double v)
{
    // std::nearbyint uses the current rounding mode, which by default rounds halves to even: 2.5
    // gives 2 and 3.5 gives 4, while 9601 × 0.25 = 2400.25 gives 2400.
    return static_cast<int>(std::nearbyint(v));
}

// The object name lets the control be found by its designed name. An empty family keeps the font
// inherited from the parent; any other family is used at 9 points.
QLineEdit* textBox(QWidget* parent, const char* name, const QString& fontFamily = {})
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (!fontFamily.isEmpty())
        e->setFont(QFont(fontFamily, 9));
    return e;
}

// The colour goes through colours::setFlat, the same helper the event filter uses to recolour the
// copy button.
QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QColor& colour)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    colours::setFlat(b, colour);
    return b;
}

// Small decorations in the corner of the window.
QLabel* decoration(QWidget* parent, const char* name, const QColor& colour)
{
    // Draws a 20-pixel disc inset by one pixel in a 22-pixel transparent square, so antialiased
    // edges are not clipped. The radial gradient runs from white near the top-centre (11, 9) to
    // the given colour at radius 11.
    QPixmap pix(22, 22);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(11, 9, 11);
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, colour);
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawEllipse(1, 1, 20, 20);
    // The painter must finish before the pixmap is handed to the label.
    p.end();
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setPixmap(pix);
    return l;
}

} // namespace

// Static, so it needs no form instance; the answer is whatever colours::given reports for the
// widget.
QColor TyakuForm::backColor(const QWidget* w)
{
    return colours::given(w);
}

TyakuForm::TyakuForm(AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_ctx(context)
{
    // The object name is the designed form name, matching the names each control is given below.
    setObjectName(QStringLiteral("TyakuForm"));
    setWindowTitle(QStringLiteral("Form1"));
    buildControls();
    new ViewerExchange(*this, m_ctx);
    // The window manager's frame comes after the window is first shown, without a resize of
    // the inside: the layout follows the outer size it makes.
    twipsgeometry::whenFramed(this, [this] { Form_Resize(); });
}

void TyakuForm::buildControls()
{
    const QString pGothic = QStringLiteral("ＭＳ Ｐゴシック");

    // The toolbar strip.
    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    // Twips throughout: the strip is 9600 wide and 465 high at the top of the window.
    place(Picture1, 0, 0, 9600, 465);
    tbToolBar = new QToolBar(Picture1);
    tbToolBar->setObjectName(QStringLiteral("tbToolBar"));
    tbToolBar->setIconSize(QSize(16, 16));
    // Each toolbar key goes to tbToolBar_ButtonClick and on to m_editor, which is only created
    // further down in this method; no click can be delivered before buildControls returns.
    EditorCommands::fillToolBar(tbToolBar,
                                {QStringLiteral("New"), QStringLiteral("Open"), QStringLiteral("Save"), QStringLiteral("|"),
                                 QStringLiteral("Print"), QStringLiteral("|"), QStringLiteral("Cut"), QStringLiteral("Copy"),
                                 QStringLiteral("Paste"), QStringLiteral("|"), QStringLiteral("Bold"),
                                 QStringLiteral("Italic"), QStringLiteral("Underline"), QStringLiteral("|")},
                                this, [this](const QString& key) { tbToolBar_ButtonClick(key); });
    Command2 = button(tbToolBar, "Command2", QStringLiteral("TextQuickSave"), QColor(192, 192, 192));
    tbToolBar->addWidget(Command2);
    Picture4 = new QWidget(tbToolBar);
    Picture4->setObjectName(QStringLiteral("Picture4"));
    Label2 = new QLabel(QStringLiteral("検索文字"), Picture4);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setContentsMargins(8, 0, 4, 0);
    Label2->adjustSize();
    // The holder takes the label's size including its margins, so the caption keeps its spacing
    // inside the toolbar.
    Picture4->setFixedSize(Label2->size());
    tbToolBar->addWidget(Picture4);
    Text1 = textBox(tbToolBar, "Text1", pGothic);
    Text1->setFixedWidth(twips::toPixels(1800));
    tbToolBar->addWidget(Text1);
    tbToolBar->adjustSize();

    // The message actions.
    Command3 = button(this, "Command3", QStringLiteral("    一件削除"), QColor(255, 128, 255));
    // The four action buttons share top 520 and sit side by side: 120 + 1335 ends at 1455, and the
    // next starts at 1560.
    place(Command3, 120, 520, 1335, 375);
    Command4 = button(this, "Command4", QStringLiteral("    アドレス帳登録"), QColor(255, 192, 128));
    place(Command4, 1560, 520, 1575, 375);
    Command5 = button(this, "Command5", QStringLiteral("   返事を書く"), QColor(128, 255, 255));
    place(Command5, 3240, 520, 1455, 375);
    Command6 = button(this, "Command6", QStringLiteral("   全件削除"), QColor(255, 0, 0));
    place(Command6, 4800, 520, 1455, 375);
    Label4 = new QLabel(QStringLiteral("件数"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setFont(QFont(pGothic, 9));
    place(Label4, 6600, 560, 555, 255);
    Text2 = textBox(this, "Text2");
    // The count is set only by the program (loadList, Command6); each change reaches the main
    // window through Text2_Change.
    Text2->setReadOnly(true);
    place(Text2, 7200, 480, 975, 375);
    Text5 = textBox(this, "Text5");
    place(Text5, 8280, 480, 375, 375);
    Text5->setVisible(false); // the selection flag is kept, not shown

    // The list and the detail fields.
    MailListView = new QTreeWidget(this);
    MailListView->setObjectName(QStringLiteral("MailListView"));
    MailListView->setRootIsDecorated(false);
    MailListView->setUniformRowHeights(true);
    MailListView->setSortingEnabled(false);
    // No columns until Form_Load sets three, which are the columns loadList's rows fill.
    MailListView->setColumnCount(0);
    MailListView->setHeaderHidden(false);
    // Without stretching, the three sections keep the widths Form_Load derives from the list's
    // width.
    MailListView->header()->setStretchLastSection(false);
    // The designed height 2000 is replaced by a quarter of the window's height on every layout
    // pass.
    place(MailListView, 0, 920, 9500, 2000);
    Text7 = textBox(this, "Text7", pGothic);
    Text8 = textBox(this, "Text8", pGothic);
    Text9 = textBox(this, "Text9", pGothic);
    // The three fields touch end to end: 5 + 4800 = 4805 and 4805 + 2880 = 7685. layoutPass later
    // splits them 50/30/20 of the window width.
    place(Text7, 5, 2960, 4800, 315);
    place(Text8, 4805, 2960, 2880, 315);
    place(Text9, 7685, 2960, 1920, 315);

    rtfEd = new QTextEdit(this);
    rtfEd->setObjectName(QStringLiteral("rtfEd"));
    rtfEd->setFont(QFont(QStringLiteral("ＭＳ ゴシック"), 10));
    rtfEd->setAcceptRichText(true);
    place(rtfEd, 20, 3320, 9500, 3300);

    // The bottom bar with the copy row.
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // 7620 + 480 = 8100, the client height set below, so the bar starts along the bottom edge.
    place(StatusBar1, 0, 7620, 9600, 480);
    Command1 = button(this, "Command1", QStringLiteral("コピー（Subject/from/Data）"), QColor(192, 192, 192));
    // The copy button and its preview sit on top of the status bar, not inside it.
    place(Command1, 1880, 7700, 3255, 330);
    Text6 = textBox(this, "Text6");
    place(Text6, 5260, 7700, 4200, 330);

    // The help box over the body pane.
    Text4 = new QPlainTextEdit(this);
    Text4->setObjectName(QStringLiteral("Text4"));
    Text4->setReadOnly(true);
    // The help box lies over the right part of the body pane (whose top is 3320) and starts
    // hidden; HoverHelp shows it.
    place(Text4, 4680, 3600, 4800, 2175);
    Text4->setVisible(false);

    // Working controls nothing shows.
    Text3 = textBox(this, "Text3");
    Text3->setText(QStringLiteral("Text3"));
    Text3->setVisible(false);
    lstLst = new QListWidget(this);
    lstLst->setObjectName(QStringLiteral("lstLst"));
    lstLst->setVisible(false);
    lstWk = new QListWidget(this);
    lstWk->setObjectName(QStringLiteral("lstWk"));
    lstWk->setVisible(false);
    rtfWk = new QTextEdit(QStringLiteral("作業バッファです"), this);
    rtfWk->setObjectName(QStringLiteral("rtfWk"));
    rtfWk->setVisible(false);

    Picture7 = decoration(this, "Picture7", QColor(255, 160, 200));
    Picture8 = decoration(this, "Picture8", QColor(255, 220, 120));
    Picture9 = decoration(this, "Picture9", QColor(150, 220, 255));
    Picture10 = decoration(this, "Picture10", QColor(170, 240, 170));
    // The four of them fit between the count and the window's right edge.
    place(Picture7, 8235, 525, 330, 330);
    place(Picture8, 8565, 525, 330, 330);
    place(Picture9, 8895, 525, 330, 330);
    place(Picture10, 9225, 525, 330, 330);

    // Raising puts these on top of their overlapping siblings, the status bar and the body pane,
    // so those do not cover them.
    Command1->raise();
    Text6->raise();
    Text4->raise();
    // The inside of the window is 9600 × 8100 twips, the size every place call above is laid out
    // within.
    twipsgeometry::setClientSize(this, 9600, 8100);

    // A detail filled by the program shows its beginning, not its end; a detail longer than
    // its field shows whole when the mouse rests on it.
    for (QLineEdit* detail : {Text7, Text8, Text9, Text6}) {
        // Using the field as the connection's context ties each connection's life to that field.
        connect(detail, &QLineEdit::textChanged, detail, [detail] {
            // A field the user is typing in keeps its caret; only a change made while it lacks
            // focus jumps back to the start.
            if (!detail->hasFocus())
                detail->setCursorPosition(0);
            detail->setToolTip(detail->text());
        });
    }
    // Rows show the fields as stored; their blank padding is simply cut off at the column's edge.
    MailListView->setTextElideMode(Qt::ElideNone);
    // A click anywhere in the list is the list's click (an empty list then says there is
    // nothing to select); a move of the highlight by the keyboard shows the highlighted message
    // as a click would, so the list, its highlight and the shown message stay in step.
    // (The list and its viewport are among the watched widgets below.)
    connect(MailListView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Mouse clicks are shown by the event filter on release, so only a row change during a key
        // press shows the message here; a null item, as when the list is cleared, is ignored.
        if (item && m_keyMoving)
            MailListView_Click();
    });
    connect(Text2, &QLineEdit::textChanged, this, &TyakuForm::Text2_Change);
    // Every change to the pane counts as modified, including the program's own setPlainText calls;
    // Form_Load clears the flag after loading.
    connect(rtfEd, &QTextEdit::textChanged, this, [this] { m_ctx.state.editorModified = true; });
    // The hooks give EditorCommands a way to set the window title, to put the message head above
    // the body, and to get a file name made from the shown subject.
    m_editor = std::make_unique<EditorCommands>(
        m_ctx, this, rtfEd,
        EditorCommands::Hooks{[this](const QString& caption) { setWindowTitle(caption); },
                              [this] { composeMessageText(); },
                              // Saved and printed files are named after the shown message.
                              [this] { return quicksave::fileName(Text7->text()); }});
    connect(Command1, &QPushButton::clicked, this, &TyakuForm::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &TyakuForm::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &TyakuForm::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &TyakuForm::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &TyakuForm::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &TyakuForm::Command6_Click);
    connect(Text1, &QLineEdit::returnPressed, this, &TyakuForm::Text1_Search);
    // "見つかりません" is about the search just made: a new search text takes it away.
    connect(Text1, &QLineEdit::textEdited, StatusBar1, &QStatusBar::clearMessage);

    // HoverHelp passes the hovered control's description; the box stays up until a mouse move over
    // the list or body pane hides it.
    auto* help = new HoverHelp(this, [this](const QString& text) {
        Text4->setVisible(true);
        Text4->setPlainText(text);
    });
    help->add({
        {Command1, QStringLiteral("本文以外のコピーに使用します。「Subject」「From」「Date」に表示されるデータをコピーします（貼り付けはメニューバー、ツールバーで出来ます）。Body（本文）はメニューバー、ツールバーからコピー・貼り付けが出来ます。\n\n"
                                  " 本文への貼り付け（あるいは本ソフトでの貼り付け機能がある部分）、他のアプリケーションへの貼り付けが可能です。\n\n"
                                  "コピーされる内容は右の欄に反映されます。")},
        {Command2, QStringLiteral("選択したデータをテキスト形式で本ソフト内の「TextQuickSave」フォルダ内に「Subject」「From」「Date」「Boby」で保存します。ファイル名は「Subject」が自動的に当てられます。同名のファイルが既に存在する場合は警告メッセージを出します。")},
        {Command3, QStringLiteral("受信したメールを１件ずつ削除します。リストでメールを選択（クリック）してから実行して下さい。")},
        {Command4, QStringLiteral("受信したメールをアドレス帳に登録します。リストからメールを選択（クリック）してから実行して下さい。")},
        {Command5, QStringLiteral("受信したメールに返事を出します。リストからメールを選択（クリック）してから実行して下さい。")},
        {Command6, QStringLiteral("受信したメール全件削除します。")},
        {Text1, QStringLiteral("検索したい文字を入力し、メニューバーから「検索」「次を検索」を選択し、検索したい文字を本文中(body)から検索します。")},
    });
    // Mouse tracking makes moves arrive without a button held. The list and its viewport are both
    // watched because key events reach the list while mouse events reach the viewport.
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(MailListView), MailListView->viewport(),
                       static_cast<QWidget*>(Text7), static_cast<QWidget*>(Text8), static_cast<QWidget*>(Text9),
                       static_cast<QWidget*>(rtfEd), rtfEd->viewport()}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
}

void TyakuForm::tbToolBar_ButtonClick(const QString& key)
{
    // Runs the toolbar key against the body pane through the editor commands.
    m_editor->run(key);
}

void TyakuForm::composeMessageText()
{
    // The shown message's head above the pane's text, so the saved file says what it is.
    rtfEd->setPlainText(QStringLiteral("Subject:  ") + Text7->text() + u'\n' + QStringLiteral("From:  ") + Text8->text()
                        + u'\n' + QStringLiteral("Date:  ") + Text9->text() + u'\n' + QStringLiteral("Body:  ")
                        + rtfEd->toPlainText());
}


bool TyakuForm::eventFilter(QObject* watched, QEvent* event)
{
    // A key press sets the flag and a release clears it, so a row change in between (for example
    // on the Down arrow) is taken as a keyboard move.
    if (watched == MailListView && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease))
        m_keyMoving = event->type() == QEvent::KeyPress;
    if (watched == MailListView->viewport()) {
        // The press moves the highlight; the message is shown once, when the click completes.
        const bool left = (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
                          && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        if (left && event->type() == QEvent::MouseButtonPress) {
            // Only a press inside the viewport arms the release; a release whose press began
            // elsewhere shows nothing.
            m_pressing = true;
        } else if (left && m_pressing) {
            m_pressing = false;
            MailListView_Click();
        }
    }
    // Every event is also passed on to QWidget::eventFilter, so the watched widgets still handle
    // their own events.
    if (event->type() != QEvent::MouseMove)
        return QWidget::eventFilter(watched, event);
    const QColor grey(128, 128, 128);
    if (watched == this) {
        Form_Resize(); // moving over the bare window puts everything in place again
    } else if (watched == MailListView || watched == MailListView->viewport()) {
        Text4->setVisible(false);
        Text4->setPlainText(QString());
        // Grey marks that the preview holds no field from this hover.
        colours::setFlat(Command1, grey);
    } else if (watched == Text7) {
        Text6->setText(Text7->text());
        // Each detail field copies its text into the preview and gives the copy button a colour of
        // its own: yellow for the subject, blue for the sender, white for the date; backColor
        // reports it.
        colours::setFlat(Command1, QColor(255, 255, 0));
    } else if (watched == Text8) {
        Text6->setText(Text8->text());
        colours::setFlat(Command1, QColor(0, 0, 255));
    } else if (watched == Text9) {
        Text6->setText(Text9->text());
        colours::setFlat(Command1, QColor(255, 255, 255));
    } else if (watched == rtfEd || watched == rtfEd->viewport()) {
        // Over the body the help box is hidden but keeps its text, whereas over the list its text
        // is cleared as well.
        Text4->setVisible(false);
        colours::setFlat(Command1, grey);
    }
    return QWidget::eventFilter(watched, event);
}

void TyakuForm::Form_Load()
{
    // The help box is in sight only while descriptions are switched on.
    twipsgeometry::move(Text4, twipsgeometry::rect(Text4).left,
                        helpbox::placedTop(m_ctx.state.helpSwitch(), 3600, twipsgeometry::rect(Text4).top));

    // Columns sized from the list's width, and the program's header drawing.
    const int width = twipsgeometry::rect(MailListView).width;
    MailListView->setColumnCount(3);
    MailListView->setHeaderLabels({QStringLiteral("Subject"), QStringLiteral("From"), QStringLiteral("Date")});
    // The program's header drawing is installed here and removed again in Form_QueryUnload.
    ListHeaderView::install(MailListView);
    MailListView->header()->resizeSection(0, twips::toPixels(width / 2));
    MailListView->header()->resizeSection(1, twips::toPixels(width / 4));
    MailListView->header()->resizeSection(2, twips::toPixels(width / 4));
    MailListView->setProperty("columnTwips", QVariantList{width / 2, width / 4, width / 4});

    // layoutPass keeps this left edge (20) for the body pane and the detail fields and replaces
    // the top.
    twipsgeometry::move(rtfEd, 20, 3900);

    // The editor file chosen in this run, if any, opens in the body pane unmodified.
    loadEditorFile();
    // Loading the file fires the pane's textChanged, which sets the flag; clearing it afterwards
    // leaves the pane unmodified.
    m_ctx.state.editorModified = false;
    rtfEd->setVisible(true);
    Form_Resize();
}

void TyakuForm::loadEditorFile()
{
    // No editor file has been chosen yet in this run: there is nothing to load.
    const QString file = m_ctx.state.editorFile;
    // An empty path means no editor file was chosen in this run.
    if (file.isEmpty())
        return;
    for (;;) {
        // The whole file is read and decoded as Shift JIS into the body pane.
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            rtfEd->setPlainText(sjis::toUnicode(f.readAll()));
            return;
        }
        // On a failed open, OK tries the same file again and any other answer gives up, leaving
        // the pane as it was.
        const msgbox::Answer a = m_ctx.desktop.messageBox(this, QString(),
                                                          Desktop::applicationTitle() + QStringLiteral("  Form_LoadError"),
                                                          msgbox::Buttons::OkCancel, msgbox::Icon::Exclamation);
        if (a != msgbox::Answer::Ok)
            return;
    }
}

void TyakuForm::keyPressEvent(QKeyEvent* event)
{
    // F3 anywhere in the window goes on to the next message holding the search text.
    if (event->key() == Qt::Key_F3 && event->modifiers() == Qt::NoModifier) {
        Text1_Search();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TyakuForm::resizeEvent(QResizeEvent* event)
{
    // The base handler runs first, then the layout follows the new size.
    QWidget::resizeEvent(event);
    Form_Resize();
}

void TyakuForm::Form_Resize()
{
    // The layout follows the window's outer size, title bar and borders included.
    const QSize outer = frameGeometry().size();
    // Outer pixels are converted to twips; the maximised state changes where the copy row goes.
    layoutPass(twips::fromPixels(outer.width()), twips::fromPixels(outer.height()), isMaximized());
}

void TyakuForm::layoutPass(int W, int H, bool maximised)
{
    using twipsgeometry::place;
    auto rect = [](const QWidget* w) { return twipsgeometry::rect(w); };
    // The bottom bar lies along the lower edge of the window's inside.
    const twips::Rect inside = twipsgeometry::clientSize(this);
    const int barHeight = rect(StatusBar1).height;
    // The bar keeps its height and spans the inside width at the bottom.
    place(StatusBar1, 0, inside.height - barHeight, inside.width, barHeight);

    Text6->setVisible(true);
    Command2->setVisible(true);
    const twips::Rect list = rect(MailListView);
    // With W = 9600 and H = 8000: the list is 2000 high and 9504 wide, and the detail fields start
    // at 2940.
    const int listHeight = vbRound(H * 0.25);
    place(MailListView, list.left, list.top, vbRound(W * 0.99), listHeight);
    const int detailTop = listHeight + 940;
    // The strip follows the full width, and the toolbar gets its pixel width so its items fill the
    // strip.
    twipsgeometry::resize(Picture1, W, rect(Picture1).height);
    tbToolBar->setFixedWidth(Picture1->width());
    const int bodyLeft = rect(rtfEd).left;
    const int w7 = vbRound(W * 0.5), w8 = vbRound(W * 0.3), w9 = vbRound(W * 0.2);
    // The fields start 15 twips left of the body pane: with the pane at 20 that is 5, as designed;
    // at W = 9600 they begin at 5, 4805 and 7685.
    const int l7 = bodyLeft - 15, l8 = l7 + w7, l9 = l8 + w8;
    place(Text7, l7, detailTop, w7, rect(Text7).height);
    place(Text8, l8, detailTop, w8, rect(Text8).height);
    place(Text9, l9, detailTop, w9, rect(Text9).height);
    const twips::Rect bar = rect(StatusBar1);
    // Read before Command1 moves in this pass; Command1 always sits at bar.left + 1880, which at
    // bar.left 0 puts Text6 at 1880 + 3380 = 5260, its designed left.
    const int copyLeftBefore = rect(Command1).left;
    int text6Top = bar.top + 80;
    int command1Top = bar.top + 80;
    // Maximised, the copy row goes 1000 and 980 twips above the outer bottom instead of 80 below
    // the bar's top.
    if (maximised) {
        text6Top = H - 1000;
        command1Top = H - 980;
    }
    place(Text6, copyLeftBefore + 3380, text6Top, rect(Text6).width, rect(Text6).height);
    place(Command1, bar.left + 1880, command1Top, rect(Command1).width, rect(Command1).height);
    // The body starts 1300 below the list's height; at H = 8000 it is at 3300 with height 6000 ×
    // 0.62 = 3720.
    place(rtfEd, bodyLeft, listHeight + 1300, vbRound(W * 0.99), vbRound((H - listHeight) * 0.62));
}

void TyakuForm::MailListView_Click()
{
    StatusBar1->clearMessage(); // a note about an earlier action no longer applies
    // The selection flag is set by any list click and cleared by the action that uses it.
    Text5->setText(QStringLiteral("1"));
    // A count of zero, or a count that is not a number, means there is nothing to show.
    if (Text2->text().trimmed().toInt() == 0) {
        m_ctx.desktop.messageBox(this, QStringLiteral("選択するデータがありません。"), {}, msgbox::Buttons::Ok);
        return;
    }
    QTreeWidgetItem* item = MailListView->currentItem();
    if (!item)
        return;
    // Rows are in store order and records are numbered from 1, so row 0 is record 1.
    const int n = MailListView->indexOfTopLevelItem(item) + 1;
    ReceivedMailStore store(m_ctx.state.programDir);
    MailRecord record;
    QString error;
    const records::ReadResult r = store.read(n, record, &error);
    if (r == records::ReadResult::Error) {
        m_ctx.desktop.messageBox(this, QStringLiteral("受信メールを読み込めませんでした。\n%1").arg(error), {},
                                 msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
        return;
    }
    // Asking past the last record means the list no longer matches the store.
    if (r == records::ReadResult::EndOfFile) {
        // The list no longer matches the store (it was changed elsewhere): say so, change nothing.
        m_ctx.desktop.messageBox(this,
                                 QStringLiteral("選択したメールは保存ファイルにありません。「メールを見る」で一覧を"
                                                "読み込み直して下さい。"),
                                 {}, msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
        return;
    }
    showRecordInDetails(record);
}

void TyakuForm::showRecordInDetails(const MailRecord& record)
{
    // The record is kept as the current mail record before its fields are shown.
    m_ctx.state.currentMailRecord = record;
    // Each field has its nulls cut first and then its surrounding blanks.
    Text7->setText(TrimSpaces(TrimNull(record.subject())));
    Text8->setText(TrimSpaces(TrimNull(record.from())));
    Text9->setText(TrimSpaces(TrimNull(record.date())));
    rtfEd->setPlainText(lineends::toDisplay(TrimSpaces(TrimNull(record.body()))));
    // The body goes through the clipboard, which then holds it.
    m_ctx.desktop.clearClipboard();
    // The round trip leaves the body on the clipboard and puts the blank-trimmed clipboard text
    // back in the pane.
    m_ctx.desktop.setClipboardText(rtfEd->toPlainText());
    rtfEd->setPlainText(TrimSpaces(m_ctx.desktop.clipboardText()));
}

void TyakuForm::loadList()
{
    MailListView->clear();
    // Only the list columns are read for every record; the last record is then read whole for
    // the detail fields and the body.
    ReceivedMailStore store(m_ctx.state.programDir);
    QList<QTreeWidgetItem*> rows;
    QString error;
    // Only each record's head, up to the body offset, reaches the callback; the three column texts
    // are cut from it at fixed offsets and widths and decoded from Shift JIS.
    const bool ok = records::readHeads(store.path(), MailRecord::kLength, MailRecord::kBodyOffset,
                                       [&rows](qint64, const QByteArray& head) {
                                           auto column = [&head](int offset, int width) {
                                               return TrimNull(sjis::toUnicode(head.mid(offset, width)));
                                           };
                                           rows.append(new QTreeWidgetItem(QStringList{
                                               column(MailRecord::kSubjectOffset, MailRecord::kSubjectWidth),
                                               column(MailRecord::kFromOffset, MailRecord::kFromWidth),
                                               column(MailRecord::kDateOffset, MailRecord::kDateWidth)}));
                                           // Returning true asks for the next record.
                                           return true;
                                       },
                                       &error);
    if (!ok) {
        // On failure the rows built so far are deleted, so the list stays empty and the count
        // becomes 0.
        qDeleteAll(rows);
        rows.clear();
        report(QStringLiteral("受信メールの保存ファイルを読み込めませんでした。\n%1").arg(error));
    }
    MailListView->addTopLevelItems(rows);
    if (!rows.isEmpty()) {
        MailRecord last;
        // The last row's number equals the row count, so that record is read whole; when that read
        // fails, the details stay as they were.
        if (store.read(rows.size(), last) == records::ReadResult::Ok)
            showRecordInDetails(last);
    }
    // Setting the count fires Text2_Change, which passes it on to the main window.
    Text2->setText(QString::number(MailListView->topLevelItemCount()));
}

void TyakuForm::report(const QString& text)
{
    m_ctx.desktop.messageBox(this, text, {}, msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
}

bool TyakuForm::takeSelection()
{
    // An empty flag means no row was clicked since the last action.
    if (Text5->text().isEmpty()) {
        m_ctx.desktop.messageBox(this, QStringLiteral("データが選択されていません"), {}, msgbox::Buttons::Ok);
        return false;
    }
    // Focus goes to the body pane and the flag is cleared, so the next action needs a new click.
    rtfEd->setFocus();
    Text5->clear();
    return true;
}

void TyakuForm::Command1_Click()
{
    // Copies the preview, which the last hover over a detail field filled.
    m_ctx.desktop.clearClipboard();
    m_ctx.desktop.setClipboardText(Text6->text());
}

void TyakuForm::Command2_Click()
{
    if (!takeSelection())
        return;
    // The file path is made from the program folder and the shown subject.
    const QString path = quicksave::filePath(m_ctx.state.programDir, Text7->text());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool exists = QFileInfo::exists(path);
    QApplication::restoreOverrideCursor();
    if (exists
        && m_ctx.desktop.messageBox(this, QStringLiteral("同名のファイルが既に存在します。上書きしますか？ "),
                                    QStringLiteral("確認"), msgbox::Buttons::YesNo, msgbox::Icon::Question)
               != msgbox::Answer::Yes)
        return;
    // Subject, sender, date and the pane's text are written together; on success the pane shows
    // that saved text with display line ends.
    const QString saved = quicksave::text(Text7->text(), Text8->text(), Text9->text(), rtfEd->toPlainText());
    QString error;
    if (!quicksave::write(path, saved, &error)) {
        report(error);
        return;
    }
    rtfEd->setPlainText(lineends::toDisplay(saved));
    // The note disappears after kNoteMilliseconds, ten seconds, or sooner when a list click clears
    // it.
    StatusBar1->showMessage(QStringLiteral("%1 に保存しました。").arg(QDir::toNativeSeparators(path)),
                            kNoteMilliseconds);
}

void TyakuForm::Command3_Click()
{
    QTreeWidgetItem* item = MailListView->currentItem();
    // Besides the click flag, the current row must still be selected.
    if (Text5->text().isEmpty() || !item || !item->isSelected()) {
        m_ctx.desktop.messageBox(this, QStringLiteral("データが選択されていません"), {}, msgbox::Buttons::Ok);
        return;
    }
    const qint64 n = MailListView->indexOfTopLevelItem(item) + 1;
    // The question names the message it is about.
    const msgbox::Answer a = m_ctx.desktop.messageBox(
        this,
        QStringLiteral("選択された（行、青色）データを削除します。よろしいですか") + QStringLiteral("\n\n件名：")
            + item->text(0).trimmed() + QStringLiteral("\n差出人：") + item->text(1).trimmed()
            + QStringLiteral("\n日付：") + item->text(2).trimmed(),
        QStringLiteral("確認"), msgbox::Buttons::YesNo, msgbox::Icon::Question);
    rtfEd->setFocus();
    // The flag is spent whatever the answer; No also empties the body pane.
    Text5->clear();
    if (a != msgbox::Answer::Yes) {
        rtfEd->clear();
        return;
    }
    QString error;
    switch (ReceivedMailStore(m_ctx.state.programDir).remove(n, &error)) {
    case MailRecordStore::Removal::Removed:
        break;
    case MailRecordStore::Removal::Missing:
        // The store lost records since the list was loaded: nothing is removed, the list shows
        // the store as it is now.
        report(QStringLiteral("選択したメールは保存ファイルにありません。一覧を読み込み直します。"));
        break;
    case MailRecordStore::Removal::Failed:
        report(QStringLiteral("メールを削除できませんでした。受信メールはそのまま残っています。\n%1").arg(error));
        break;
    }
    // Every outcome, removed, missing or failed, ends with the details cleared and the list
    // reloaded, so the list shows the store as it is.
    Text7->clear();
    Text8->clear();
    Text9->clear();
    rtfEd->clear();
    loadList();
}

void TyakuForm::Command4_Click()
{
    if (!takeSelection())
        return;
    // The sender field's text is handed on in the address-book request.
    emit m_ctx.windows.requests().addressCaptureRequested(Text8->text());
}

void TyakuForm::Command5_Click()
{
    if (!takeSelection())
        return;
    const QFont f = rtfEd->font();
    // Only the pane's font as a whole decides bold, italic and underline for the RTF; the text is
    // converted to stored line ends first.
    const QString rtf =
        richtext::toRtf({lineends::toStored(rtfEd->toPlainText()), f.bold(), f.italic(), f.underline()});
    // replySubject makes "Hello" into "Re:  Hello" but leaves "RE: Hi" as it is.
    emit m_ctx.windows.requests().replyRequested(replySubject(Text7->text()), TrimSpaces(Text8->text()),
                                                TrimSpaces(rtf));
}

void TyakuForm::Command6_Click()
{
    if (m_ctx.desktop.messageBox(this, QStringLiteral("すべてのデータを削除して良いですか？"), QStringLiteral("確認"),
                                 msgbox::Buttons::YesNo, msgbox::Icon::Question)
        != msgbox::Answer::Yes)
        return;
    QString error;
    // When the store is not cleared, the list and fields stay as they are.
    if (!ReceivedMailStore(m_ctx.state.programDir).clear(&error)) {
        report(QStringLiteral("メールを削除できませんでした。受信メールはそのまま残っています。\n%1").arg(error));
        return;
    }
    MailListView->clear();
    // The main window's description line says the store is empty.
    m_ctx.state.reportProgress(QStringLiteral("0"));
    // Setting 0 fires Text2_Change as well, so the main window's count follows.
    Text2->setText(QStringLiteral("0"));
    Text7->clear();
    Text8->clear();
    Text9->clear();
    rtfEd->clear();
}

void TyakuForm::Text1_Search()
{
    const QString needle = Text1->text();
    if (needle.isEmpty())
        return;
    QTreeWidgetItem* current = MailListView->currentItem();
    // Searching starts after the current row's record number: with row 2 current (record 3), after
    // is 3; with no current row it is 0, meaning from the first record.
    const qint64 after = current ? MailListView->indexOfTopLevelItem(current) + 1 : 0;
    QString error;
    const qint64 n = mailsearch::findNext(ReceivedMailStore(m_ctx.state.programDir).path(), needle, after, &error);
    if (n < 0) {
        report(error);
        return;
    }
    // Zero means not found; a number past the list's rows has no row to show, so it is treated the
    // same way.
    if (n == 0 || n > MailListView->topLevelItemCount()) {
        StatusBar1->showMessage(QStringLiteral("見つかりません"), kNoteMilliseconds);
        return;
    }
    StatusBar1->clearMessage();
    QTreeWidgetItem* item = MailListView->topLevelItem(int(n - 1));
    // Clearing the flag keeps setCurrentItem from showing the message a second time through
    // currentItemChanged.
    m_keyMoving = false;  // the found row is shown once, below, not again as a keyboard move
    MailListView->setCurrentItem(item);
    MailListView->scrollToItem(item);
    MailListView_Click();

    // The found text is marked where it stands: in the body, else in the subject or sender.
    QList<QTextEdit::ExtraSelection> marks;
    // The search text is located again in the shown body, which is the text after
    // showRecordInDetails.
    const mailsearch::Span inBody = mailsearch::locate(rtfEd->toPlainText(), needle);
    if (inBody.found()) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(rtfEd->document());
        mark.cursor.setPosition(int(inBody.start));
        mark.cursor.setPosition(int(inBody.start + inBody.length), QTextCursor::KeepAnchor);
        // A yellow extra selection marks the found text without moving the user's own selection,
        // and the caret goes to its start so the pane scrolls to it.
        mark.format.setBackground(QColor(255, 255, 0));
        marks.append(mark);
        QTextCursor caret(rtfEd->document());
        caret.setPosition(int(inBody.start));
        rtfEd->setTextCursor(caret);
        rtfEd->ensureCursorVisible();
    } else {
        // Without a match in the body, the subject is tried before the sender, and only the first
        // one holding the text is selected.
        for (QLineEdit* field : {Text7, Text8}) {
            const mailsearch::Span s = mailsearch::locate(field->text(), needle);
            if (s.found()) {
                field->setSelection(int(s.start), int(s.length));
                break;
            }
        }
    }
    // Passing an empty list here also removes the mark from an earlier search.
    rtfEd->setExtraSelections(marks);
}

void TyakuForm::Text2_Change()
{
    // The count shown on the main window follows the viewer's count.
    m_ctx.state.setStoreCountText(Text2->text());
}

void TyakuForm::Form_QueryUnload()
{
    // Undoes the header drawing installed in Form_Load.
    ListHeaderView::remove(MailListView);
}

void TyakuForm::closeEvent(QCloseEvent* event)
{
    // The close is always accepted once the header drawing is removed.
    Form_QueryUnload();
    event->accept();
}

void TyakuForm::showStored(const WindowRequests::StoredMail& mail)
{
    // Unlike showRecordInDetails, the texts are shown untrimmed, and the current mail record, the
    // clipboard and the selection flag are left as they are.
    Text7->setText(mail.subject);
    Text8->setText(mail.sender);
    Text9->setText(mail.date);
    rtfEd->setPlainText(lineends::toDisplay(mail.body));
}
