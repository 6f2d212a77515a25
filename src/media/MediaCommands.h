#pragma once
// Music is driven by short command strings naming a device by its alias:
//   open "<file>" alias <name>   prepare a MIDI file, stopped at its beginning
//   play <name> [from 0]         play on, or from the beginning
//   status <name> mode           reply "playing" or "stopped"
//   stop <name>, close <name>    halt; halt and release (close all releases every device)
// Each command returns 0 or an error number; callers may ignore it, since music that cannot
// play is not worth interrupting the user for.
#include "MidiPlayback.h"

#include <QHash>
#include <QString>

#include <memory>

class MediaCommands {
public:
    enum Error {
        Ok = 0,
        UnknownCommand = 1,  // not a command of the list above
        NotOpen = 2,         // no device under that alias
        AliasInUse = 3,      // open under an alias that is already open
        CannotOpen = 4,      // the file is missing, unreadable or no playable MIDI, or no synthesizer
        Unsupported = 5,     // a form of a known command this layer does not offer
    };

    MediaCommands();
    explicit MediaCommands(MidiPlayback::Options options);
    virtual ~MediaCommands();

    // Runs one command; a reply, when the command gives one, goes to *reply.
    virtual int send(const QString& command, QString* reply = nullptr);

    // The playback under an alias, for looking at (nullptr when none is open).
    const MidiPlayback* device(const QString& alias) const;

private:
    int open(const QString& rest);

    MidiPlayback::Options m_options;
    QHash<QString, std::shared_ptr<MidiPlayback>> m_devices; // by lower-case alias
    std::shared_ptr<MidiPlayback> m_spare; // a closed playback kept with its loaded SoundFont
};
