#pragma once
// The automatic mail check: whether the program looks for new mail by itself, and how often.
// A profile file of its own, `★MailData/AutoCheck.ini` ([EXEINI], NUMBER = 1 on / 0 off,
// NUMBER2 = minutes between checks), beside the other settings files so that none of theirs
// changes. Missing, unreadable or odd values mean off, every 10 minutes.
#include <QString>

struct AutoCheckSetting {
    static constexpr int kMinMinutes = 1;
    static constexpr int kMaxMinutes = 120;
    static constexpr int kDefaultMinutes = 10;

    bool on = false;
    int minutes = kDefaultMinutes;

    bool operator==(const AutoCheckSetting&) const = default;
};

namespace autocheckfile {

QString path(const QString& programDir);
// The setting as stored; minutes above 120 are taken as 120, and none (or below 1) as 10.
AutoCheckSetting read(const QString& programDir);
// False when the file could not be written (the setting then lasts for this run only).
bool write(const QString& programDir, const AutoCheckSetting& setting);

} // namespace autocheckfile
