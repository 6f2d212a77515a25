#pragma once
// Mail files in the mbox format, as mboxrd: each message begins with a "From " line (the
// sender's address and the time in UTC), its lines that begin with "From " after any number
// of '>' get one '>' more, and an empty line follows it. Reading takes one '>' off again.
#include <QByteArray>
#include <QDateTime>

class QIODevice;

namespace mbox {

// The "From " line that opens a message (without its line end): "From addr Www Mmm dd hh:mm:ss yyyy".
// An address that is empty or holds a blank or a control character becomes MAILER-DAEMON.
QByteArray fromLine(const QByteArray& address, const QDateTime& when);

// One message (any line ends) as it goes into the file: the "From " line, the message with
// LF line ends and mboxrd quoting, ending in a line end, and the empty line after it.
QByteArray entry(const QByteArray& address, const QDateTime& when, QByteArrayView message);

// True for a line (without its line end) that mboxrd quotes: ">*From ".
bool isFromLine(QByteArrayView line);

} // namespace mbox

// Reads the messages of an mbox file one by one, without holding more than one at a time. A
// message begins at a "From " line at the start of the file or after an empty line (a "From "
// line elsewhere is text that a writer did not quote, and stays in its message).
class MboxReader {
public:
    // The biggest message kept: one that is bigger is skipped (tooLarge), not held in memory.
    explicit MboxReader(QIODevice& device, qint64 maxMessageBytes);

    struct Message {
        QByteArray bytes;       // the message, unquoted, without its "From " line and the empty line after it
        QByteArray fromLine;    // its "From " line
        qint64 offset = 0;      // where its "From " line starts in the file
        qint64 size = 0;        // the message's size in the file
        bool tooLarge = false;  // bigger than the limit: bytes is empty
    };

    // False when the file does not begin with a "From " line (it is no mbox file).
    bool isMbox();
    // The next message; false at the end of the file or after a read error (see failed()).
    bool next(Message& message);
    bool failed() const { return m_failed; }
    // Bytes read so far, for progress.
    qint64 position() const { return m_position; }

private:
    // The next line with its line end, or a piece of a very long line; false at the end.
    bool readLine(QByteArray& line, bool& lineStart);

    QIODevice& m_device;
    qint64 m_max;
    qint64 m_position = 0;
    bool m_checked = false;
    bool m_isMbox = false;
    bool m_failed = false;
    bool m_atLineStart = true;
    QByteArray m_nextFrom; // the "From " line that opens the next message
    QByteArray m_buffer;   // where lines are read into
    qint64 m_nextOffset = 0;
};
