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

    // Each change is written to the disk at once; false when that failed.
    bool add(const QString& uidl);
    bool clear();

private:
    QString m_programDir;
    QSet<QString> m_ids;
};
