#pragma once
// Qt's own texts (the buttons and labels of the file, print and message dialogs it draws) in
// Japanese, as every other text of the program.
class QCoreApplication;

namespace qttranslations {

// Loads Qt's Japanese translations from where Qt keeps them (Debian: qt6-translations-l10n)
// and installs them in the application; false when they are not there (Qt's texts then stay
// in English, and nothing else changes).
bool installJapanese(QCoreApplication& app);

} // namespace qttranslations
