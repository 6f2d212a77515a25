// The automatic mail check's own settings file, read and written as it lies on the disk.
#include "AutoCheckFile.h"
#include "TempProgramDir.h"

#include <QDir>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

TEST(AutoCheckFile, OffByDefaultAndWrittenAsAProfileFileOfItsOwn)
{
    TempProgramDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("★MailData"));
    EXPECT_EQ(autocheckfile::read(dir.path()), (AutoCheckSetting{false, 10}));

    ASSERT_TRUE(autocheckfile::write(dir.path(), {true, 15}));
    EXPECT_EQ(dir.read(QStringLiteral("★MailData/AutoCheck.ini")), "[EXEINI]\r\nNUMBER=1\r\nNUMBER2=15\r\n");
    EXPECT_EQ(autocheckfile::read(dir.path()), (AutoCheckSetting{true, 15}));
    ASSERT_TRUE(autocheckfile::write(dir.path(), {false, 15}));
    EXPECT_EQ(autocheckfile::read(dir.path()), (AutoCheckSetting{false, 15}));
    // No other settings file is touched.
    EXPECT_EQ(QDir(dir.file(QStringLiteral("★MailData"))).entryList(QDir::Files), QStringList{QStringLiteral("AutoCheck.ini")});
}

TEST(AutoCheckFile, OddValuesReadAsOffOrTheNearestSensibleWait)
{
    TempProgramDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("★MailData"));
    const struct {
        const char* contents;
        AutoCheckSetting expected;
    } cases[] = {
        {"[EXEINI]\r\nNUMBER=1\r\nNUMBER2=1\r\n", {true, 1}},
        {"[EXEINI]\r\nNUMBER=1\r\nNUMBER2=120\r\n", {true, 120}},
        {"[EXEINI]\r\nNUMBER=1\r\nNUMBER2=121\r\n", {true, 120}},
        // Too large for the profile service's number: it reads as no number at all.
        {"[EXEINI]\r\nNUMBER=1\r\nNUMBER2=99999999999\r\n", {true, 10}},
        {"[EXEINI]\r\nNUMBER=1\r\nNUMBER2=0\r\n", {true, 10}},
        {"[EXEINI]\r\nNUMBER=1\r\nNUMBER2=-5\r\n", {true, 10}},
        {"[EXEINI]\r\nNUMBER=1\r\nNUMBER2=abc\r\n", {true, 10}},
        {"[EXEINI]\r\nNUMBER=2\r\nNUMBER2=5\r\n", {false, 5}},
        {"[EXEINI]\r\nNUMBER=yes\r\n", {false, 10}},
        {"[OTHER]\r\nNUMBER=1\r\nNUMBER2=5\r\n", {false, 10}},
        {"\xFF\xFE garbage \x81", {false, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents);
        dir.write(QStringLiteral("★MailData/AutoCheck.ini"), c.contents);
        EXPECT_EQ(autocheckfile::read(dir.path()), c.expected);
    }
}

TEST(AutoCheckFile, AFileThatCannotBeWrittenIsReportedNotHidden)
{
    TempProgramDir dir;
    // A file where the data folder should be: nothing can be made in it, even by root.
    dir.write(QStringLiteral("★MailData"), "not a folder");
    EXPECT_FALSE(autocheckfile::write(dir.path(), {true, 5}));
    EXPECT_EQ(autocheckfile::read(dir.path()), (AutoCheckSetting{false, 10}));
}

} // namespace
