#pragma once
// The real desktop: Qt's message boxes, file dialogs and clipboard, the system browser.
#include "Desktop.h"

class QtDesktop : public Desktop {
public:
    // A message box or file dialog runs an event loop inside the handler that shows it: it
    // holds the busy guard, so no window closes until the box is answered.

    // The program makes its own files for the user alone; the programs it starts (the browser)
    // get back the file-creation mask the user started it with.
    void setUserFileMask(unsigned mask) { m_userMask = int(mask); }

    msgbox::Answer messageBox(QWidget* parent, const QString& text, const QString& title,
                              msgbox::Buttons buttons, msgbox::Icon icon) override;
    QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                         const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& title, const QString& folder,
                         const QString& filter) override;
    QString folderName(QWidget* parent, const QString& title, const QString& folder) override;
    bool printDialog(QWidget* parent, QPrinter& printer, bool selection) override;
    void clearClipboard() override;
    void setClipboardText(const QString& text) override;
    QString clipboardText() override;
    // False, with nothing started, when the desktop has no browser to open the page with.
    bool openInBrowser(const QUrl& url) override;
    static bool browserInstalled();
    void setTopmost(QWidget* window) override;

private:
    int m_userMask = -1;
};
