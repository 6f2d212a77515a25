#pragma once
// Whole-file replacement that never leaves half a file behind: the new contents are written
// beside the old file, flushed, and renamed over it.
#include <QByteArray>
#include <QString>

namespace safefile {

// ownerOnly: the file is readable and writable by its owner only (mode 0600).
bool replace(const QString& path, const QByteArray& contents, bool ownerOnly = false);

} // namespace safefile
