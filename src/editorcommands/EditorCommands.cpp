#include "EditorCommands.h"

#include "LineEnds.h"
#include "SafeFile.h"
#include "ShiftJis.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPrinter>
#include <QStandardPaths>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>

const QString EditorCommands::kNewFileName = QStringLiteral("新規作成.TXT");
const QString EditorCommands::kFilter = QStringLiteral("txtファイル(*.txt *.ini)");
// Text files first; the designed filter (text and settings files) and every file after.
const QString EditorCommands::kSaveFilter =
    QStringLiteral("テキストファイル (*.txt);;txtファイル(*.txt *.ini);;すべてのファイル (*)");
const QString EditorCommands::kOpenFilter = EditorCommands::kFilter + QStringLiteral(";;すべてのファイル (*)");

EditorCommands::EditorCommands(AppContext& ctx, QWidget* window, QTextEdit* pane, Hooks hooks)
    : m_ctx(ctx)
    , m_window(window)
    , m_pane(pane)
    , m_hooks(std::move(hooks))
{
}

void EditorCommands::run(const QString& key)
{
    if (key == QLatin1String("New"))
        newFile();
    else if (key == QLatin1String("Open"))
        openFile();
    else if (key == QLatin1String("Save") || key == QLatin1String("SaveAs")) {
        if (m_hooks.composeMessageText)
            m_hooks.composeMessageText();
        saveFile();
    } else if (key == QLatin1String("Print"))
        print();
    else if (key == QLatin1String("Cut"))
        cut();
    else if (key == QLatin1String("Copy"))
        copy();
    else if (key == QLatin1String("Paste"))
        paste();
    else if (key == QLatin1String("Bold"))
        toggleBold();
    else if (key == QLatin1String("Italic"))
        toggleItalic();
    else if (key == QLatin1String("Underline"))
        toggleUnderline();
}

void EditorCommands::message(const QString& text)
{
    m_ctx.desktop.messageBox(m_window, text, {}, msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
}

QString EditorCommands::directoryPart(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut < 0 ? path : path.left(cut + 1);
}

bool EditorCommands::saveToCurrentFile()
{
    const QString file = m_ctx.state.editorFile;
    if (file.isEmpty())
        return false;
    if (!safefile::replace(file, sjis::fromUnicode(lineends::toStored(m_pane->toPlainText()))))
        return false;
    m_ctx.state.editorModified = false;
    return true;
}

void EditorCommands::newFile()
{
    AppState& s = m_ctx.state;
    if (s.editorFile.contains(kNewFileName))
        return;
    const QString file = directoryPart(s.editorFile) + kNewFileName;
    // A file of that name may hold the user's text from an earlier time: it is emptied only
    // when the user says so, before anything else changes.
    const QFileInfo existing(file);
    const bool replace = existing.exists() || existing.isSymLink();
    if (replace
        && m_ctx.desktop.messageBox(m_window,
                                    QStringLiteral("「%1」は既にあります。このファイルの内容を消して、新しく書き始めますか？\n"
                                                   "「いいえ」を選ぶと、ファイルも画面もそのままにします。")
                                        .arg(existing.absoluteFilePath()),
                                    QStringLiteral("確認"), msgbox::Buttons::YesNo, msgbox::Icon::Question)
               != msgbox::Answer::Yes)
        return;
    // The pane's changes go to the current file first; when that file cannot take them, the
    // pane is kept as it is rather than emptied.
    if (s.editorModified && !s.editorFile.isEmpty() && !saveToCurrentFile()) {
        message(QStringLiteral("「%1」に保存できないため、新規作成を中止しました。").arg(s.editorFile));
        return;
    }
    // The new file is made before anything changes: where it cannot be, the pane and the
    // current file stay as they were. A new name is created exclusively, so that a file that
    // appeared meanwhile is never emptied; a confirmed one is replaced as a whole (a link in its
    // place is replaced, not written through).
    QString error;
    if (replace) {
        if (!safefile::replace(file, QByteArray()))
            error = QStringLiteral("書き込めません");
    } else {
        QFile created(file);
        if (created.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            created.close();
        else
            error = created.errorString();
    }
    if (!error.isEmpty()) {
        message(QStringLiteral("「%1」を作れませんでした（%2）。フォルダに書き込めるか確かめて下さい。")
                    .arg(QFileInfo(file).absoluteFilePath(), error));
        return;
    }
    m_pane->clear();
    s.editorFile = file;
    saveToCurrentFile();
    s.editorModified = false;
    if (m_hooks.setCaption)
        m_hooks.setCaption(kNewFileName + QStringLiteral("      ") + s.editorFile);
}

void EditorCommands::openFile()
{
    const QString file = m_ctx.desktop.openFileName(m_window, QString(), QString(), kOpenFilter);
    if (file.isEmpty())
        return;
    QFile f(file);
    if (QFileInfo(file).size() > kMaxOpenBytes) {
        message(QStringLiteral("「%1」は大きすぎるため開けません。開けるのは %2MB までのテキストファイルです。")
                    .arg(QFileInfo(file).fileName())
                    .arg(kMaxOpenBytes / (1024 * 1024)));
        return;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        message(QStringLiteral("「%1」を開けませんでした（%2）。").arg(QFileInfo(file).fileName(), f.errorString()));
        return;
    }
    const QByteArray bytes = f.readAll();
    // UTF-8 (as nearly every text file on this desktop) and Shift_JIS alike.
    QString decoded;
    if (bytes.contains('\0') || !sjis::decodeTextFile(bytes, decoded)) {
        message(QStringLiteral("「%1」はテキストファイル（UTF-8 または Shift_JIS）ではないため開けません。")
                    .arg(QFileInfo(file).fileName()));
        return;
    }
    // Every line (ended by CR LF, CR or LF) followed by a line end, the last one too.
    QString text = lineends::toDisplay(decoded);
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        text += u'\n';
    m_pane->setPlainText(text);
}

void EditorCommands::saveFile()
{
    // The dialog proposes a name (the message's subject when the window has one) in the
    // user's documents folder. The window keeps its caption.
    QString proposed = m_hooks.proposedName ? m_hooks.proposedName() : QString();
    if (proposed.isEmpty())
        proposed = QStringLiteral("無題.txt");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString file = m_ctx.desktop.saveFileName(m_window, QString(), QDir(folder).filePath(proposed), kSaveFilter);
    if (file.isEmpty())
        return;
    const QString text = lineends::toStored(m_pane->toPlainText()) + QStringLiteral("\r\n");
    // The file is Shift_JIS: characters it cannot hold would become "〓". The user hears which,
    // and decides.
    const QString lost = sjis::unrepresentable(text);
    if (!lost.isEmpty()) {
        const QString shown = lost.size() > 20 ? lost.left(20) + QStringLiteral("…") : lost;
        if (m_ctx.desktop.messageBox(m_window,
                                     QStringLiteral("次の文字は Shift_JIS のファイルに保存できないため、「〓」に置き換えて"
                                                    "保存されます。\n%1\n\nこのまま保存しますか？")
                                         .arg(shown),
                                     QStringLiteral("確認"), msgbox::Buttons::YesNo, msgbox::Icon::Question)
            != msgbox::Answer::Yes)
            return;
    }
    if (!safefile::replace(file, sjis::fromUnicode(text)))
        message(QStringLiteral("「%1」に保存できませんでした。フォルダに書き込めるか確かめて下さい。").arg(file));
}

void EditorCommands::print()
{
    const QTextCursor cursor = m_pane->textCursor();
    const bool selection = cursor.hasSelection();
    const QString text = lineends::toDisplay(selection ? cursor.selectedText() : m_pane->toPlainText());
    QPrinter printer;
    // The document's name (a file printed to is named after it): the shown message's subject.
    const QString proposed = m_hooks.proposedName ? m_hooks.proposedName() : QString();
    if (!proposed.isEmpty())
        printer.setDocName(QFileInfo(proposed).completeBaseName());
    if (!m_ctx.desktop.printDialog(m_window, printer, selection))
        return;
    // Neither a file to print into nor a printer of the system to print on: with no printer
    // installed, Qt's printer is left without a name (and printing would go nowhere).
    if (printer.outputFileName().isEmpty() && (printer.printerName().isEmpty() || !printer.isValid())) {
        message(QStringLiteral("印刷できるプリンターがありません。プリンターを設定するか、印刷画面で PDF ファイルへの"
                               "印刷を選んで下さい。"));
        return;
    }
    const int copies = std::max(1, printer.copyCount());
    printer.setCopyCount(1);
    QTextDocument doc;
    QFont font = m_pane->font();
    doc.setDefaultFont(font);
    doc.setPlainText(text);
    // Each copy is a print job of its own.
    for (int i = 0; i < copies; ++i) {
        doc.print(&printer);
        if (printer.printerState() == QPrinter::Error) {
            message(QStringLiteral("印刷できませんでした。プリンターの状態を確かめて下さい。"));
            return;
        }
    }
}

void EditorCommands::cut()
{
    QTextCursor cursor = m_pane->textCursor();
    m_ctx.desktop.clearClipboard();
    m_ctx.desktop.setClipboardText(lineends::toDisplay(cursor.selectedText()));
    cursor.removeSelectedText();
    m_pane->setTextCursor(cursor);
    m_pane->setFocus();
}

void EditorCommands::copy()
{
    QTextCursor cursor = m_pane->textCursor();
    const int p = cursor.hasSelection() ? cursor.selectionEnd() : 0;
    m_ctx.desktop.clearClipboard();
    m_ctx.desktop.setClipboardText(lineends::toDisplay(cursor.selectedText()));
    cursor.setPosition(p);
    m_pane->setTextCursor(cursor);
    m_pane->setFocus();
}

void EditorCommands::insertAtCaret(QTextEdit* pane, const QString& text)
{
    QTextCursor cursor = pane->textCursor();
    cursor.insertText(text);
    pane->setTextCursor(cursor);
}

void EditorCommands::paste()
{
    m_pane->setFocus();
    insertAtCaret(m_pane, TrimSpaces(lineends::toDisplay(m_ctx.desktop.clipboardText())));
    m_pane->setFocus();
}

namespace {

// Switches one attribute of the whole pane's font by the program-wide switch.
void toggle(QTextEdit* pane, bool& on, void (QFont::*set)(bool))
{
    QFont f = pane->font();
    (f.*set)(!on);
    pane->setFont(f);
    on = !on;
}

} // namespace

void EditorCommands::toggleBold()
{
    toggle(m_pane, m_ctx.state.bold, &QFont::setBold);
}

void EditorCommands::toggleItalic()
{
    toggle(m_pane, m_ctx.state.italic, &QFont::setItalic);
}

void EditorCommands::toggleUnderline()
{
    toggle(m_pane, m_ctx.state.underline, &QFont::setUnderline);
}

void EditorCommands::fillToolBar(QToolBar* bar, const QStringList& keys, QObject* receiver,
                                 const std::function<void(const QString&)>& onClick)
{
    struct Button {
        const char* key;
        const char* tip;
        const char* icon;                 // freedesktop icon name
        QStyle::StandardPixmap fallback;  // Qt's own icon when the theme has none
    };
    static const Button buttons[] = {
        {"New", "新規作成", "document-new", QStyle::SP_FileIcon},
        {"Open", "開く", "document-open", QStyle::SP_DialogOpenButton},
        {"Save", "名前を付けて保存", "document-save-as", QStyle::SP_DialogSaveButton},
        {"Print", "印刷", "document-print", QStyle::SP_FileDialogDetailedView},
        {"Cut", "切り取り", "edit-cut", QStyle::SP_CustomBase},
        {"Copy", "ｺﾋﾟｰ", "edit-copy", QStyle::SP_CustomBase},
        {"Paste", "貼り付け", "edit-paste", QStyle::SP_CustomBase},
        {"Bold", "太字", "format-text-bold", QStyle::SP_CustomBase},
        {"Italic", "斜体", "format-text-italic", QStyle::SP_CustomBase},
        {"Underline", "下線", "format-text-underline", QStyle::SP_CustomBase},
    };
    bar->setIconSize(QSize(16, 16));
    for (const QString& key : keys) {
        if (key == QLatin1String("|")) {
            bar->addSeparator();
            continue;
        }
        const Button* b = nullptr;
        for (const Button& candidate : buttons)
            if (key == QLatin1String(candidate.key))
                b = &candidate;
        if (!b)
            continue;
        const QString name = QString::fromLatin1(b->icon);
        // The theme of the desktop first; then the Adwaita theme's own symbolic pictures, which
        // Qt finds under their file names only; then Qt's icons.
        QIcon icon = QIcon::fromTheme(name);
        if (icon.isNull()) {
            for (const char* size : {"16x16", "24x24", "32x32", "48x48"}) {
                const QString file = QStringLiteral("/usr/share/icons/Adwaita/%1/actions/%2-symbolic.symbolic.png")
                                         .arg(QLatin1String(size), name);
                if (QFileInfo::exists(file))
                    icon.addFile(file);
            }
        }
        if (icon.isNull() && b->fallback != QStyle::SP_CustomBase)
            icon = QApplication::style()->standardIcon(b->fallback);
        QAction* a = bar->addAction(icon, icon.isNull() ? QString::fromUtf8(b->tip) : QString());
        a->setObjectName(key);
        a->setToolTip(QString::fromUtf8(b->tip));
        QObject::connect(a, &QAction::triggered, receiver, [onClick, key] { onClick(key); });
    }
}
