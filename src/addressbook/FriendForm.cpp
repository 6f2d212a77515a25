/*
 * The address book window: it lays out its controls at fixed twip positions, lists the entries of
 * the address book store, and registers, shows and deletes them. Command2_Click rebuilds the list
 * from the store; Form_Load and every change call it. selectRow reads the entry at store number
 * row + 1 into the edit boxes, so list rows and store numbers stay paired only while the list
 * mirrors the store. Hover help fills the read-only Text5 box, and the window's own event filter
 * hides it again. Form_Load must run after construction to place the help box, size the columns
 * and fill the list.
 */
#include "FriendForm.h"

#include "AddressBookStore.h"
#include "HelpBox.h"
#include "HoverHelp.h"
#include "ListHeaderView.h"
#include "ShiftJis.h"
#include "TwipsGeometry.h"
#include "WindowControls.h"
#include "TypedLengthLimit.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

using twipsgeometry::place;
using windowcontrols::control;
using windowcontrols::textBox;

namespace {


// What an edit box shows of a stored field: its first 90 characters without the padding.
QString boxText(const QString& field)
{
    // Cut first, then trimmed, so only the padding within the first 90 characters is removed.
    return TrimSpaces(field.left(90));
}

const QString kSelected = QStringLiteral("　選択しました。");

} // namespace

FriendForm::FriendForm(AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_ctx(context)
{
    setObjectName(QStringLiteral("FriendForm"));
    setWindowTitle(QStringLiteral("アドレス帳"));
    setMouseTracking(true);

    Label4 = control<QLabel>(this, "Label4", QStringLiteral("メールアドレス"), 120, 165, 1380, 255);
    Text4 = textBox(this, "Text4", 1560, 120, 4200, 330);
    // Only typing is held to 60 characters; showWithAddress, the paste button and the name card
    // set the text with setText and keep it whole.
    TypedLengthLimit::install(Text4, 60);
    Command1 = control<QPushButton>(this, "Command1", QStringLiteral("貼付"), 5880, 120, 1335, 330);

    Label5 = control<QLabel>(this, "Label5", QStringLiteral("名前（名称）"), 120, 585, 1380, 255);
    Text2 = textBox(this, "Text2", 1560, 540, 4200, 330);
    TypedLengthLimit::install(Text2, 30);
    Command5 = control<QPushButton>(this, "Command5", QStringLiteral("貼付"), 5880, 540, 1335, 330);

    Label6 = control<QLabel>(this, "Label6", QStringLiteral("名刺"), 120, 1005, 1380, 255);
    Text50 = textBox(this, "Text50", 1560, 960, 4200, 330);
    Command38 = control<QPushButton>(this, "Command38", QStringLiteral("名刺挿入"), 5880, 960, 1335, 330);

    Command3 = control<QPushButton>(this, "Command3", QStringLiteral("登録"), 120, 1440, 1335, 375);
    Label8 = control<QLabel>(this, "Label8", QStringLiteral("登録件数"), 1560, 1500, 900, 255);
    Text3 = textBox(this, "Text3", 2460, 1440, 600, 330);
    // Typing is held to two characters, but the count the program writes with setText is kept
    // whole even above 99.
    TypedLengthLimit::install(Text3, 2);
    Text3->setAttribute(Qt::WA_InputMethodEnabled, false);
    Label9 = control<QLabel>(this, "Label9",
                             QStringLiteral("名刺は新規作成で宛先を一発挿入した際の確認用として使用します。"), 3240,
                             1440, 3975, 780);
    Label9->setWordWrap(true);
    Label9->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
    Command4 = control<QPushButton>(this, "Command4", QStringLiteral("削除"), 120, 1920, 1335, 375);

    MailListView = new QTreeWidget(this);
    MailListView->setObjectName(QStringLiteral("MailListView"));
    MailListView->setRootIsDecorated(false);
    MailListView->setSelectionMode(QAbstractItemView::SingleSelection);
    // The headers and column widths are set in Form_Load.
    MailListView->setColumnCount(0);
    place(MailListView, 120, 2400, 7110, 3600);

    Text5 = new QPlainTextEdit(this);
    Text5->setObjectName(QStringLiteral("Text5"));
    Text5->setReadOnly(true);
    Text5->setStyleSheet(QStringLiteral("background: rgb(192, 255, 255);"));
    Text5->hide();
    // Form_Load may move the box from kHelpTop according to the main window's help switch.
    place(Text5, 120, kHelpTop, 7110, 1500);

    Label7 = control<QLabel>(this, "Label7", QString(), 0, 6135, 7350, 375);
    Label7->setFrameShape(QFrame::Panel);
    Label7->setFrameShadow(QFrame::Sunken);

    // Outside the visible area.
    Command2 = control<QPushButton>(this, "Command2", QStringLiteral("Command2"), 8000, 0, 1215, 375);
    Text1 = textBox(this, "Text1", 8000, 600, 0, 0);
    Label2 = control<QLabel>(this, "Label2", QString(), 8000, 900, 1000, 255);
    Label3 = control<QLabel>(this, "Label3", QString(), 8000, 1200, 1000, 255);
    // Out of sight however large the user makes the window: the reload is called by the other
    // handlers, never by the user, and the rest have no behaviour.
    for (QWidget* unseen : std::initializer_list<QWidget*>{Command2, Text1, Label2, Label3})
        unseen->hide();

    twipsgeometry::setClientSize(this, 7350, 6510);

    connect(MailListView, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { MailListView_Click(item); });
    connect(Command1, &QPushButton::clicked, this, &FriendForm::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &FriendForm::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &FriendForm::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &FriendForm::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &FriendForm::Command5_Click);
    connect(Command38, &QPushButton::clicked, this, &FriendForm::Command38_Click);

    // Replacing the text only when it differs keeps the box from being reset while the pointer
    // stays over the same control.
    auto* help = new HoverHelp(this, [this](const QString& text) {
        if (Text5->toPlainText() != text)
            Text5->setPlainText(text);
        Text5->show();
    });
    help->add({
        {Command1, QStringLiteral("コピーして来たメールアドレスを貼り付けます。")},
        {Command3, QStringLiteral("登録を行います。これにより新規作成でのメールアドレスの一発入力が可能になります。")},
        {Command4, QStringLiteral("不要になったメールアドレスを削除します。")},
        {Command38, QStringLiteral("名詞の挿入を行います。名刺欄に「日本太郎」と入力し、メールアドレス欄に"
                                   "「taro@example.jp」がある状態でこのボタンをクリックすると、メールアドレス欄が"
                                   "「日本太郎<taro@example.jp>」となり、この形で登録されます。新規作成でこの"
                                   "アドレスを一発挿入して送信すると、相手には差出人ではなく宛先として"
                                   "「日本太郎<taro@example.jp>」の形で表示されます。\n\n"
                                   "必要なければ挿入する必要はありません。")},
    });
    // The window filters its own events, so eventFilter sees Enter and MouseMove on the bare
    // window; mouse tracking makes MouseMove arrive without a button held.
    installEventFilter(this);
}

bool FriendForm::eventFilter(QObject* watched, QEvent* event)
{
    // Moving over the bare window puts the help box away.
    if ((event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) && watched == this)
        Text5->hide();
    // The event is never swallowed here; hiding the help box is a side effect only.
    return QWidget::eventFilter(watched, event);
}

void FriendForm::Form_Load()
{
    const twips::Rect help = twipsgeometry::rect(Text5);
    // The help box's top is chosen from the help switch value, the designed top and its current
    // top.
    twipsgeometry::move(Text5, help.left, helpbox::placedTop(m_ctx.state.helpSwitch(), kHelpTop, help.top));

    const int listWidth = twipsgeometry::rect(MailListView).width;
    MailListView->setHeaderLabels({QStringLiteral("Address"), QStringLiteral("Name")});
    // The address column takes half the list width and the name column width / 2.38: with 7110
    // twips that is 3555 and 2987 twips before conversion to pixels.
    MailListView->header()->resizeSection(0, twips::toPixels(listWidth / 2));
    MailListView->header()->resizeSection(1, twips::toPixels(static_cast<int>(listWidth / 2.38)));
    ListHeaderView::install(MailListView);

    // The list is still empty here, so this shows 0 until Command2_Click sets the real count.
    Text3->setText(QString::number(MailListView->topLevelItemCount()));
    Label7->setText(QString());
    Command2_Click();
}

void FriendForm::Form_QueryUnload()
{
    // Undoes the ListHeaderView::install done in Form_Load.
    ListHeaderView::remove(MailListView);
}

void FriendForm::closeEvent(QCloseEvent* event)
{
    Form_QueryUnload();
    event->accept();
}

void FriendForm::reportStoreError(const QString& text)
{
    m_ctx.desktop.messageBox(this, text, {}, msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
}

void FriendForm::showWithAddress(const QString& address)
{
    Text4->setText(address);
    windowcontrols::showInFront(this);
}

void FriendForm::Command2_Click()
{
    // Cleared first, so that after a failed open or list the list is empty and the count reads 0.
    MailListView->clear();
    AddressBookStore store(m_ctx.state.programDir);
    QString error;
    bool repaired = false;
    QList<AddressEntry> entries;
    if (!store.open(&error, &repaired) || !store.list(entries, &error)) {
        Text3->setText(QStringLiteral("0"));
        reportStoreError(error);
        return;
    }
    // The store was opened and listed, but it reported cutting back a damaged last entry, so the
    // user is told to check the result.
    if (repaired)
        reportStoreError(QStringLiteral("アドレス帳のファイルの最後の1件が途中で切れていました。"
                                        "読み取れた部分を残して修復しましたので、内容を確かめて下さい。"));
    for (const AddressEntry& e : entries) {
        auto* item = new QTreeWidgetItem(MailListView);
        // The store's fields may carry null padding, which is trimmed before display.
        item->setText(0, TrimNull(e.address));
        item->setText(1, TrimNull(e.name));
    }
    Text3->setText(QString::number(MailListView->topLevelItemCount()));
}

bool FriendForm::selectRow(int row)
{
    AddressBookStore store(m_ctx.state.programDir);
    AddressEntry e;
    QString error;
    // Store numbers start at 1, list rows at 0, so the first row is entry 1.
    const records::ReadResult r = store.read(row + 1, e, &error);
    if (r == records::ReadResult::Error) {
        reportStoreError(error);
        return false;
    }
    // A read past the end means the list no longer matches the store; it is rebuilt and nothing is
    // selected.
    if (r == records::ReadResult::EndOfFile) {
        // The store changed under the list (another window deleted entries): show it as it is.
        Command2_Click();
        return false;
    }
    Text2->setText(boxText(e.name));
    Text4->setText(boxText(e.address));
    Label7->setText(kSelected);
    return true;
}

void FriendForm::MailListView_Click(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // The result is not needed here; on success the boxes show the entry and the status line says
    // it is selected.
    selectRow(MailListView->indexOfTopLevelItem(item));
}

void FriendForm::Command1_Click()
{
    // setText bypasses the typed length limit, so the whole clipboard text is kept.
    Text4->setText(m_ctx.desktop.clipboardText());
}

void FriendForm::Command5_Click()
{
    Text2->setText(m_ctx.desktop.clipboardText());
}

void FriendForm::Command38_Click()
{
    if (Text4->text().isEmpty()) {
        m_ctx.desktop.messageBox(this, QStringLiteral("メールアドレスが入力されていません"));
        return;
    }
    if (Text50->text().isEmpty()) {
        m_ctx.desktop.messageBox(this, QStringLiteral("名詞が入力されていません"));
        return;
    }
    Text4->setText(Text50->text() + u'<' + TrimSpaces(Text4->text()) + u'>');
}

void FriendForm::Command3_Click()
{
    AddressBookStore store(m_ctx.state.programDir);
    QString error;
    // A negative append result is a failure; error then holds the store's message.
    if (!store.open(&error) || store.append(Text2->text(), Text4->text(), &error) < 0) {
        reportStoreError(error);
        return;
    }
    Label7->setText(QStringLiteral("　登録が完了しました。"));
    Command2_Click();
}

void FriendForm::Command4_Click()
{
    const QList<QTreeWidgetItem*> selected = MailListView->selectedItems();
    // Both an address in the box and a selected row are needed; the box alone does not choose the
    // entry.
    if (Text4->text().isEmpty() || selected.isEmpty()) {
        m_ctx.desktop.messageBox(this, QStringLiteral("データが選択されていません"));
        return;
    }
    const int row = MailListView->indexOfTopLevelItem(selected.front());
    // The entry is read again so the boxes show what will be deleted; a stale list is rebuilt and
    // the delete stops.
    if (!selectRow(row))
        return;
    // The store number is taken from the row that selectRow just confirmed.
    const qint64 k = row + 1;
    Label7->setText(QStringLiteral(" "));
    const msgbox::Answer answer =
        m_ctx.desktop.messageBox(this, QStringLiteral("選択された（行、青色）データを削除します。よろしいですか"),
                                 QStringLiteral("確認"), msgbox::Buttons::YesNo, msgbox::Icon::Question);
    if (answer == msgbox::Answer::Yes) {
        AddressBookStore store(m_ctx.state.programDir);
        QString error;
        if (!store.remove(k, &error)) {
            reportStoreError(error);
        } else {
            Label7->setText(QStringLiteral("削除が完了しました"));
        }
    }
    // Whatever the answer, the list is rebuilt and the boxes cleared, so no stale entry stays on
    // screen.
    Command2_Click();
    Text2->clear();
    Text4->clear();
    Text50->clear();
}
