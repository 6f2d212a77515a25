#pragma once
// One receive from the POP3 server, without any window: connect, log in, put right what an
// earlier run left unfinished (the receive journal), fetch every waiting message, expand its
// attachments into the attachment folder, append it to the received-mail store, and remove
// from the server, together at the end, what is stored; a session that breaks off is opened
// again to go on after the message that failed.
//
// What the user is to be told goes out through callbacks at its point of the run (the run
// goes on once the callback returns), and the run ends with a report of what it did.
#include "IncomingMessage.h"
#include "MailRecordStore.h"
#include "ReceiveJournal.h"
#include "ReceivedFilesIndex.h"
#include "ReceivedRecord.h"
#include "RecordFile.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class MailService;

// A message for the user, to be shown before the run goes on.
struct ReceiveNotice {
    QString text;
    QString title;        // empty: the program's own name
    bool warning = false; // shown with the exclamation mark
};

struct ReceiveReport {
    // Why the run ended where it did.
    enum class Stop {
        None,           // every waiting message was dealt with
        NoServer,       // no POP3 server is set: nothing was contacted
        NotConnected,   // the server could not be reached
        NoAccount,      // the account file holds no user id or no password
        LoginFailed,    // the server refused the login (`waiting` holds the failure)
        JournalFailed,  // the receive journal could not be written: nothing was fetched
        StoreFull,      // the store holds the most records it may: the rest stays on the server
        StoreFailed,    // a record could not be appended: the rest stays on the server
        ConnectionLost, // a session broke off and could not be opened again
        TooManyFailures, // so many messages in a row could not be received that the run gave up
        ByUser,         // the user asked it to stop: the rest stays on the server
        StoreBusy,      // mail files were being imported into the store: nothing was contacted
    };
    // A message left on the server, and why.
    struct Left {
        int number;
        long size; // as the server lists it; negative when unknown
        QString reason;
    };

    Stop stop = Stop::None;
    int waiting = 0; // messages waiting at the login; negative: the failure of the login
    int stored = 0;  // messages stored by this run
    QList<Left> left;
    // The server removed nothing: the session ended without QUIT, because what was stored
    // could not be made durable first.
    bool keptOnServer = false;
    // The last message stored and its record number.
    std::optional<ReceivedRecord> last;
    qint64 lastNumber = 0;
    // The account this run used: the one given, else the file's (set once the server answered).
    bool accountRead = false;
    QString userId;
    QString password;

    bool newMail() const { return waiting > 0 && stored > 0; }
};

class ReceiveSession {
public:
    struct Settings {
        QString programDir;
        QString pop3Server;
        bool apop = false;
        // The account the user confirmed in this run (saved or not); without one, the account
        // file's is read.
        std::optional<std::pair<QString, QString>> account = std::nullopt;
    };
    struct Hooks {
        // Runs one long network step. Empty: in place. A caller with windows runs it on a
        // worker thread while the windows keep painting; the session waits for it either way.
        std::function<void(const std::function<void()>& step)> runLong;
        // The progress line ("3 / 10 件受信中"); called from inside the long steps too.
        std::function<void(const QString& text)> progress;
        // A message for the user; called between the long steps.
        std::function<void(const ReceiveNotice& notice)> notify;
        // True once the user has asked the run to stop; asked between two messages, from inside
        // the long steps. Empty: the run is not stopped.
        std::function<bool()> stopRequested;
    };

    ReceiveSession(MailService& mail, Settings settings, Hooks hooks = {});

    // Runs the whole receive once.
    ReceiveReport run();

private:
    // What fetching one message and its attachment step left for storing it.
    struct Fetched {
        QString uid;
        long size = -1; // as the server lists it
        IncomingMessage message;
    };
    // Why the fetching came back from its long step.
    enum class Pause { Finished, StoreFull, NoticesBeforeStoring, StoreFailed, Stopped, StoppedByUser };
    enum class Fetch { Got, Passed, Lost };

    bool connect();
    void readAccount();
    bool logIn();
    void receiveAll();
    Pause fetchAndStore();
    Fetch fetch(int number);
    bool reconnect(int failed);
    bool storePending(int number);
    void noteFiles(qint64 n, const ReceivedRecord& record, const IncomingMessage& message);
    void tellBeforeStoring(const Fetched& f);
    void tellLeftOnServer(const QString& stoppedBecause);
    void endSession();

    QString uidOf(int number);
    bool alreadyStored(const QString& uid) const;
    void leaveOnServer(int number, long size, const QString& reason);
    QString componentMessage();
    void setProgress(const QString& text);
    void notify(const QString& text, const QString& title = {}, bool warning = false);
    template <class F> auto longStep(F&& f);

    MailService& m_mail;
    Settings m_settings;
    Hooks m_hooks;
    ReceiveReport m_report;

    std::string m_server, m_user, m_password;
    int m_handle = -1;
    ReceivedMailStore m_store;
    std::optional<ReceiveJournal> m_journal;
    // Which files each stored message brought; written with the store, before QUIT.
    std::optional<ReceivedFilesIndex> m_index;
    bool m_indexChanged = false;
    bool m_keepOnServer = false; // nothing may be removed: the session ends without QUIT
    // The messages of this session to remove from the server, by number, with their ids. They
    // are removed together at the end, after every one of them is in the store; the server
    // removes nothing before QUIT in any case.
    QMap<int, QString> m_toRemove;
    // The messages stored in this run, by number, with their ids: after a reconnect exactly these
    // are removed (the numbers stay, as nothing was removed).
    QMap<int, QString> m_storedHere;
    // Ids of earlier runs' messages matched in this session: each vouches for one message only,
    // so a second message with the same id (a broken server) is received, never removed unstored.
    QSet<QString> m_matched;
    int m_leftCount = 0;      // messages left on the server (the report names the first few)
    int m_failuresInARow = 0; // messages in a row that could not be received
    QString m_attachDir;
    // Whether this run wrote files beside the store, and the flush that puts them on the disk.
    bool m_filesWritten = false;
    std::optional<records::FileSystemFlush> m_attachFlush;
    QString m_progress;
    QString m_storeError;
    QString m_stoppedBecause;
    int m_reconnects = 0;
    int m_next = 1;                  // the message the fetching goes on with
    std::optional<Fetched> m_pending; // fetched; its notices come before it is stored
};
