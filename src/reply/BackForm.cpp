#include "BackForm.h"

#include "DraftsPanel.h"
#include "LineEnds.h"

#include "AttachmentCommands.h"
#include "EditorCommands.h"
#include "ImePad.h"
#include "MailSending.h"
#include "RichText.h"
#include "ShiftJis.h"
#include "TwipsGeometry.h"
#include "WindowControls.h"

#include <QCheckBox>
#include <QEvent>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>

#include <algorithm>

using twipsgeometry::place;
using windowcontrols::control;
using windowcontrols::textBox;

BackForm::BackForm(AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_ctx(context)
{
    setObjectName(QStringLiteral("BackForm"));
    setWindowTitle(QStringLiteral("返事を書く"));

    Command2 = control<QPushButton>(this, "Command2", QStringLiteral("    送信"), 0, 0, 1200, 420);
    Command3 = control<QPushButton>(this, "Command3", QStringLiteral("     送信中止"), 1200, 0, 1200, 420);
    Command4 = control<QPushButton>(this, "Command4", QStringLiteral("     本文に貼付"), 2400, 0, 1320, 420);
    Command8 = control<QPushButton>(this, "Command8", QStringLiteral("　　絵・顔文字"), 3720, 0, 1320, 420);
    Command12 = control<QPushButton>(this, "Command12", QStringLiteral("IMEパッドの表示"), 5040, 0, 1440, 420);
    Command12->setFocusPolicy(Qt::NoFocus);  // the caret stays in the field the pad writes into
    Command11 = control<QPushButton>(this, "Command11", QStringLiteral("IMEパッドの説明"), 6480, 0, 1440, 420);

    Label1 = control<QLabel>(this, "Label1", QStringLiteral("宛先"), 120, 525, 900, 255);
    ToText = textBox(this, "ToText", 1080, 480, 3960, 330);
    Command17 = control<QPushButton>(this, "Command17", QStringLiteral("下書き"), 6240, 480, 1200, 330);
    Label2 = control<QLabel>(this, "Label2", QStringLiteral("題名"), 120, 885, 900, 255);
    SubjectText = textBox(this, "SubjectText", 1080, 840, 3960, 330);
    // The drafts panel stands in the column right of the body, above the drafts list (the
    // layout puts both there).
    Picture7 = new QFrame(this);
    Picture7->setObjectName(QStringLiteral("Picture7"));
    Picture7->setFrameShape(QFrame::Box);
    place(Picture7, 6240, kBodyTop, 1650, kPanelHeight);
    Command13 = control<QPushButton>(Picture7, "Command13", QStringLiteral("保存"), 30, 30, 1560, 330);
    Command14 = control<QPushButton>(Picture7, "Command14", QStringLiteral("呼出"), 30, 375, 1560, 330);
    Command15 = control<QPushButton>(Picture7, "Command15", QStringLiteral("削除"), 30, 720, 1560, 330);
    Label3 = control<QLabel>(this, "Label3", QStringLiteral("添付File"), 120, 1245, 900, 255);
    AttachText = control<AttachmentBox>(this, "AttachText", QString(), 1080, 1200, 2640, 330);
    AttachCommand = control<QPushButton>(this, "AttachCommand", QStringLiteral("添付"), 3720, 1200, 720, 330);
    Command9 = control<QPushButton>(this, "Command9", QStringLiteral("追加"), 4440, 1200, 840, 330);
    Command10 = control<QPushButton>(this, "Command10", QStringLiteral("取り消し"), 5280, 1200, 960, 330);
    // The names of several attachments, under the attachment box; while they are shown the
    // body starts below them (this window has no button to hide them).
    List2 = new QListWidget(this);
    List2->setObjectName(QStringLiteral("List2"));
    place(List2, 1080, kBodyTop, 2640, kNamesHeight);

    BodyText = new QTextEdit(this);
    BodyText->setObjectName(QStringLiteral("BodyText"));
    BodyText->setAcceptRichText(false);
    place(BodyText, 0, kBodyTop, 6180, 4000);
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    place(List1, 7920, 0, 1800, 4000);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    place(StatusBar1, 0, 5715, 7920, 360);

    Text1 = textBox(this, "Text1", 0, 0, 0, 0);
    Text1->hide();
    Text2 = textBox(this, "Text2", 0, 0, 0, 0);
    Text2->hide();
    Check1 = control<QCheckBox>(this, "Check1", QString(), 9000, 6500, 255, 255);

    twipsgeometry::setClientSize(this, kDesignWidth, kDesignHeight);
    // The row of buttons along the top needs the designed width; below a useful height the body
    // would vanish.
    setMinimumSize(twips::toPixels(kDesignWidth), twips::toPixels(kMinimumHeight));
    // The body and the drafts list make room for the panels when these are shown or hidden.
    Picture7->installEventFilter(this);
    List2->installEventFilter(this);
    // The window manager's frame comes after the window is first shown, without a resize of
    // the inside: the layout follows the outer size it makes.
    twipsgeometry::whenFramed(this, [this] { Form_Resize(); });

    connect(Command2, &QPushButton::clicked, this, &BackForm::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &BackForm::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &BackForm::Command4_Click);
    connect(Command8, &QPushButton::clicked, this, &BackForm::Command8_Click);
    connect(Command11, &QPushButton::clicked, this, &BackForm::Command11_Click);
    connect(Command12, &QPushButton::clicked, this, &BackForm::Command12_Click);
    connect(AttachCommand, &QPushButton::clicked, this, &BackForm::AttachCommand_Click);
    connect(Command9, &QPushButton::clicked, this, &BackForm::Command9_Click);
    connect(Command10, &QPushButton::clicked, this, &BackForm::Command10_Click);
    connect(Command13, &QPushButton::clicked, this, &BackForm::Command13_Click);
    connect(Command14, &QPushButton::clicked, this, &BackForm::Command14_Click);
    connect(Command15, &QPushButton::clicked, this, &BackForm::Command15_Click);
    connect(Command17, &QPushButton::clicked, this, &BackForm::Command17_Click);
    connect(List1, &QListWidget::itemClicked, this, &BackForm::List1_Click);

    m_drafts = std::make_unique<DraftsPanel>(
        m_ctx, DraftsPanel::Kind::Reply,
        DraftsPanel::Controls{this, ToText, SubjectText, BodyText, List1, Text1, Text2, Command17, Picture7, &rowTable,
                              [this] { return AttachText->paths(); },
                              [this](const QStringList& paths) { attachments::restore(attachControls(), paths); }});
}

BackForm::~BackForm() = default;

void BackForm::openAsReply(const QString& subject, const QString& to, const QString& bodyRtf)
{
    SubjectText->setText(subject);
    ToText->setText(to);
    setBodyRtf(bodyRtf);
    // The reply as the viewer filled it is not the user's writing: closing it asks nothing.
    m_drafts->markSettled();
    windowcontrols::showInFront(this);
}


void BackForm::Form_Load()
{
    m_ctx.desktop.setTopmost(this);
    Picture7->hide();
    List2->hide();
    // The input-method service query of the load step has nothing to ask here: the pad is the
    // program's own (ImePad) and is made when it is first shown.
}

void BackForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

bool BackForm::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == Picture7 || watched == List2) && (event->type() == QEvent::ShowToParent
                                                      || event->type() == QEvent::HideToParent))
        Form_Resize();
    return QWidget::eventFilter(watched, event);
}

void BackForm::Form_Resize()
{
    // W and H are the window's outer size (title bar and borders included), in twips; the
    // inside is what the controls share.
    const twips::Rect outer = twipsgeometry::outerSize(this);
    const twips::Rect inside = twipsgeometry::clientSize(this);
    const int w = outer.width, h = outer.height;
    auto setWidth = [](QWidget* c, int width) {
        const twips::Rect r = twipsgeometry::rect(c);
        twipsgeometry::place(c, r.left, r.top, width, r.height);
    };
    auto setLeft = [](QWidget* c, int left) {
        const twips::Rect r = twipsgeometry::rect(c);
        twipsgeometry::place(c, left, r.top, r.width, r.height);
    };
    // The status bar lies along the bottom edge; nothing reaches under it.
    const int barHeight = twipsgeometry::rect(StatusBar1).height;
    const int barTop = inside.height - barHeight;
    place(StatusBar1, 0, barTop, inside.width, barHeight);

    setWidth(ToText, static_cast<int>(w * 0.5));
    setWidth(SubjectText, static_cast<int>(w * 0.5));
    const int attachWidth = static_cast<int>(w * 0.35);
    setWidth(AttachText, attachWidth);
    setLeft(AttachCommand, attachWidth + 1280);
    setLeft(Command9, attachWidth + 2060);
    setLeft(Command10, attachWidth + 2940);

    // The body: 0.78 of the width and 0.7 of the height, below the attachment names while
    // they are shown, and above the status bar.
    const int bodyWidth = static_cast<int>(w * 0.78);
    const int bodyBottom = std::min(kBodyTop + static_cast<int>(h * 0.7), barTop - kGap);
    int bodyTop = kBodyTop;
    if (!List2->isHidden()) {
        place(List2, 1080, kBodyTop, attachWidth, kNamesHeight);
        bodyTop += kNamesHeight + kGap;
    }
    place(BodyText, 0, bodyTop, bodyWidth, std::max(kGap, bodyBottom - bodyTop));

    // The column right of the body: "下書き", the drafts panel when shown, and the drafts list.
    const int column = bodyWidth + 50;
    const int columnWidth = std::max(600, inside.width - column - kGap);
    place(Command17, column, twipsgeometry::rect(Command17).top, std::min(1200, columnWidth), twipsgeometry::rect(Command17).height);
    place(Picture7, column, kBodyTop, columnWidth, kPanelHeight);
    for (QPushButton* b : {Command13, Command14, Command15}) {
        const twips::Rect r = twipsgeometry::rect(b);
        place(b, r.left, r.top, columnWidth - 90, r.height);
    }
    const int listTop = Picture7->isHidden() ? kBodyTop : kBodyTop + kPanelHeight + kGap;
    place(List1, column, listTop, columnWidth, std::max(kGap, barTop - kGap - listTop));
}

void BackForm::Form_Unload()
{
    BodyText->clear();
}

void BackForm::closeEvent(QCloseEvent* event)
{
    // Text the user wrote and has not sent is asked about first ("送信中止" and the title bar
    // alike), and kept without asking when the session ends.
    if (m_sending || !m_drafts->settleUnsentText(DraftsPanel::Before::Closing, !m_ctx.state.sessionEnding)) {
        event->ignore();
        return;
    }
    Form_Unload();
    event->accept();
}

QString BackForm::bodyRtf() const
{
    const QFont f = BodyText->font();
    return richtext::toRtf({lineends::toStored(BodyText->toPlainText()), f.bold(), f.italic(), f.underline()});
}

void BackForm::setBodyRtf(const QString& rtf)
{
    const richtext::Document doc = richtext::fromRtf(rtf);
    QFont f = BodyText->font();
    f.setBold(doc.bold);
    f.setItalic(doc.italic);
    f.setUnderline(doc.underline);
    BodyText->setFont(f);
    BodyText->setPlainText(lineends::toDisplay(doc.text));
}

void BackForm::Command2_Click()
{
    // A press that reaches the button while a send or a receive is still running (from a
    // nested event loop) does not start a second one.
    if (BusyGuard::active())
        return;
    m_sending = true;
    bool sent = false;
    bool kept = false;
    {
        sending::SendRun run(m_ctx, this);
        sent = run.send({m_ctx.state.smtpServer, ToText->text(), m_ctx.state.mailAddress, SubjectText->text(),
                         BodyText->toPlainText(), AttachText->paths()});
        kept = run.keptAsDraft();
    }
    m_sending = false;
    // A reply that could not be sent stays in the window, so that it can be sent again once the
    // settings are put right (it is in the drafts as well).
    if (sent || kept)
        m_drafts->markSettled();
    if (sent)
        close();
}

bool BackForm::settleBeforeExit(bool ask)
{
    return m_drafts->settleUnsentText(DraftsPanel::Before::Closing, ask);
}

void BackForm::Command3_Click()
{
    close();
}

void BackForm::Command4_Click()
{
    QString t = m_ctx.desktop.clipboardText();
    t += QStringLiteral("\r\n\r\n\r\n\r");
    t += TrimSpaces(TrimNull(m_ctx.state.currentMailRecord.body()));
    setBodyRtf(t);
    m_ctx.desktop.clearClipboard();
    m_ctx.desktop.setClipboardText(bodyRtf());
    setBodyRtf(TrimSpaces(m_ctx.desktop.clipboardText()));
}

void BackForm::Command12_Click()
{
    ImePad::showFor(this);
}

void BackForm::Command11_Click() {}
void BackForm::Command8_Click()
{
    emit m_ctx.windows.requests().faceCharactersRequested();
}

void BackForm::insertIntoBody(const QString& text)
{
    show();
    raise();
    EditorCommands::insertAtCaret(BodyText, text);
}
attachments::Controls BackForm::attachControls() const
{
    return {AttachCommand, AttachText, Command9, Command10, List2};
}

void BackForm::AttachCommand_Click()
{
    attachments::attachFirst(m_ctx, this, attachControls());
}

void BackForm::Command9_Click()
{
    attachments::addFurther(m_ctx, this, attachControls());
}

void BackForm::Command10_Click()
{
    attachments::cancelAll(attachControls());
}

void BackForm::Command13_Click() { m_drafts->save(); }
void BackForm::Command14_Click() { m_drafts->callUp(); }
void BackForm::Command15_Click() { m_drafts->remove(); }
void BackForm::Command17_Click() { m_drafts->toggle(); }
void BackForm::List1_Click() { m_drafts->select(); }
