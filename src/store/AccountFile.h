#pragma once
// The account file (user ID and password for the POP3 server), read by the account dialog when
// it opens and by receiving and sending each time they run.
#include <QString>

namespace accountfile {

// NAME (user ID), NAME2 (password) or NAME3 (the save switch) from the account file; empty
// when the file or the key is missing.
QString read(const QString& programDir, const QString& key);

} // namespace accountfile
