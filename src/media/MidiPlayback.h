#pragma once
// One MIDI tune played through a software synthesizer (FluidSynth with a General MIDI
// SoundFont). The sound goes to the desktop's sound server (PipeWire or PulseAudio, also one
// named by PULSE_SERVER), else to ALSA; when no output opens the tune is rendered silently at
// real-time pace, so that its length, its end and its repetition behave as with sound.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class MidiPlayback {
public:
    enum class Output { Sound, Silent };

    struct Options {
        QStringList soundFonts = defaultSoundFonts(); // the first one that loads is used
        Output output = Output::Sound;
    };

    // The General MIDI SoundFonts of the distribution, in order of preference.
    static QStringList defaultSoundFonts();

    MidiPlayback();
    explicit MidiPlayback(Options options);
    ~MidiPlayback();
    MidiPlayback(const MidiPlayback&) = delete;
    MidiPlayback& operator=(const MidiPlayback&) = delete;

    // Prepares the tune for playing (stopped at its beginning). False when the bytes are no
    // playable MIDI file, no SoundFont loads or no output (not even the silent one) starts.
    bool open(const QByteArray& midi);
    bool isOpen() const;
    // Plays on from where the tune stands, or from its beginning; a finished tune starts over.
    bool play(bool fromStart);
    // Halts the tune where it is and silences every note.
    void stop();
    // Stops and releases the tune and the output.
    void close();
    bool isPlaying() const;

    // "pulseaudio", "alsa" or "silent" while open; empty when closed.
    QString outputName() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
