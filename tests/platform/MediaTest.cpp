// The music layer: the MIDI check, the command strings over real FluidSynth playback (silent
// output, so a test machine need not have a sound card), and the shipped tunes rendered to
// sound through FluidSynth's file renderer.
#include "MediaCommands.h"
#include "MidiFile.h"
#include "MidiFixture.h"
#include "TempProgramDir.h"

#include <fluidsynth.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

// Builds playback options whose output is the silent one, so the tests keep real playback timing
// on a machine with no sound card; every other option keeps its default.
MidiPlayback::Options silent()
{
    MidiPlayback::Options o;
    o.output = MidiPlayback::Output::Silent;
    return o;
}

// Sends a "status <alias> mode" command and gives back the reply text; when no device is open
// under the alias, the reply stays empty, as the first check in TuneEndsAndPlaysAgainFromTheStart
// shows.
QString statusOf(MediaCommands& media, const QString& alias = QStringLiteral("bgm"))
{
    QString reply;
    media.send(QStringLiteral("status %1 mode").arg(alias), &reply);
    return reply;
}

// Polls the status of "bgm" every 10 ms until it reads `wanted` or `ms` milliseconds pass; a 5000
// ms limit allows about 500 polls, and false means the status never arrived in time.
bool waitForStatus(MediaCommands& media, const QString& wanted, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (statusOf(media) == wanted)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(MidiFile, CheckAcceptsWholeFilesOnly)
{
    const QByteArray good = midifixture::tune(200);
    midifile::Header h;
    ASSERT_TRUE(midifile::check(good, &h));
    EXPECT_EQ(h.format, 0);
    EXPECT_EQ(h.tracks, 1);
    EXPECT_EQ(h.division, 480);

    QByteArray withExtraChunk = good;
    // A MIDI header is 14 bytes, so offset 14 is where the track chunk starts; the inserted chunk
    // has a four-letter id, a 4-byte big-endian length of 2 and two data bytes, which the check
    // must step over.
    withExtraChunk.insert(14, QByteArray("XFIH\x00\x00\x00\x02zz", 10)); // an unknown chunk before the track
    EXPECT_TRUE(midifile::check(withExtraChunk));

    QByteArray noTracks = good;
    // Header bytes 10 and 11 hold the track count, so the low byte at 11 set to 0 announces no
    // tracks and set to 2 announces a second track the file lacks.
    noTracks[11] = 0;
    QByteArray twoAnnounced = good;
    twoAnnounced[11] = 2;
    QByteArray zeroDivision = good;
    // Bytes 12 and 13 are the time division, 480 in the good tune; both zeroed make the division
    // 0.
    zeroDivision[12] = 0;
    zeroDivision[13] = 0;
    QByteArray hugeTrackLength = good;
    // The track chunk's id fills bytes 14 to 17 and its length begins at 18, the high byte of a
    // big-endian count, so 0x7F there claims far more bytes than the file holds.
    hugeTrackLength[18] = char(0x7F);
    const struct {
        const char* what;
        QByteArray bytes;
    } bad[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("This is not a tune, just text saved as .mid\r\n")},
        {"header only", good.left(14)},
        {"cut inside the track", good.left(good.size() - 3)},
        {"cut inside the header", good.left(10)},
        {"no tracks", noTracks},
        {"a track announced but missing", twoAnnounced},
        {"zero time division", zeroDivision},
        {"track longer than the file", hugeTrackLength},
    };
    for (const auto& c : bad)
        EXPECT_FALSE(midifile::check(c.bytes)) << c.what;
}

TEST(MediaCommands, TuneEndsAndPlaysAgainFromTheStart)
{
    TempProgramDir dir;
    dir.write(QStringLiteral("Sound/1.mid"), midifixture::tune(300));
    MediaCommands media(silent());
    EXPECT_EQ(statusOf(media), QString()); // nothing open: no reply
    EXPECT_EQ(media.send(QStringLiteral("status bgm mode")), MediaCommands::NotOpen);

    ASSERT_EQ(media.send(QStringLiteral("open \"%1\" alias bgm").arg(dir.file(QStringLiteral("Sound/1.mid")))),
              MediaCommands::Ok);
    ASSERT_NE(media.device(QStringLiteral("bgm")), nullptr);
    // Looking the device up as "BGM" after opening it as "bgm" shows aliases match regardless of
    // case.
    EXPECT_EQ(media.device(QStringLiteral("BGM"))->outputName(), QStringLiteral("silent"));
    EXPECT_EQ(statusOf(media), QStringLiteral("stopped")); // opened, not yet playing
    ASSERT_EQ(media.send(QStringLiteral("play bgm")), MediaCommands::Ok);
    EXPECT_EQ(statusOf(media), QStringLiteral("playing"));

    // The tune keeps real time even without a sound card: not over at once, over soon after.
    QElapsedTimer clock;
    clock.start();
    // Both bounds matter: reaching "stopped" within 5000 ms shows the tune ends by itself, and at
    // least 200 ms elapsed shows it was not over at once.
    ASSERT_TRUE(waitForStatus(media, QStringLiteral("stopped"), 5000));
    EXPECT_GE(clock.elapsed(), 200);

    // Played again from its beginning, it runs its whole length once more.
    ASSERT_EQ(media.send(QStringLiteral("play bgm from 0")), MediaCommands::Ok);
    EXPECT_EQ(statusOf(media), QStringLiteral("playing"));
    clock.restart();
    ASSERT_TRUE(waitForStatus(media, QStringLiteral("stopped"), 5000));
    EXPECT_GE(clock.elapsed(), 200);

    EXPECT_EQ(media.send(QStringLiteral("close bgm")), MediaCommands::Ok);

    // Stopped part-way, "play from 0" starts over rather than going on from there.
    dir.write(QStringLiteral("Sound/2.mid"), midifixture::tune(1500));
    ASSERT_EQ(media.send(QStringLiteral("open \"%1\" alias bgm").arg(dir.file(QStringLiteral("Sound/2.mid")))),
              MediaCommands::Ok);
    media.send(QStringLiteral("play bgm"));
    QTest::qSleep(800);
    media.send(QStringLiteral("stop bgm"));
    EXPECT_EQ(statusOf(media), QStringLiteral("stopped"));
    // Checked again after a further 300 ms: a stopped device must not drift back to "playing".
    QTest::qSleep(300);
    EXPECT_EQ(statusOf(media), QStringLiteral("stopped")); // stopped means it stands still
    media.send(QStringLiteral("play bgm from 0"));
    EXPECT_EQ(statusOf(media), QStringLiteral("playing"));
    clock.restart();
    ASSERT_TRUE(waitForStatus(media, QStringLiteral("stopped"), 5000));
    // The longer tune already played for 800 ms before the stop; needing at least 1200 ms to end
    // is meant to show playback began again at the start rather than going on from where it
    // stopped.
    EXPECT_GE(clock.elapsed(), 1200);

    EXPECT_EQ(media.send(QStringLiteral("close bgm")), MediaCommands::Ok);
    // After close the alias is free again, so the device is gone and later commands on it report
    // NotOpen.
    EXPECT_EQ(media.device(QStringLiteral("bgm")), nullptr);
    EXPECT_EQ(media.send(QStringLiteral("play bgm")), MediaCommands::NotOpen);
    EXPECT_EQ(media.send(QStringLiteral("close bgm")), MediaCommands::NotOpen);
}

TEST(MediaCommands, BadFilesAndCommandsFailWithoutHarm)
{
    TempProgramDir dir;
    dir.write(QStringLiteral("text.mid"), "not a tune at all");
    dir.write(QStringLiteral("cut.mid"), midifixture::tune(300).left(20));
    dir.write(QStringLiteral("名前 に 空白/曲.mid"), midifixture::tune(300));
    MediaCommands media(silent());
    const struct {
        QString command;
        int result;
    } cases[] = {
        {QStringLiteral("open \"%1\" alias bgm").arg(dir.file(QStringLiteral("missing.mid"))), MediaCommands::CannotOpen},
        {QStringLiteral("open \"%1\" alias bgm").arg(dir.file(QStringLiteral("text.mid"))), MediaCommands::CannotOpen},
        {QStringLiteral("open \"%1\" alias bgm").arg(dir.file(QStringLiteral("cut.mid"))), MediaCommands::CannotOpen},
        {QStringLiteral("open \"%1\" alias bgm").arg(dir.path()), MediaCommands::CannotOpen}, // a folder
        {QStringLiteral("open \"%1\"").arg(dir.file(QStringLiteral("cut.mid"))), MediaCommands::Unsupported},
        {QStringLiteral("play bgm"), MediaCommands::NotOpen},
        {QStringLiteral("stop bgm"), MediaCommands::NotOpen},
        {QStringLiteral("dance bgm"), MediaCommands::UnknownCommand},
        {QString(), MediaCommands::UnknownCommand},
        // A path with blanks and Japanese in it opens.
        {QStringLiteral("open \"%1\" alias bgm").arg(dir.file(QStringLiteral("名前 に 空白/曲.mid"))), MediaCommands::Ok},
        {QStringLiteral("open \"%1\" alias bgm").arg(dir.file(QStringLiteral("名前 に 空白/曲.mid"))), MediaCommands::AliasInUse},
        {QStringLiteral("play bgm from 12"), MediaCommands::Unsupported},
        {QStringLiteral("status bgm length"), MediaCommands::Unsupported},
        {QStringLiteral("PLAY BGM"), MediaCommands::Ok},
        {QStringLiteral("close all"), MediaCommands::Ok},
        {QStringLiteral("status bgm mode"), MediaCommands::NotOpen},
    };
    // The cases run in order on one MediaCommands, so later rows depend on earlier ones: the
    // second open of the same alias fails with AliasInUse because the row before it succeeded,
    // "PLAY BGM" works on that opened device, and after "close all" the status request finds
    // nothing open.
    for (const auto& c : cases)
        EXPECT_EQ(media.send(c.command), c.result) << c.command.toStdString();
}

TEST(MediaCommands, NoSoundFontMeansNoMusicAndNoFuss)
{
    TempProgramDir dir;
    dir.write(QStringLiteral("1.mid"), midifixture::tune(300));
    MidiPlayback::Options options = silent();
    // Neither entry gives a usable sound font (one is missing, the other is a MIDI file), so
    // opening a tune must fail cleanly instead of playing without instruments.
    options.soundFonts = {dir.file(QStringLiteral("no-such.sf2")), dir.file(QStringLiteral("1.mid"))};
    MediaCommands media(options);
    EXPECT_EQ(media.send(QStringLiteral("open \"%1\" alias bgm").arg(dir.file(QStringLiteral("1.mid")))),
              MediaCommands::CannotOpen);
    EXPECT_EQ(media.send(QStringLiteral("play bgm")), MediaCommands::NotOpen);
    EXPECT_EQ(statusOf(media), QString());
}

TEST(MediaCommands, SoundOutputFallsBackToSilentPlayback)
{
    // Asked for sound on a machine that may have no sound server or card: the tune still
    // opens and keeps time, through whichever output there is.
    TempProgramDir dir;
    dir.write(QStringLiteral("1.mid"), midifixture::tune(200));
    // Default options here, so the device chooses a real output and falls back; the accepted names
    // are the ones a machine with or without a sound server can end up with.
    MediaCommands media;
    ASSERT_EQ(media.send(QStringLiteral("open \"%1\" alias bgm").arg(dir.file(QStringLiteral("1.mid")))),
              MediaCommands::Ok);
    const QString output = media.device(QStringLiteral("bgm"))->outputName();
    EXPECT_TRUE(output == QLatin1String("pulseaudio") || output == QLatin1String("alsa") || output == QLatin1String("silent"))
        << output.toStdString();
    media.send(QStringLiteral("play bgm"));
    EXPECT_TRUE(waitForStatus(media, QStringLiteral("stopped"), 5000));
}

// Renders a MIDI file through FluidSynth's file renderer into a 16-bit WAV file, for at
// most `seconds` of music, and gives back the length of the tune in seconds.
double renderToWav(const QString& midi, const QString& wav, double seconds)
{
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setstr(settings, "audio.file.name", QFile::encodeName(wav).constData());
    fluid_settings_setstr(settings, "audio.file.type", "wav");
    fluid_settings_setstr(settings, "audio.file.format", "s16");
    // With the sample timing source the player advances by the samples the synth renders, not by
    // the wall clock, so rendering runs as fast as the machine allows.
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_settings_setint(settings, "synth.lock-memory", 0);
    fluid_synth_t* synth = new_fluid_synth(settings);
    // Loads a sound font from a fixed system path; a failed load is reported but rendering still
    // goes on.
    EXPECT_NE(fluid_synth_sfload(synth, "/usr/share/sounds/sf2/TimGM6mb.sf2", 1), FLUID_FAILED);
    fluid_player_t* player = new_fluid_player(synth);
    fluid_player_add(player, QFile::encodeName(midi).constData());
    fluid_player_play(player);
    fluid_file_renderer_t* renderer = new_fluid_file_renderer(synth);
    int frames = 64;
    fluid_settings_getint(settings, "audio.period-size", &frames);
    double rate = 44100;
    fluid_settings_getnum(settings, "synth.sample-rate", &rate);
    // Past the written part the tune is only played on, to find where it ends.
    std::vector<float> scratch(size_t(frames) * 2);
    long blocks = 0;
    double played = 0;
    // Each block adds frames / rate seconds, so with 64 frames at 44100 Hz a block is about 1.45
    // ms and 8 seconds take about 5513 blocks; the loop stops when the player finishes, after 600
    // seconds at most, or on a renderer error, and `played` is then the length returned.
    while (fluid_player_get_status(player) == FLUID_PLAYER_PLAYING && played < 600) {
        if (played < seconds) {
            if (fluid_file_renderer_process_block(renderer) != FLUID_OK)
                break;
        } else {
            fluid_synth_write_float(synth, frames, scratch.data(), 0, 1, scratch.data() + frames, 0, 1);
        }
        ++blocks;
        played = double(blocks) * frames / rate;
    }
    delete_fluid_file_renderer(renderer);
    delete_fluid_player(player);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return played;
}

struct Loudness {
    double peak = 0;
    double rms = 0;
};

Loudness loudnessOfWav(const QByteArray& wav)
{
    Loudness l;
    // Takes the first "data" tag and skips its 4-byte tag and 4-byte size to reach the 16-bit
    // samples, reading every sample up to the end of the array.
    const qsizetype data = wav.indexOf("data");
    // A buffer that is not RIFF, or has no data tag, gives zero peak and zero RMS.
    if (wav.left(4) != "RIFF" || data < 0)
        return l;
    const auto* samples = reinterpret_cast<const qint16*>(wav.constData() + data + 8);
    const qsizetype count = (wav.size() - data - 8) / 2;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i) {
        // Scales each sample to [-1, 1): 16384 becomes 0.5 and -32768 becomes -1.0.
        const double v = samples[i] / 32768.0;
        l.peak = std::max(l.peak, std::abs(v));
        sum += v * v;
    }
    // An empty data part keeps RMS at 0 instead of dividing by zero.
    l.rms = count ? std::sqrt(sum / count) : 0;
    return l;
}

TEST(ShippedTunes, EachIsAMinuteOrMoreAndMakesSound)
{
    TempProgramDir dir;
    for (int n = 1; n <= 5; ++n) {
        const QString tune = QStringLiteral(KOSEI_SOURCE_DIR "/assets/Sound/%1.mid").arg(n);
        QFile f(tune);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << n;
        midifile::Header h;
        ASSERT_TRUE(midifile::check(f.readAll(), &h)) << n;
        EXPECT_GE(h.tracks, 4) << n; // tempo, melody, accompaniment, bass

        const QString wav = dir.file(QStringLiteral("%1.wav").arg(n));
        // Only the first 8 seconds are written to the WAV, but the returned length covers the
        // whole tune, so the minute check is still made in full.
        const double length = renderToWav(tune, wav, 8);
        EXPECT_GE(length, 60) << n;
        const Loudness l = loudnessOfWav(dir.read(QStringLiteral("%1.wav").arg(n)));
        EXPECT_GT(l.peak, 0.02) << n;
        EXPECT_GT(l.rms, 0.003) << n;
    }
    // The same measure finds a tune of rests silent.
    dir.write(QStringLiteral("rests.mid"), midifixture::tune(2000, false));
    renderToWav(dir.file(QStringLiteral("rests.mid")), dir.file(QStringLiteral("rests.wav")), 8);
    EXPECT_LT(loudnessOfWav(dir.read(QStringLiteral("rests.wav"))).peak, 0.001);
}

} // namespace
