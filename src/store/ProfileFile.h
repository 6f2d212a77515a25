#pragma once
// Profile files: "[SECTION]" and "key=value" lines, Shift_JIS text with CR LF line ends.
// These functions behave as the classic profile-file service documents them, because the
// settings files have always been written and read that way:
//  - sections and keys are found without regard to case; blanks around keys and values and a
//    pair of quotes around a value are not part of it;
//  - reading a missing file, section or key gives the default;
//  - writing creates the file and the section when missing and replaces the key's value.
#include <QList>
#include <QString>

#include <optional>

// The leading decimal integer of the value (0 when it has none); the default when the key is
// missing or its value is empty.
int GetPrivateProfileInt(const QString& section, const QString& key, int defaultValue, const QString& file);

struct ProfileString {
    int count = 0;   // bytes stored, as the service returns it (at most size - 1)
    QString value;   // the stored text
};
// The value cut to size - 1 bytes (never in the middle of a double-byte character), or
// defaultValue when the key is missing.
ProfileString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue,
                                      int size, const QString& file);

// The program's usual call: empty default, a buffer of 256; an empty value when fewer than
// one character was stored.
QString profileValue(const QString& section, const QString& key, const QString& file);

// False when a file is there but cannot be read (no permission, a broken link): its settings
// are unknown, and it must not be replaced by one that holds only what is written now.
bool profileReadable(const QString& file);

// Creates the file and the section when missing and sets the key to value. The file is
// replaced as a whole so that a failure never leaves half a file; a file that is there but
// cannot be read is left as it is, and false returned. ownerOnly files (the account
// file, which holds the password in clear text) are kept readable by their owner only.
bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& file, bool ownerOnly = false);

// One key of a combined write: its new value, or no value to remove the key (every line of it
// in the section).
struct ProfileEntry {
    QString key;
    std::optional<QString> value;
};

// Sets and removes several keys of one section in one replacement of the file, so that they
// change together or not at all (as WritePrivateProfileString otherwise).
bool writeProfileValues(const QString& section, const QList<ProfileEntry>& entries, const QString& file,
                        bool ownerOnly = false);
