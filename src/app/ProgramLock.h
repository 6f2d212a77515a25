#pragma once
// One program folder, one running program. Two copies writing the same stores would lose mail
// (a delete in one rewrites the store under the other's appends), so the first start holds a
// lock in the data folder for its whole life, and a later start on the same folder asks the
// running one to come forward and ends without touching any file.
#include <QPointer>
#include <QString>

class Desktop;
class QLocalServer;
class QWidget;

class ProgramLock {
public:
    explicit ProgramLock(const QString& programDir);
    ~ProgramLock();
    ProgramLock(const ProgramLock&) = delete;
    ProgramLock& operator=(const ProgramLock&) = delete;

    // True when this start may go on. False when another copy runs on the folder: it was asked
    // to show its main window, or, when it could not be reached, the user is told so here.
    bool acquire(Desktop& desktop);

    // The window a later start brings forward.
    void setMainWindow(QWidget* window) { m_window = window; }

    // Where the lock and the running copy's address live (for the user and for tests).
    QString lockPath() const { return m_lockPath; }
    QString serverName() const { return m_serverName; }

private:
    bool askRunningCopy();
    void listen();
    void bringForward();

    QString m_programDir;
    QString m_lockPath;
    QString m_serverName;
    int m_fd = -1;
    QLocalServer* m_server = nullptr;
    QPointer<QWidget> m_window;
};
