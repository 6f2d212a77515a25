/*
 * Reads and writes profile files by loading the whole file as decoded lines, finding a section's
 * body between its header and the next header, and scanning key lines there. Writes edit that line
 * list in memory, then encode every line as Shift_JIS with CR LF and pass the whole buffer to
 * safefile::replace. readLines tells a file that is missing apart from one that is there but
 * cannot be opened, so writes can refuse to overwrite settings they could not read.
 */
#include "ProfileFile.h"

#include "LineEnds.h"
#include "SafeFile.h"
#include "ShiftJis.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

struct Lines {
    QStringList lines;
    bool unreadable = false;  // the file is there but could not be read
};

bool present(const QString& file)
{
    const QFileInfo info(file);
    // exists() follows a link, so a broken link reports false there; isSymLink still counts it as
    // present.
    return info.exists() || info.isSymLink();
}

Lines readLines(const QString& file)
{
    Lines result;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        // A missing file gives no lines and is not unreadable, so reads return defaults and writes
        // create it.
        result.unreadable = present(file);
        return result;
    }
    const QString text = lineends::toDisplay(sjis::toUnicode(f.readAll()));
    result.lines = text.split(u'\n');
    // Drops the empty piece after a final line end, so "a\nb\n" gives two lines; without this each
    // rewrite would add a blank line.
    if (!result.lines.isEmpty() && result.lines.last().isEmpty())
        result.lines.removeLast();
    return result;
}

bool isSection(const QString& line, QString* name)
{
    const QString t = line.trimmed();
    if (!t.startsWith(u'['))
        return false;
    const qsizetype close = t.indexOf(u']');
    if (close < 0)
        return false;
    if (name)
        *name = t.mid(1, close - 1).trimmed();
    return true;
}

// Splits a key line; false for comments, blank lines and lines without '='.
bool keyLine(const QString& line, QString* key, QString* value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u';'))
        return false;
    const qsizetype eq = t.indexOf(u'=');
    if (eq < 0)
        return false;
    if (key)
        *key = t.left(eq).trimmed();
    if (value)
        *value = t.mid(eq + 1).trimmed();
    return true;
}

// Index range [begin, end) of the section's body; begin = -1 when the section is missing.
std::pair<int, int> findSection(const QStringList& lines, const QString& section)
{
    int begin = -1;
    for (int i = 0; i < lines.size(); ++i) {
        QString name;
        if (!isSection(lines[i], &name))
            continue;
        // The body ends at the next header of any name, and a later section with the same name is
        // never reached.
        if (begin >= 0)
            return {begin, i};
        if (name.compare(section, Qt::CaseInsensitive) == 0)
            begin = i + 1;
    }
    return {begin, int(lines.size())};
}

bool lookup(const QString& section, const QString& key, const QString& file, QString* value)
{
    const Lines l = readLines(file);
    const auto [begin, end] = findSection(l.lines, section);
    if (begin < 0)
        return false;
    for (int i = begin; i < end; ++i) {
        QString k;
        // The first matching key line in the section wins.
        if (keyLine(l.lines[i], &k, value) && k.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString unquote(const QString& value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

} // namespace

int GetPrivateProfileInt(const QString& section, const QString& key, int defaultValue, const QString& file)
{
    QString value;
    if (!lookup(section, key, file, &value))
        return defaultValue;
    value = unquote(value).trimmed();
    if (value.isEmpty())
        return defaultValue;
    // An optional sign, then digits up to the first other character: "12abc" gives 12, "abc" gives
    // 0.
    qsizetype i = 0;
    bool negative = false;
    if (value[i] == u'-' || value[i] == u'+') {
        negative = value[i] == u'-';
        ++i;
    }
    long long n = 0;
    for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) {
        n = n * 10 + (value[i].unicode() - u'0');
        // Saturating keeps n from overflowing: "99999999999" becomes 0xFFFFFFFF, which the int
        // cast turns into -1.
        if (n > 0xFFFFFFFFLL)
            n = 0xFFFFFFFFLL;
    }
    // The service returns an unsigned 32-bit value; callers take it as a signed one.
    const auto u = static_cast<quint32>(negative ? -n : n);
    return static_cast<int>(u);
}

ProfileString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue,
                                      int size, const QString& file)
{
    ProfileString result;
    if (size <= 0)
        return result;
    QString value;
    if (lookup(section, key, file, &value))
        value = unquote(value);
    else
        value = defaultValue;
    // One byte is held back as the service's terminator: with size 4, "あい" (four bytes) is cut to
    // "あ" and count is 2.
    const QByteArray bytes = sjis::cutToWidth(sjis::fromUnicode(value), size - 1);
    result.count = int(bytes.size());
    result.value = sjis::toUnicode(bytes);
    return result;
}

QString profileValue(const QString& section, const QString& key, const QString& file)
{
    const ProfileString s = GetPrivateProfileString(section, key, QString(), 256, file);
    return s.count < 1 ? QString() : s.value;
}

bool profileReadable(const QString& file)
{
    return !readLines(file).unreadable;
}

bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& file, bool ownerOnly)
{
    return writeProfileValues(section, {{key, value}}, file, ownerOnly);
}

bool writeProfileValues(const QString& section, const QList<ProfileEntry>& entries, const QString& file,
                        bool ownerOnly)
{
    Lines l = readLines(file);
    if (l.unreadable)
        return false;
    for (const ProfileEntry& entry : entries) {
        // Found again for each entry, because earlier entries may have added the section or
        // shifted its lines.
        auto [begin, end] = findSection(l.lines, section);
        if (begin < 0) {
            // Removing a key from a missing section leaves the file as it is.
            if (!entry.value)
                continue;
            // A blank line is put before a new section unless the file already ends with one.
            if (!l.lines.isEmpty() && !l.lines.last().trimmed().isEmpty())
                l.lines.append(QString());
            l.lines.append(u'[' + section + u']');
            l.lines.append(entry.key + u'=' + *entry.value);
            continue;
        }
        int found = -1;
        // A new key goes after the last key line, ahead of trailing comments or blanks; begin - 1
        // puts it straight after the header of a section with no keys.
        int lastKey = begin - 1;
        for (int i = begin; i < end; ++i) {
            QString k;
            if (!keyLine(l.lines[i], &k, nullptr))
                continue;
            if (k.compare(entry.key, Qt::CaseInsensitive) != 0) {
                lastKey = i;
                continue;
            }
            if (!entry.value) {
                // Every line of the key goes, so that no copy of a removed value stays behind.
                l.lines.removeAt(i);
                // Stepping back keeps the loop on the line that moved into this index, and end in
                // step with the shorter section.
                --i;
                --end;
                continue;
            }
            found = i;
            lastKey = i;
            // When setting, only the first matching line is replaced.
            break;
        }
        if (!entry.value)
            continue;
        const QString line = entry.key + u'=' + *entry.value;
        if (found >= 0)
            l.lines[found] = line;
        else
            l.lines.insert(lastKey + 1, line);
    }
    QByteArray bytes;
    // Every line, the last one included, ends with CR LF.
    for (const QString& s : l.lines) {
        bytes += sjis::fromUnicode(s);
        bytes += "\r\n";
    }
    return safefile::replace(file, bytes, ownerOnly);
}
