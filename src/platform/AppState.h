#pragma once
// The values the whole program shares for one run. One object, owned by the application and
// handed to every window; nothing of it is saved except through the settings files.
//
// Values several windows show or act on are changed through setters that announce the change,
// so a window learns of it by a signal instead of reading or writing another window's controls.
#include "AccountFile.h"
#include "AutoCheckFile.h"
#include "MailRecord.h"

#include <QObject>
#include <QString>

#include <atomic>

// What the list of the compose window currently holds (its drafts commands and its address
// pane share the one list), and the viewer's list once it shows received mail.
enum class ListMode : qint16 {
    AddressBook = 0,
    ReceivedMail = 1,
    Drafts = 10,
};

// The state of the main window's "説明表示" switch as the help boxes read it when a window
// loads: ticked, clear, or neither (a greyed box, or no main window) which leaves a box where
// it was designed.
enum class HelpSwitch { Off = 0, On = 1, Undecided = 2 };

class AppState : public QObject {
    Q_OBJECT
public:
    QString programDir;   // where the stores, settings and assets are (see paths::programFolder)

    // From the server file, or as last confirmed in the server dialog.
    QString smtpServer;
    QString pop3Server;
    QString mailAddress;
    qint16 apop = 0;

    // From the account file, or as last confirmed in the account dialog.
    QString userId;
    QString password;
    // The account dialog was confirmed in this run: userId and password are what the user
    // typed there, used for the rest of the run whether or not they were saved.
    bool accountConfirmed = false;
    // The account a receive or a send uses, into userId and password: what the user confirmed
    // in the account dialog during this run (saved or not), else what the account file holds.
    void useAccountForRun()
    {
        if (accountConfirmed)
            return;
        userId = accountfile::read(programDir, QStringLiteral("NAME"));
        password = accountfile::read(programDir, QStringLiteral("NAME2"));
    }

    // The desktop asked the program to end (log-out, shutdown): what the user wrote and has
    // not sent is kept as a draft without asking, as nobody is there to answer.
    bool sessionEnding = false;

    qint16 currentRecordNumber = 0;
    ListMode listMode = ListMode::AddressBook;
    qint16 panelToggleCount = 0;
    // Parity of the presses of the attachment name list's "リスト" button (odd: true).
    bool attachListToggleOdd = false;
    MailRecord currentMailRecord;

    // Editor state shared by the rich-text panes.
    QString editorFile;
    bool editorModified = false;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    // Mouse-over descriptions in every window ("説明表示").
    HelpSwitch helpSwitch() const { return m_helpSwitch; }
    void setHelpSwitch(HelpSwitch value)
    {
        if (value == m_helpSwitch)
            return;
        m_helpSwitch = value;
        emit helpSwitchChanged(value);
    }

    // Open the viewer after a receive that brought new mail.
    bool autoOpenViewer() const { return m_autoOpenViewer; }
    void setAutoOpenViewer(bool on) { m_autoOpenViewer = on; }

    // The automatic mail check, as the settings window last set it (read from its file at
    // start-up); the main window's timer follows it.
    AutoCheckSetting autoCheck() const { return m_autoCheck; }
    void setAutoCheck(const AutoCheckSetting& setting)
    {
        if (setting == m_autoCheck)
            return;
        m_autoCheck = setting;
        emit autoCheckChanged(setting);
    }

    // The count of stored messages as shown on the main window; the viewer's count field sets it
    // as text, exactly as it shows it.
    QString storeCountText() const { return m_storeCountText; }
    void setStoreCountText(const QString& text)
    {
        if (text == m_storeCountText)
            return;
        m_storeCountText = text;
        emit storeCountTextChanged(text);
    }

    // A line about the work in progress (a receive's "3 / 10 件受信中"), for the main window's
    // description line.
    void reportProgress(const QString& text) { emit progressReported(text); }

    // The outcome of a receive: the new-mail status text and the number shown as the new-mail
    // count (the messages stored; 0 when the login failed).
    void reportReceived(const QString& status, int count) { emit receiveReported(status, count); }

    // A long piece of work the user may stop (a receive): it begins and ends with these, and the
    // main window offers its "中止" meanwhile. A press asks the work to stop at its next safe
    // point; the work reads the request from its worker thread.
    void beginStoppableWork()
    {
        m_stopAsked = false;
        emit stoppableWork(true);
    }
    void endStoppableWork() { emit stoppableWork(false); }
    void askToStop() { m_stopAsked = true; }
    bool stopAsked() const { return m_stopAsked; }

signals:
    void stoppableWork(bool running);
    void helpSwitchChanged(HelpSwitch value);
    void storeCountTextChanged(const QString& text);
    void progressReported(const QString& text);
    void receiveReported(const QString& status, int count);
    void autoCheckChanged(const AutoCheckSetting& setting);

private:
    HelpSwitch m_helpSwitch = HelpSwitch::Undecided;
    bool m_autoOpenViewer = false;
    AutoCheckSetting m_autoCheck;
    QString m_storeCountText;
    std::atomic<bool> m_stopAsked{false};
};
