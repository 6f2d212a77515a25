#pragma once
// Mail folders in the Maildir format: one file per message in the sub-folders new/ (not yet
// seen by a mail program) and cur/ (seen); tmp/ holds deliveries still being written.
#include <QString>
#include <QStringList>

namespace maildir {

// True when the folder holds a cur/ or a new/ folder.
bool isMaildir(const QString& folder);

// The message files of the folder, paths relative to it ("cur/…", "new/…"), oldest first: a
// delivered file's name begins with the time of its delivery in seconds ("1702468800.M1P2.host"),
// so names are ordered by that number and then by the rest of the name. Hidden files,
// folders and what is not a regular file are left out.
QStringList messageFiles(const QString& folder);

// The order messageFiles uses, for two file names: true when a comes before b.
bool deliveredBefore(const QString& a, const QString& b);

} // namespace maildir
