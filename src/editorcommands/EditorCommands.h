#pragma once
// The toolbar commands of a window's text pane: new, open, save, print, cut, copy, paste, and
// the bold, italic and underline switches. The current editor file, the modified flag and the
// three switches are the program's (AppState), shared by every window that has the toolbar.
// Files are Shift_JIS text with CR LF line ends.
#include "AppContext.h"

#include <QString>
#include <QStringList>

#include <functional>

class QTextEdit;
class QToolBar;

class EditorCommands {
public:
    struct Hooks {
        // The window's caption (New and Save set it).
        std::function<void(const QString&)> setCaption;
        // Puts the message head above the pane's text before saving (the viewer's Save).
        std::function<void()> composeMessageText;
        // The file name the save dialog proposes (empty: "無題.txt").
        std::function<QString()> proposedName;
    };

    EditorCommands(AppContext& ctx, QWidget* window, QTextEdit* pane, Hooks hooks);

    // Runs the command of a toolbar button key; any other key does nothing.
    void run(const QString& key);

    void newFile();
    void openFile();
    void saveFile();
    void print();
    void cut();
    void copy();
    void paste();
    void toggleBold();
    void toggleItalic();
    void toggleUnderline();

    // Writes the pane to the current editor file; false (and nothing changed) on any error.
    bool saveToCurrentFile();

    // Replaces the pane's selection by text (inserts at the caret when nothing is selected);
    // the caret ends after it.
    static void insertAtCaret(QTextEdit* pane, const QString& text);

    // The folder part of a path: up to and including its last "/" (or "\"); the whole path
    // when it has none.
    static QString directoryPart(const QString& path);

    static const QString kNewFileName;  // "新規作成.TXT"
    static const QString kFilter;       // the designed filter: text and settings files
    static const QString kOpenFilter;   // the open dialog's: that, then every file
    static const QString kSaveFilter;   // the save dialog's: text files first

    // Files larger than this are not opened into a pane.
    static constexpr qint64 kMaxOpenBytes = 4 * 1024 * 1024;

    // Fills a toolbar with the buttons of the keys given ("|" for a separator): each button
    // named by its key, with its tooltip and an icon of the desktop's icon theme, running
    // onClick with its key.
    static void fillToolBar(QToolBar* bar, const QStringList& keys, QObject* receiver,
                            const std::function<void(const QString&)>& onClick);

private:
    void message(const QString& text);

    AppContext& m_ctx;
    QWidget* m_window;
    QTextEdit* m_pane;
    Hooks m_hooks;
};
