#include "Mbox.h"

#include <QIODevice>
#include <QLocale>
#include <QTimeZone>

namespace {

// A line is read in pieces of at most this size: a message that is one long line is never
// held twice in memory, and a "From " line is always within the first piece.
constexpr qint64 kPiece = 64 * 1024;

bool isEmptyLine(QByteArrayView line)
{
    return line == "\n" || line == "\r\n";
}

// The line without its line end.
QByteArrayView withoutEnd(QByteArrayView line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

namespace mbox {

QByteArray fromLine(const QByteArray& address, const QDateTime& when)
{
    QByteArray who = address;
    bool plain = !who.isEmpty();
    for (char c : who)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            plain = false;
    if (!plain)
        who = "MAILER-DAEMON";
    // The time as asctime() writes it, in UTC, in English whatever the user's language.
    const QDateTime utc = (when.isValid() ? when : QDateTime::fromSecsSinceEpoch(0, Qt::UTC)).toUTC();
    const QLocale c = QLocale::c();
    const QByteArray time = c.toString(utc, QStringLiteral("ddd MMM ")).toLatin1()
        + QByteArray::number(utc.date().day()).rightJustified(2, ' ') + ' '
        + c.toString(utc, QStringLiteral("HH:mm:ss yyyy")).toLatin1();
    return "From " + who + ' ' + time;
}

bool isFromLine(QByteArrayView line)
{
    qsizetype i = 0;
    while (i < line.size() && line[i] == '>')
        ++i;
    return line.sliced(i).startsWith("From ");
}

QByteArray entry(const QByteArray& address, const QDateTime& when, QByteArrayView message)
{
    QByteArray out;
    out.reserve(message.size() + message.size() / 40 + 100);
    out += fromLine(address, when);
    out += '\n';
    qsizetype start = 0;
    while (start < message.size()) {
        qsizetype end = message.indexOf('\n', start);
        const qsizetype next = end < 0 ? message.size() : end + 1;
        QByteArrayView line = withoutEnd(message.sliced(start, next - start));
        if (isFromLine(line))
            out += '>';
        out += line;
        out += '\n';
        start = next;
    }
    out += '\n';
    return out;
}

} // namespace mbox

MboxReader::MboxReader(QIODevice& device, qint64 maxMessageBytes)
    : m_device(device)
    , m_max(maxMessageBytes)
{
}

bool MboxReader::readLine(QByteArray& line, bool& lineStart)
{
    lineStart = m_atLineStart;
    // Read into a buffer kept from line to line: QIODevice::readLine(maxSize) would allocate
    // the whole piece afresh for every line.
    if (m_buffer.size() != kPiece + 1)
        m_buffer.resize(kPiece + 1);
    const qint64 got = m_device.readLine(m_buffer.data(), kPiece + 1);
    line = got > 0 ? QByteArray(m_buffer.constData(), got) : QByteArray();
    if (line.isEmpty()) {
        if (m_device.atEnd())
            return false;
        // readLine gives nothing both at the end and on an error: a device that is not at its
        // end could not be read.
        m_failed = true;
        return false;
    }
    m_position += line.size();
    m_atLineStart = line.endsWith('\n');
    return true;
}

bool MboxReader::isMbox()
{
    if (m_checked)
        return m_isMbox;
    m_checked = true;
    QByteArray line;
    bool lineStart = true;
    // Empty lines before the first message are tolerated.
    while (readLine(line, lineStart) && isEmptyLine(line)) {
    }
    m_isMbox = !m_failed && line.startsWith("From ");
    if (m_isMbox) {
        m_nextOffset = m_position - line.size();
        m_nextFrom = withoutEnd(line).toByteArray();
        // A "From " line longer than one piece: the rest of it is not part of the message.
        bool start = true;
        while (!m_atLineStart && readLine(line, start)) {
        }
    }
    return m_isMbox;
}

bool MboxReader::next(Message& message)
{
    if (!isMbox() || m_nextFrom.isEmpty())
        return false;
    message = Message();
    message.fromLine = std::exchange(m_nextFrom, QByteArray());
    message.offset = m_nextOffset;
    QByteArray line;
    bool lineStart = true;
    bool afterEmpty = false; // the last whole line was empty
    qint64 emptyBytes = 0;   // its size, held back: the empty line before a "From " line is no part of the message
    while (readLine(line, lineStart)) {
        if (lineStart && afterEmpty && line.startsWith("From ")) {
            m_nextOffset = m_position - line.size();
            m_nextFrom = withoutEnd(line).toByteArray();
            bool start = true;
            QByteArray rest;
            while (!m_atLineStart && readLine(rest, start)) {
            }
            break;
        }
        if (afterEmpty && !message.tooLarge)
            message.bytes += emptyBytes == 2 ? QByteArrayView("\r\n") : QByteArrayView("\n");
        message.size += emptyBytes;
        afterEmpty = lineStart && isEmptyLine(line);
        if (afterEmpty) {
            emptyBytes = line.size();
            continue;
        }
        emptyBytes = 0;
        QByteArrayView piece = line;
        // mboxrd: a quoted "From " line loses one '>'.
        if (lineStart && line.startsWith('>') && mbox::isFromLine(withoutEnd(line)))
            piece = piece.sliced(1);
        message.size += line.size();
        if (message.tooLarge)
            continue;
        if (message.bytes.size() + piece.size() > m_max) {
            message.tooLarge = true;
            message.bytes = QByteArray();
            continue;
        }
        message.bytes += piece;
    }
    return true;
}
