/*
 * Checks bytes as a Standard MIDI File by reading the big-endian header fields, then walking the
 * chunks one by one and counting track chunks until the announced number is reached. Each declared
 * length must fit in the bytes that remain, so a cut file returns false; header is written only
 * when the check succeeds.
 */
#include "MidiFile.h"

namespace midifile {
namespace {

quint32 be32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

int be16(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (u[0] << 8) | u[1];
}

} // namespace

bool check(const QByteArray& bytes, Header* header)
{
    const qint64 size = bytes.size();
    const char* data = bytes.constData();
    if (size < 14 || !bytes.startsWith("MThd"))
        return false;
    const quint32 headerLength = be32(data + 4);
    // size is at least 14 here, so size - 8 cannot go negative; the header body must fit in the
    // file.
    if (headerLength < 6 || headerLength > quint32(size - 8))
        return false;
    Header h;
    h.format = be16(data + 8);
    const int announced = be16(data + 10);
    h.division = be16(data + 12);
    if (h.format > 2 || announced < 1 || h.division == 0)
        return false;

    // Chunks of other kinds may sit between the tracks; they are stepped over.
    qint64 pos = 8 + qint64(headerLength);
    while (h.tracks < announced) {
        if (size - pos < 8)
            return false;
        const quint32 length = be32(data + pos + 4);
        // The loop guard keeps size - pos - 8 at zero or more, and the wide compare keeps a huge
        // declared length from wrapping.
        if (length > quint64(size - pos - 8))
            return false;
        if (bytes.mid(pos, 4) == "MTrk")
            ++h.tracks;
        pos += 8 + qint64(length);
    }
    if (header)
        *header = h;
    return true;
}

} // namespace midifile
