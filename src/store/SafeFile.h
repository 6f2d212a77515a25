#pragma once
// Whole-file replacement that never leaves half a file behind: the new contents are written
// beside the old file, flushed, and renamed over it.
#include <QByteArray>
#include <QString>

namespace safefile {

// A new file is readable and writable by its owner only (mode 0600); a replaced one keeps its
// mode, unless ownerOnly asks for 0600 in any case.
bool replace(const QString& path, const QByteArray& contents, bool ownerOnly = false);

} // namespace safefile
