#pragma once
// Paths inside the program folder. Names are matched without regard to case, as the stored
// files have always been named in more than one spelling (★MAilData and ★MailData are one
// folder, Plmdata20.data and plmdata20.data one file): an existing entry is used whatever its
// spelling, and a missing one is created with the spelling asked for.
#include <QString>

namespace paths {

inline const QString kDataFolder = QStringLiteral("★MailData");
inline const QString kAttachFolder = QStringLiteral("添付フォルダ");

// Resolves relative (parts separated by '\' or '/') under base, one component at a time.
QString resolve(const QString& base, const QString& relative);

// Resolves the folder and creates what is missing of it (as makeFolder does); false when it
// cannot be created.
bool ensureFolder(const QString& base, const QString& relative, QString* resolved = nullptr);

// Creates the folder at path and what is missing above it, each readable by the user only
// (0700): the program's folders hold mail, addresses and settings. An existing folder of the
// user's that others could read is closed to them. True when the folder is there.
bool makeFolder(const QString& path);

// The program folder: the one named by the environment variable KOSEIMAIL_DIR when it is set
// (the launcher of an installed copy points it at the per-user folder), otherwise the folder of
// the executable, so a portable copy keeps everything beside itself.
QString programFolder(const QString& executableDir);

} // namespace paths
