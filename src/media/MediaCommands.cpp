/*
 * Turns short command strings into calls on MidiPlayback objects held by lower-case alias. The
 * verb and the alias compare without case, while the file name keeps its case. open reads the
 * file, reuses a closed playback when one is kept aside, and enters it under its alias; close and
 * close all put a closed playback aside in m_spare, so the next open can skip loading the
 * SoundFont again.
 */
#include "MediaCommands.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// Files larger than this are not tunes; they are not read into memory.
constexpr qint64 kMaxTuneBytes = 16 * 1024 * 1024;

QStringList words(const QString& text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

MediaCommands::MediaCommands()
    : MediaCommands(MidiPlayback::Options{})
{
}

MediaCommands::MediaCommands(MidiPlayback::Options options)
    : m_options(std::move(options))
{
}

MediaCommands::~MediaCommands() = default;

const MidiPlayback* MediaCommands::device(const QString& alias) const
{
    // The alias is lowered as the hash keys are; a missing alias gives an empty pointer and so
    // nullptr.
    return m_devices.value(alias.toLower()).get();
}

int MediaCommands::send(const QString& command, QString* reply)
{
    // Cleared first, so a command without a reply leaves it empty.
    if (reply)
        reply->clear();
    const QString text = command.trimmed();
    // "PLAY Tune from 0" gives verb "play" and rest "Tune from 0".
    const QString verb = text.section(QLatin1Char(' '), 0, 0).toLower();
    const QString rest = text.section(QLatin1Char(' '), 1).trimmed();

    // open takes the rest unsplit, since its file name may hold blanks.
    if (verb == QLatin1String("open"))
        return open(rest);

    const QStringList args = words(rest);
    if (args.isEmpty())
        return UnknownCommand;
    const QString alias = args[0].toLower();

    if (verb == QLatin1String("close") && alias == QLatin1String("all") && args.size() == 1) {
        for (auto& device : m_devices)
            device->close();
        // Only one playback is kept aside, the first in hash order; the rest leave with the hash.
        if (!m_devices.isEmpty())
            m_spare = *m_devices.begin();
        m_devices.clear();
        return Ok;
    }
    if (verb != QLatin1String("play") && verb != QLatin1String("stop") && verb != QLatin1String("close")
        && verb != QLatin1String("status"))
        return UnknownCommand;

    const auto found = m_devices.find(alias);
    if (found == m_devices.end())
        return NotOpen;
    MidiPlayback& device = **found;

    if (verb == QLatin1String("play")) {
        bool fromStart = false;
        // Only "from 0" is offered: "play x from 5" returns Unsupported.
        if (args.size() == 3 && args[1].compare(QLatin1String("from"), Qt::CaseInsensitive) == 0) {
            if (args[2] != QLatin1String("0"))
                return Unsupported;
            fromStart = true;
        } else if (args.size() != 1) {
            return Unsupported;
        }
        return device.play(fromStart) ? Ok : CannotOpen;
    }
    if (verb == QLatin1String("status")) {
        if (args.size() != 2 || args[1].compare(QLatin1String("mode"), Qt::CaseInsensitive) != 0)
            return Unsupported;
        if (reply)
            *reply = device.isPlaying() ? QStringLiteral("playing") : QStringLiteral("stopped");
        return Ok;
    }
    // stop and close take nothing after the alias.
    if (args.size() != 1)
        return Unsupported;
    if (verb == QLatin1String("stop")) {
        device.stop();
        return Ok;
    }
    // close: the playback is kept aside, so the next open need not load the SoundFont again.
    device.close();
    // Replaces any playback that was kept aside before.
    m_spare = *found;
    m_devices.erase(found);
    return Ok;
}

int MediaCommands::open(const QString& rest)
{
    // open "<file>" alias <name>; the file name may hold blanks, so the alias is taken from
    // the end and the file is everything before it.
    static const QRegularExpression form(QStringLiteral("^(.+?)\\s+alias\\s+(\\S+)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    // The lazy file part lets the match end at the last "alias": in "a alias b.mid alias x" the
    // file is "a alias b.mid" and the alias "x".
    const QRegularExpressionMatch m = form.match(rest);
    if (!m.hasMatch())
        return Unsupported;
    QString file = m.captured(1).trimmed();
    // Quotes are removed only as a pair around the whole name; a quote anywhere else is refused.
    if (file.size() >= 2 && file.startsWith(QLatin1Char('"')) && file.endsWith(QLatin1Char('"')))
        file = file.mid(1, file.size() - 2);
    else if (file.contains(QLatin1Char('"')))
        return Unsupported;
    const QString alias = m.captured(2).toLower();
    if (m_devices.contains(alias))
        return AliasInUse;

    QFile in(file);
    // The size is looked at before opening; a missing file has size 0 and then fails to open.
    if (in.size() > kMaxTuneBytes || !in.open(QIODevice::ReadOnly))
        return CannotOpen;
    const QByteArray bytes = in.readAll();
    in.close();

    std::shared_ptr<MidiPlayback> device = m_spare ? std::move(m_spare) : std::make_shared<MidiPlayback>(m_options);
    if (!device->open(bytes)) {
        // A playback that failed to open is kept aside too, so the next open can use it again.
        m_spare = std::move(device);
        return CannotOpen;
    }
    m_devices.insert(alias, std::move(device));
    return Ok;
}
