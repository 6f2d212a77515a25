/*
 * Reads and writes the automatic-check setting as two profile keys in AutoCheck.ini in the data
 * folder. Minutes are brought into the range 1–120 both when they are read and when they are
 * written.
 */
#include "AutoCheckFile.h"

#include "ProfileFile.h"
#include "SettingsPaths.h"

#include <algorithm>

namespace autocheckfile {

QString path(const QString& programDir)
{
    return settingspaths::dataFile(programDir, QStringLiteral("AutoCheck.ini"));
}

AutoCheckSetting read(const QString& programDir)
{
    const QString file = path(programDir);
    AutoCheckSetting setting;
    // Only a stored 1 turns the check on; 0, 2 or text that is not a number leaves it off.
    setting.on = GetPrivateProfileInt(settingspaths::kSection, QStringLiteral("NUMBER"), 0, file) == 1;
    const int minutes = GetPrivateProfileInt(settingspaths::kSection, QStringLiteral("NUMBER2"),
                                             AutoCheckSetting::kDefaultMinutes, file);
    // No number at all (or a negative one) is no choice: the default. A number beyond the end
    // is taken as the longest wait.
    setting.minutes = minutes < AutoCheckSetting::kMinMinutes ? AutoCheckSetting::kDefaultMinutes
                                                              : std::min(minutes, AutoCheckSetting::kMaxMinutes);
    return setting;
}

bool write(const QString& programDir, const AutoCheckSetting& setting)
{
    const QString file = path(programDir);
    // The value is clamped on writing as well, so a setting of 0 is stored as 1 and 300 as 120.
    const int minutes = std::clamp(setting.minutes, AutoCheckSetting::kMinMinutes, AutoCheckSetting::kMaxMinutes);
    // Because of &&, NUMBER2 is not written when writing NUMBER fails.
    return WritePrivateProfileString(settingspaths::kSection, QStringLiteral("NUMBER"),
                                     setting.on ? QStringLiteral("1") : QStringLiteral("0"), file) &&
           WritePrivateProfileString(settingspaths::kSection, QStringLiteral("NUMBER2"), QString::number(minutes), file);
}

} // namespace autocheckfile
