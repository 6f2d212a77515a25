#pragma once
// The desktop services the windows use: message boxes, file dialogs, the clipboard, opening a
// page in the user's browser, keeping a window above the others. Windows reach them only
// through this interface, so tests can answer dialogs without a person at the screen.
#include <QString>
#include <QStringList>
#include <QUrl>

class QPrinter;
class QWidget;

namespace msgbox {
// KeepDiscardBack: the question about text the user wrote and has not sent: keep it as a draft
// (Keep), throw it away (Discard), or go back to the window as it was (Cancel).
enum class Buttons { Ok, OkCancel, YesNo, KeepDiscardBack };
enum class Icon { None, Question, Exclamation, Information, Critical };
enum class Answer { Ok, Cancel, Yes, No, Keep, Discard };
} // namespace msgbox

class Desktop {
public:
    virtual ~Desktop() = default;

    // The title shown on message boxes that have none of their own.
    static QString applicationTitle() { return QStringLiteral("個性メール"); }

    // An empty title means the application's title.
    virtual msgbox::Answer messageBox(QWidget* parent, const QString& text, const QString& title = {},
                                      msgbox::Buttons buttons = msgbox::Buttons::Ok,
                                      msgbox::Icon icon = msgbox::Icon::None) = 0;

    // An empty result means the user cancelled.
    virtual QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                                 const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& title, const QString& folder,
                                 const QString& filter) = 0;
    // A folder chosen (or made) by the user; empty when the user cancelled.
    virtual QString folderName(QWidget* parent, const QString& title, const QString& folder) = 0;

    // The print dialog for printer; false when the user cancelled. With selection the dialog
    // offers the marked text and starts with it chosen.
    virtual bool printDialog(QWidget* parent, QPrinter& printer, bool selection) = 0;

    virtual void clearClipboard() = 0;
    virtual void setClipboardText(const QString& text) = 0;
    virtual QString clipboardText() = 0;

    // Opens the address in the desktop's default browser; false when nothing could open it.
    virtual bool openInBrowser(const QUrl& url) = 0;

    // Keeps the window above all others while it is shown.
    virtual void setTopmost(QWidget* window) = 0;
};
