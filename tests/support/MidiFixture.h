#pragma once
// Small Standard MIDI Files made on the spot: one piano note held for a given time, so that
// the end of a tune and its repetition can be watched within a test.
#include <QByteArray>

namespace midifixture {

inline QByteArray varLen(quint32 v)
{
    QByteArray out(1, char(v & 0x7F));
    while (v >>= 7)
        out.prepend(char((v & 0x7F) | 0x80));
    return out;
}

// A format-0 file at 120 beats a minute (480 ticks a beat, so 1 ms is 0.96 ticks) sounding
// middle C for `ms` milliseconds; with `sound` false the same length passes in silence.
inline QByteArray tune(int ms, bool sound = true)
{
    const quint32 ticks = quint32(ms * 0.96);
    QByteArray track;
    track += QByteArray("\x00\xFF\x51\x03\x07\xA1\x20", 7); // 500000 us a beat
    track += QByteArray("\x00\xC0\x00", 3);
    track += varLen(0) + QByteArray(sound ? "\x90\x3C\x64" : "\x90\x3C\x00", 3);
    track += varLen(ticks) + QByteArray("\x80\x3C\x00", 3);
    track += QByteArray("\x00\xFF\x2F\x00", 4);
    QByteArray file("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0", 14);
    file += "MTrk";
    const quint32 n = quint32(track.size());
    file += char(n >> 24);
    file += char(n >> 16);
    file += char(n >> 8);
    file += char(n);
    return file + track;
}

} // namespace midifixture
