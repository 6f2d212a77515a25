// Windows under a real window manager, which puts its frame (title bar and borders) around
// them: sizes that the program keeps or lays out by are outer sizes, frame included. Runs in a
// virtual X server with a window manager, started for the run.
#include "AppFixture.h"

#include "ProfileFile.h"
#include "TwipsGeometry.h"

#include <QTest>
#include <QTextEdit>

namespace {

const QString kForm = QStringLiteral("★MailData/Form.ini");

class WindowFrames : public AppFixture {
protected:
    int stored(const char* key) const
    {
        return GetPrivateProfileInt(QStringLiteral("EXEINI"), QString::fromLatin1(key), -1, dir.file(kForm));
    }
    static bool framed(const QWidget* w) { return w->frameGeometry().size() != w->size(); }
};

// The layout file keeps the main window's outer size: run after run the window neither grows
// nor shrinks by its frame, and a size written elsewhere is the size of the whole window.
TEST_F(WindowFrames, TheLayoutFileKeepsTheOuterSizeFromRunToRun)
{
    QSize inside, outer;
    {
        auto form = startMainForm();
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return framed(form.get()); }, 10000)) << "no window manager frame";
        inside = form->size();
        outer = form->frameGeometry().size();
        form->close();
    }
    EXPECT_EQ(stored("NUMBERW"), twips::fromPixels(outer.width()));
    EXPECT_EQ(stored("NUMBERH"), twips::fromPixels(outer.height()));
    for (int run = 0; run < 2; ++run) {
        auto form = startMainForm();
        form->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return framed(form.get()) && form->frameGeometry().size() == outer; }, 10000))
            << "run " << run << ": " << form->frameGeometry().width() << "x" << form->frameGeometry().height();
        EXPECT_EQ(form->size(), inside) << "run " << run;
        form->close();
        EXPECT_EQ(stored("NUMBERW"), twips::fromPixels(outer.width())) << "run " << run;
        EXPECT_EQ(stored("NUMBERH"), twips::fromPixels(outer.height())) << "run " << run;
    }

    // A layout file written elsewhere names the whole window's size.
    WritePrivateProfileString(QStringLiteral("EXEINI"), QStringLiteral("NUMBERW"), QStringLiteral("12000"), dir.file(kForm));
    WritePrivateProfileString(QStringLiteral("EXEINI"), QStringLiteral("NUMBERH"), QStringLiteral("9000"), dir.file(kForm));
    auto form = startMainForm();
    form->show();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return framed(form.get()) && form->frameGeometry().size() == QSize(twips::toPixels(12000), twips::toPixels(9000)); },
        10000))
        << form->frameGeometry().width() << "x" << form->frameGeometry().height();
    form->close();
    EXPECT_EQ(stored("NUMBERW"), 12000);
    EXPECT_EQ(stored("NUMBERH"), 9000);
}

// The reply window lays out by its outer size: the body is 0.78 of the whole window's width.
TEST_F(WindowFrames, TheReplyWindowLaysOutByItsOuterSize)
{
    auto form = startMainForm();
    form->show();
    BackForm* b = windows.get<BackForm>();
    b->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return framed(b); }, 10000)) << "no window manager frame";
    const auto bodyWidth = [&] { return twipsgeometry::rect(b->BodyText).width; };
    const auto expected = [&] { return int(twipsgeometry::outerSize(b).width * 0.78); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return bodyWidth() == expected(); }, 5000)) << bodyWidth() << " " << expected();
    EXPECT_GT(twipsgeometry::outerSize(b).width, twipsgeometry::clientSize(b).width);
}

} // namespace
