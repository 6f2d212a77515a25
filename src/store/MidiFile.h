#pragma once
// A quick check that bytes are a Standard MIDI File the synthesizer can play: the header
// chunk, and every track chunk it announces lying whole inside the file. Tune files come
// from the program folder, where anything may have been put under a tune's name.
#include <QByteArray>

namespace midifile {

struct Header {
    int format = 0;   // 0: one track, 1: simultaneous tracks, 2: independent tracks
    int tracks = 0;   // number of track chunks announced and present
    int division = 0; // the raw time division word
};

// True when the bytes hold a whole header and all the track chunks it announces.
bool check(const QByteArray& bytes, Header* header = nullptr);

} // namespace midifile
