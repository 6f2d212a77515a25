/*
 * Builds the paths of the settings files: each name is put under the data folder and resolved
 * against the program folder by paths::resolve.
 */
#pragma once
// Where each settings file lives under the program folder.
#include "ProgramPaths.h"

#include <QString>

namespace settingspaths {

// The name is joined to kDataFolder with a '/' before resolving, so it is taken as a path inside
// that folder.
inline QString dataFile(const QString& programDir, const QString& name)
{
    return paths::resolve(programDir, paths::kDataFolder + u'/' + name);
}

inline QString iniFile(const QString& programDir) { return dataFile(programDir, QStringLiteral("ini.ini")); }
inline QString formFile(const QString& programDir) { return dataFile(programDir, QStringLiteral("Form.ini")); }
inline QString flashFile(const QString& programDir) { return dataFile(programDir, QStringLiteral("FLASH.ini")); }
inline QString soundFile(const QString& programDir) { return dataFile(programDir, QStringLiteral("SOUND.ini")); }
inline QString idPassFile(const QString& programDir) { return dataFile(programDir, QStringLiteral("iniIdPass.ini")); }

inline const QString kSection = QStringLiteral("EXEINI");

} // namespace settingspaths
