/*
 * Reads one key from the account file's settings section through the profile-file reader.
 */
#include "AccountFile.h"

#include "ProfileFile.h"
#include "SettingsPaths.h"

namespace accountfile {

QString read(const QString& programDir, const QString& key)
{
    return profileValue(settingspaths::kSection, key, settingspaths::idPassFile(programDir));
}

} // namespace accountfile
