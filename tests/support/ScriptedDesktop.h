#pragma once
// A desktop for tests: message boxes and file dialogs are answered from a script and recorded,
// the clipboard is kept in memory, pages asked to open are only written down.
#include "Desktop.h"
#include "MailService.h"

#include <QList>
#include <QPrinter>
#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>
#include <vector>

struct RecordedBox {
    QString text;
    QString title;   // as shown: the application's title when none was given
    msgbox::Buttons buttons;
    msgbox::Icon icon;
};

class ScriptedDesktop : public Desktop {
public:
    std::vector<RecordedBox> boxes;
    std::deque<msgbox::Answer> answers;   // taken in order; Ok / Yes / Keep when empty
    std::deque<QString> fileNames;        // taken in order; empty (cancel) when none left
    std::vector<QUrl> openedPages;
    bool browserWorks = true;
    QList<QPointer<QWidget>> topmost;
    QString clipboard;
    int clipboardClears = 0;
    // The print dialog: accepted unless told otherwise; an accepted dialog prints into the PDF
    // file named here (none: the printer stays as the dialog got it), with this many copies.
    bool printAccepted = true;
    QString printToPdf;
    int printCopies = 1;
    std::vector<bool> printSelections;  // the selection option of each dialog shown
    // Runs while a box is "open" (after it is recorded, before it is answered), as a person or
    // the desktop might act meanwhile.
    std::function<void(const RecordedBox&)> whileOpen;

    msgbox::Answer messageBox(QWidget*, const QString& text, const QString& title, msgbox::Buttons buttons,
                              msgbox::Icon icon) override
    {
        boxes.push_back({text, title.isEmpty() ? applicationTitle() : title, buttons, icon});
        if (whileOpen) {
            const RecordedBox shown = boxes.back();
            whileOpen(shown);
        }
        if (!answers.empty()) {
            const msgbox::Answer a = answers.front();
            answers.pop_front();
            return a;
        }
        switch (buttons) {
        case msgbox::Buttons::YesNo: return msgbox::Answer::Yes;
        case msgbox::Buttons::KeepDiscardBack: return msgbox::Answer::Keep;
        default: return msgbox::Answer::Ok;
        }
    }
    // What the last file dialog was opened with: its folder (or proposed file) and filter.
    QString dialogFolder;
    QString dialogFilter;
    QString openFileName(QWidget*, const QString&, const QString& folder, const QString& filter) override
    {
        dialogFolder = folder;
        dialogFilter = filter;
        return nextFile();
    }
    QString saveFileName(QWidget*, const QString&, const QString& folder, const QString& filter) override
    {
        dialogFolder = folder;
        dialogFilter = filter;
        return nextFile();
    }
    QString folderName(QWidget*, const QString&, const QString& folder) override
    {
        dialogFolder = folder;
        return nextFile();
    }
    bool printDialog(QWidget*, QPrinter& printer, bool selection) override
    {
        printSelections.push_back(selection);
        if (!printAccepted)
            return false;
        if (!printToPdf.isEmpty()) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printToPdf);
        }
        printer.setCopyCount(printCopies);
        return true;
    }
    void clearClipboard() override
    {
        clipboard.clear();
        ++clipboardClears;
    }
    void setClipboardText(const QString& text) override { clipboard = text; }
    QString clipboardText() override { return clipboard; }
    bool openInBrowser(const QUrl& url) override
    {
        openedPages.push_back(url);
        return browserWorks;
    }
    void setTopmost(QWidget* window) override
    {
        topmost.append(window);
        window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        window->show();
    }

private:
    QString nextFile()
    {
        if (fileNames.empty())
            return {};
        QString f = fileNames.front();
        fileNames.pop_front();
        return f;
    }
};

// The real mail component, with the start and end calls written down in order (the
// component itself is started once per test process, as the program does).
class RecordingMailService : public ComponentMailService {
public:
    std::vector<std::string> calls;
    int initialize() override
    {
        calls.push_back("MailInitializeWinSock");
        return ComponentMailService::initialize();
    }
    int setOption(int option, int value) override
    {
        calls.push_back("MailSetOption(" + std::to_string(option) + "," + std::to_string(value) + ")");
        return ComponentMailService::setOption(option, value);
    }
    int end() override
    {
        calls.push_back("MailEndWinSock");
        return ComponentMailService::end();
    }
};
