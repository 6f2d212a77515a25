#pragma once
// The words of the notification that tells of new mail: how many messages came, and who sent
// the first one and about what. Sender and subject come from the mail itself: they are made
// into one short line each, whatever control characters or length the message gave them.
#include <QString>

struct NewMailNotice {
    QString summary;
    QString body;

    static NewMailNotice make(int count, const QString& firstSender, const QString& firstSubject);
    // A text from a message as one line of at most `limit` characters: line breaks, tabs and
    // other control characters become spaces, invisible format characters go, runs of blanks become one, and a longer text is
    // cut with "…".
    static QString oneLine(const QString& text, int limit);
};
