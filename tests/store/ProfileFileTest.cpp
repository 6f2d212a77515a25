/*
 * Checks the INI-style settings functions against files written as Shift_JIS with CR LF lines.
 * Reads ignore case in section and key names, take a number from its leading digits, and report
 * string lengths in bytes. Writes cut values to 255 bytes, replace keys in place and add a missing
 * section at the end. They return false rather than replace a file that exists but cannot be read.
 * Each test works in its own TempProgramDir.
 */
#include "ProfileFile.h"
#include "ShiftJis.h"
#include "TempProgramDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

// Section name used in most calls; the file at 322 spells it [exeini], so matching must ignore
// case.
const QString S = QStringLiteral("EXEINI");

TEST(ProfileFile, ReadsAsTheClassicServiceDoes)
{
    TempProgramDir dir;
    // NUMBER=7 sits under [other] and must not be found for EXEINI. The EXEINI key has blanks
    // around both its name and its value.
    dir.write(QStringLiteral("a.ini"),
              "; comment\r\n[other]\r\nNUMBER=7\r\n[exeini]\r\n  Number = 12abc \r\nNEG=-3\r\nEMPTY=\r\n"
              "WORD=abc\r\nQUOTED=\" x \"\r\nNAME=\x93\xFA\x96\x7B\r\n");
    const QString f = dir.file(QStringLiteral("a.ini"));
    const struct {
        const char* key;
        int def;
        int expected;
    } ints[] = {
        {"NUMBER", 5, 12},   // section and key without regard to case, leading digits only
        {"NEG", 5, -3},
        {"EMPTY", 5, 5},     // an empty value reads as the default
        {"WORD", 5, 0},      // no digits: 0, not the default
        {"MISSING", 5, 5},
    };
    for (const auto& c : ints)
        EXPECT_EQ(GetPrivateProfileInt(S, QString::fromLatin1(c.key), c.def, f), c.expected) << c.key;
    // When the file is absent, the default comes back unchanged.
    EXPECT_EQ(GetPrivateProfileInt(S, QStringLiteral("NUMBER"), 9, dir.file(QStringLiteral("none.ini"))), 9);

    // Surrounding double quotes are removed while the blanks inside them are kept.
    EXPECT_EQ(profileValue(S, QStringLiteral("QUOTED"), f), QStringLiteral(" x "));
    EXPECT_EQ(profileValue(S, QStringLiteral("NAME"), f), QStringLiteral("日本"));
    const ProfileString name = GetPrivateProfileString(S, QStringLiteral("NAME"), {}, 256, f);
    // Two double-byte characters count as 4, not 2.
    EXPECT_EQ(name.count, 4); // bytes, as the service counts them
    // An absent key with an empty default gives a count of 0 and a null string.
    const ProfileString missing = GetPrivateProfileString(S, QStringLiteral("NONE"), {}, 256, f);
    EXPECT_EQ(missing.count, 0);
    EXPECT_EQ(missing.value, QString());
}

// 300 ASCII characters are cut to 255. Each あ takes two bytes, so 255 bytes would end halfway
// through a character; the value stops at 254 bytes, which is 127 characters.
TEST(ProfileFile, LongValuesAreCutTo255BytesWithoutSplittingACharacter)
{
    TempProgramDir dir;
    const QString f = dir.file(QStringLiteral("a.ini"));
    ASSERT_TRUE(WritePrivateProfileString(S, QStringLiteral("A"), QString(300, u'x'), f));
    ASSERT_TRUE(WritePrivateProfileString(S, QStringLiteral("B"), QString(200, u'あ'), f));
    EXPECT_EQ(profileValue(S, QStringLiteral("A"), f), QString(255, u'x'));
    const ProfileString b = GetPrivateProfileString(S, QStringLiteral("B"), {}, 256, f);
    EXPECT_EQ(b.count, 254);
    EXPECT_EQ(b.value, QString(127, u'あ'));
}

TEST(ProfileFile, WritingCreatesTheFileAndSectionAndReplacesValues)
{
    TempProgramDir dir;
    const QString f = dir.file(QStringLiteral("a.ini"));
    ASSERT_TRUE(WritePrivateProfileString(S, QStringLiteral("NAME"), QStringLiteral("太郎"), f));
    // A new file gets the section header and the key, each line ending in CR LF, with the name
    // written as Shift_JIS.
    EXPECT_EQ(dir.read(QStringLiteral("a.ini")), QByteArray("[EXEINI]\r\nNAME=\x91\xBE\x98\x59\r\n"));
    ASSERT_TRUE(WritePrivateProfileString(S, QStringLiteral("NAME2"), QStringLiteral("pw"), f));
    // Writing "name" replaces NAME where it stands and takes the new spelling, so NAME2 stays
    // after it.
    ASSERT_TRUE(WritePrivateProfileString(S, QStringLiteral("name"), QStringLiteral("x"), f));
    EXPECT_EQ(dir.read(QStringLiteral("a.ini")), QByteArray("[EXEINI]\r\nname=x\r\nNAME2=pw\r\n"));

    // A file with other sections keeps them; the key goes into its own section.
    dir.write(QStringLiteral("b.ini"), "[X]\r\nK=1\r\n");
    const QString g = dir.file(QStringLiteral("b.ini"));
    // The missing section is added after a blank line, and [X] K=1 is kept as it was.
    ASSERT_TRUE(WritePrivateProfileString(S, QStringLiteral("K"), QStringLiteral("2"), g));
    EXPECT_EQ(dir.read(QStringLiteral("b.ini")), QByteArray("[X]\r\nK=1\r\n\r\n[EXEINI]\r\nK=2\r\n"));
    EXPECT_EQ(GetPrivateProfileInt(QStringLiteral("X"), QStringLiteral("K"), 0, g), 1);
    EXPECT_EQ(GetPrivateProfileInt(S, QStringLiteral("K"), 0, g), 2);
}

TEST(ProfileFile, GarbageInAFileReadsAsDefaultsAndIsNotLost)
{
    TempProgramDir dir;
    // The section header has no closing bracket and the NUMBER line has no '=', so nothing here
    // can be read as a key.
    const QByteArray garbage("\xFF\xFE\x00\x81[EXEINI\r\nNUMBER\r\n=5\r\n\x82", 21);
    dir.write(QStringLiteral("g.ini"), garbage);
    const QString f = dir.file(QStringLiteral("g.ini"));
    EXPECT_EQ(GetPrivateProfileInt(S, QStringLiteral("NUMBER"), 0, f), 0);
    EXPECT_EQ(profileValue(S, QStringLiteral("NUMBER"), f), QString());
    // Reading must not rewrite or tidy the file.
    EXPECT_EQ(dir.read(QStringLiteral("g.ini")), garbage);
}

TEST(ProfileFile, OwnerOnlyFilesAreCreatedPrivate)
{
    TempProgramDir dir;
    const QString f = dir.file(QStringLiteral("iniIdPass.ini"));
    // The final true makes the new file readable and writable by its owner alone.
    ASSERT_TRUE(WritePrivateProfileString(S, QStringLiteral("NAME2"), QStringLiteral("secret"), f, true));
    EXPECT_EQ(QFile::permissions(f), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

TEST(ProfileFile, AFailedWriteLeavesTheOldFile)
{
    TempProgramDir dir;
    // The folder named in the path is a file: nothing can be written there.
    dir.write(QStringLiteral("blocked"), "x");
    // "blocked" is a regular file, so nothing can be made at a path inside it.
    EXPECT_FALSE(WritePrivateProfileString(S, QStringLiteral("K"), QStringLiteral("v"),
                                           dir.file(QStringLiteral("blocked/a.ini"))));
    EXPECT_EQ(dir.read(QStringLiteral("blocked")), QByteArray("x"));
}

// A file that is there but cannot be read is never replaced by one holding only the value
// written now; a missing file is still created.
TEST(ProfileFile, AFileThatCannotBeReadIsNotReplaced)
{
    TempProgramDir dir;
    const QString looped = dir.file(QStringLiteral("looped.ini"));
    // The link points at itself, so every attempt to open it fails.
    ASSERT_EQ(::symlink("looped.ini", QFile::encodeName(looped).constData()), 0); // opens for no one
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.ini")));
    for (const QString& f : {looped, dir.file(QStringLiteral("folder.ini"))}) {
        EXPECT_FALSE(profileReadable(f)) << f.toStdString();
        EXPECT_EQ(GetPrivateProfileInt(S, QStringLiteral("K"), 4, f), 4);
        EXPECT_FALSE(WritePrivateProfileString(S, QStringLiteral("K"), QStringLiteral("1"), f)) << f.toStdString();
    }
    EXPECT_TRUE(QFileInfo(looped).isSymLink());
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("folder.ini"))).isDir());
    // The superuser ignores permission bits, so this part runs only for other users.
    if (::geteuid() != 0) { // the owner's rights do not hold back the superuser
        dir.write(QStringLiteral("private.ini"), "[EXEINI]\r\nK=7\r\n");
        const QString f = dir.file(QStringLiteral("private.ini"));
        ASSERT_TRUE(QFile::setPermissions(f, QFileDevice::Permissions()));
        EXPECT_FALSE(WritePrivateProfileString(S, QStringLiteral("K"), QStringLiteral("1"), f));
        // Restores owner rights so the content can be read back and shown to be unchanged.
        QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_EQ(dir.read(QStringLiteral("private.ini")), QByteArray("[EXEINI]\r\nK=7\r\n"));
    }
    const QString missing = dir.file(QStringLiteral("missing.ini"));
    // A file that does not exist counts as readable, so writing to it creates it.
    EXPECT_TRUE(profileReadable(missing));
    EXPECT_TRUE(WritePrivateProfileString(S, QStringLiteral("K"), QStringLiteral("1"), missing));
}

} // namespace
