#pragma once
// The unique ids of messages that were stored but whose removal from the server has not been
// confirmed yet. POP3 removes messages only when a session ends cleanly; after a session was
// cut, the next receive removes these messages from the server without storing them twice.
#include <QSet>
#include <QString>

class PendingUidls {
public:
    explicit PendingUidls(const QString& programDir);

    QString path() const;
    bool contains(const QString& uidl) const { return m_ids.contains(uidl); }
    bool isEmpty() const { return m_ids.isEmpty(); }

    // Each id is written to the file at once (it survives the program ending); sync() puts the
    // file on the disk, and is called before the server is told to remove anything.
    bool add(const QString& uidl);
    bool sync() const;
    bool clear();

private:
    QString m_programDir;
    QSet<QString> m_ids;
};
