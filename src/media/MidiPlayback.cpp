#include "MidiPlayback.h"

#include "MidiFile.h"

#include <fluidsynth.h>

#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr double kSampleRate = 44100.0;

void quiet(int, const char*, void*) {}

// The synthesizer reports its troubles on the terminal; the program keeps quiet about music
// that cannot be played, as about a missing tune file.
void silenceSynthesizerMessages()
{
    static const bool done = [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, quiet, nullptr);
        return true;
    }();
    (void)done;
}

} // namespace

struct MidiPlayback::Impl {
    Options options;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    bool soundFontLoaded = false;
    fluid_player_t* player = nullptr;
    fluid_audio_driver_t* driver = nullptr;
    QString outputName;
    QByteArray tune; // the player reads the tune from here, so it lives as long as the player
    bool restarting = false; // asked to play, and the player has not yet left the end

    // The silent output: renders into nothing at the pace of a clock.
    std::thread silentThread;
    std::atomic<bool> silentRunning{false};

    ~Impl()
    {
        closeAll();
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }

    bool ensureSynth()
    {
        if (!settings) {
            silenceSynthesizerMessages();
            settings = new_fluid_settings();
            if (!settings)
                return false;
            fluid_settings_setnum(settings, "synth.sample-rate", kSampleRate);
            fluid_settings_setnum(settings, "synth.gain", 0.5);
            // The player's clock follows the rendered samples, so a silent render keeps time too.
            fluid_settings_setstr(settings, "player.timing-source", "sample");
            fluid_settings_setint(settings, "synth.lock-memory", 0);
            fluid_settings_setstr(settings, "audio.pulseaudio.media-role", "music");
            fluid_settings_setstr(settings, "midi.driver", "none");
        }
        if (!synth) {
            synth = new_fluid_synth(settings);
            if (!synth)
                return false;
        }
        if (!soundFontLoaded) {
            for (const QString& file : options.soundFonts) {
                if (!QFileInfo(file).isFile())
                    continue;
                if (fluid_synth_sfload(synth, QFile::encodeName(file).constData(), 1) != FLUID_FAILED) {
                    soundFontLoaded = true;
                    break;
                }
            }
        }
        return soundFontLoaded;
    }

    bool startOutput()
    {
        if (options.output == Output::Sound) {
            // The sound server first (PipeWire answers as PulseAudio), then the sound card.
            for (const char* name : {"pulseaudio", "alsa"}) {
                fluid_settings_setstr(settings, "audio.driver", name);
                driver = new_fluid_audio_driver(settings, synth);
                if (driver) {
                    outputName = QString::fromLatin1(name);
                    return true;
                }
            }
        }
        startSilent();
        outputName = QStringLiteral("silent");
        return true;
    }

    void startSilent()
    {
        silentRunning = true;
        silentThread = std::thread([this] {
            constexpr int frames = 441; // 10 ms
            std::vector<float> left(frames), right(frames);
            const auto period = std::chrono::microseconds(10000);
            auto next = std::chrono::steady_clock::now();
            while (silentRunning.load()) {
                fluid_synth_write_float(synth, frames, left.data(), 0, 1, right.data(), 0, 1);
                next += period;
                const auto now = std::chrono::steady_clock::now();
                if (next < now - std::chrono::milliseconds(200))
                    next = now; // after a long stall, do not race to catch up
                std::this_thread::sleep_until(next);
            }
        });
    }

    void stopOutput()
    {
        if (driver) {
            delete_fluid_audio_driver(driver);
            driver = nullptr;
        }
        if (silentThread.joinable()) {
            silentRunning = false;
            silentThread.join();
        }
        outputName.clear();
    }

    void closeAll()
    {
        // The output goes first, so nothing renders while the player is taken down.
        stopOutput();
        if (player) {
            fluid_player_stop(player);
            delete_fluid_player(player);
            player = nullptr;
        }
        if (synth)
            fluid_synth_system_reset(synth);
        tune.clear();
    }
};

QStringList MidiPlayback::defaultSoundFonts()
{
    return {QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2"), QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2"),
            QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2"), QStringLiteral("/usr/share/soundfonts/default.sf2")};
}

MidiPlayback::MidiPlayback()
    : MidiPlayback(Options{})
{
}

MidiPlayback::MidiPlayback(Options options)
    : d(std::make_unique<Impl>())
{
    d->options = std::move(options);
}

MidiPlayback::~MidiPlayback() = default;

bool MidiPlayback::open(const QByteArray& midi)
{
    close();
    if (!midifile::check(midi) || !d->ensureSynth())
        return false;
    d->tune = midi;
    d->player = new_fluid_player(d->synth);
    if (!d->player || fluid_player_add_mem(d->player, d->tune.constData(), size_t(d->tune.size())) != FLUID_OK) {
        d->closeAll();
        return false;
    }
    if (!d->startOutput()) {
        d->closeAll();
        return false;
    }
    return true;
}

bool MidiPlayback::isOpen() const
{
    return d->player != nullptr;
}

bool MidiPlayback::play(bool fromStart)
{
    if (!d->player)
        return false;
    if (!fromStart && fluid_player_get_status(d->player) == FLUID_PLAYER_PLAYING)
        return true;
    // The player takes the new position on its next block of sound; until then it still
    // stands at the end and must not be taken for finished.
    if (fromStart)
        fluid_player_seek(d->player, 0);
    d->restarting = true;
    return fluid_player_play(d->player) == FLUID_OK;
}

void MidiPlayback::stop()
{
    if (!d->player)
        return;
    fluid_player_stop(d->player);
    fluid_synth_all_sounds_off(d->synth, -1);
}

void MidiPlayback::close()
{
    d->closeAll();
}

bool MidiPlayback::isPlaying() const
{
    if (!d->player || fluid_player_get_status(d->player) != FLUID_PLAYER_PLAYING)
        return false;
    // The player lets the last notes and the reverb fade for a few seconds after the last
    // event before it calls itself done; the tune itself has ended at its last tick, and that
    // is when it counts as stopped, so that a repeat follows straight on.
    const int total = fluid_player_get_total_ticks(d->player);
    const bool atEnd = total > 0 && fluid_player_get_current_tick(d->player) >= total;
    if (!atEnd)
        d->restarting = false;
    return !atEnd || d->restarting;
}

QString MidiPlayback::outputName() const
{
    return d->outputName;
}
