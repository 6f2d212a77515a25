#pragma once
// The real desktop: Qt's message boxes, file dialogs and clipboard, the system browser.
#include "Desktop.h"

class QtDesktop : public Desktop {
public:
    // A message box or file dialog runs an event loop inside the handler that shows it: it
    // holds the busy guard, so no window closes until the box is answered.
    msgbox::Answer messageBox(QWidget* parent, const QString& text, const QString& title,
                              msgbox::Buttons buttons, msgbox::Icon icon) override;
    QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                         const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& title, const QString& folder,
                         const QString& filter) override;
    bool printDialog(QWidget* parent, QPrinter& printer, bool selection) override;
    void clearClipboard() override;
    void setClipboardText(const QString& text) override;
    QString clipboardText() override;
    bool openInBrowser(const QUrl& url) override;
    void setTopmost(QWidget* window) override;
};
