/*
 * Reads the account values from the account settings file into the state the whole run shares.
 */
#include "AccountFile.h"

#include "AppState.h"

#include "ProfileFile.h"
#include "SettingsPaths.h"

namespace accountfile {

QString read(const QString& programDir, const QString& key)
{
    return profileValue(settingspaths::kSection, key, settingspaths::idPassFile(programDir));
}

void useForRun(AppState& state)
{
    // Values already confirmed for this run are kept, not replaced by what the file holds.
    if (state.accountConfirmed)
        return;
    state.userId = read(state.programDir, QStringLiteral("NAME"));
    state.password = read(state.programDir, QStringLiteral("NAME2"));
}

} // namespace accountfile
