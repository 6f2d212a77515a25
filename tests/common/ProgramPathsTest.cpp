#include "ProgramPaths.h"
#include "TempProgramDir.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(ProgramPaths, SpellingsOfOneFolderOrFileResolveToTheExistingEntry)
{
    TempProgramDir dir;
    dir.write(QStringLiteral("★MailData/Plmdata20.data"), "x");
    EXPECT_EQ(paths::resolve(dir.path(), QStringLiteral("★MAilData\\plmdata20.data")),
              dir.file(QStringLiteral("★MailData/Plmdata20.data")));
    EXPECT_EQ(paths::resolve(dir.path(), QStringLiteral("★MAilData/PLMDATA2.TMP")),
              dir.file(QStringLiteral("★MailData/PLMDATA2.TMP")));
    // A missing folder keeps the spelling asked for and is created with it.
    QString made;
    ASSERT_TRUE(paths::ensureFolder(dir.path(), QStringLiteral("添付フォルダ"), &made));
    EXPECT_EQ(made, dir.file(QStringLiteral("添付フォルダ")));
    EXPECT_TRUE(QDir(made).exists());
    // Asking again in another spelling finds the folder instead of making a second one.
    ASSERT_TRUE(paths::ensureFolder(dir.path(), QStringLiteral("★maildata"), &made));
    EXPECT_EQ(made, dir.file(QStringLiteral("★MailData")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
}
