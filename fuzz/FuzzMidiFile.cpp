// Tune files: the check made before a file is handed to the synthesizer. Whatever it accepts
// has its header and every announced track chunk inside the bytes; cutting the bytes short of
// the header never passes, and bytes added after an accepted file do not change the verdict.
#include "FuzzSupport.h"
#include "MidiFile.h"

#include <QByteArray>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    midifile::Header h;
    const bool accepted = midifile::check(bytes, &h);
    FUZZ_CHECK(!midifile::check(bytes.left(13)));
    if (!accepted)
        return 0;
    FUZZ_CHECK(bytes.startsWith("MThd"));
    FUZZ_CHECK(h.format >= 0 && h.format <= 2);
    FUZZ_CHECK(h.tracks >= 1 && h.division != 0);
    FUZZ_CHECK(bytes.count("MTrk") >= h.tracks);
    midifile::Header longer;
    FUZZ_CHECK(midifile::check(bytes + QByteArray("\0\xFF garbage", 10), &longer));
    FUZZ_CHECK(longer.tracks == h.tracks && longer.format == h.format && longer.division == h.division);
    return 0;
}
