// The background pages in a real browser view inside the main window. Run on a display (an
// X server; ctest starts a virtual one), since the browser engine draws through it.
#include "AppFixture.h"
#include "PageView.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// As the program does before it makes its application object: the browser engine, loaded
// later as a module, draws through a context shared with the windows.
const bool kShareContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

void copyPages(const QString& to)
{
    const QDir from(QStringLiteral(KOSEI_SOURCE_DIR "/assets/FLASH"));
    QDir().mkpath(to);
    for (const QString& name : from.entryList(QDir::Files))
        QFile::copy(from.filePath(name), to + u'/' + name);
}

int distinctColours(const QImage& image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

class PageViewTest : public AppFixture {
protected:
    PageViewTest()
    {
        copyPages(dir.file(QStringLiteral("FLASH")));
        PageView::addModuleFolder(QStringLiteral(KOSEI_APP_DIR));
    }
};

TEST_F(PageViewTest, WindowIsPaintedBeforeTheBrowserViewIsMade)
{
    dir.write(QStringLiteral("★MailData/FLASH.ini"), "[EXEINI]\r\nNUMBER=1\r\n");
    auto form = startMainForm();
    bool painted = false;
    bool paintedBeforeView = false;
    struct PaintWatch : QObject {
        bool* painted;
        explicit PaintWatch(bool* p) : painted(p) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                *painted = true;
            return false;
        }
    } watch(&painted);
    form->installEventFilter(&watch);
    QObject::connect(form->pageView(), &PageView::viewCreated, [&] { paintedBeforeView = painted; });
    QSignalSpy loaded(form->pageView(), &PageView::loadFinished);

    form->show();
    EXPECT_FALSE(form->pageView()->hasView());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->pageView()->hasView(); }, 10000));
    EXPECT_TRUE(paintedBeforeView);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 20000));
    EXPECT_TRUE(loaded.first().first().toBool());
    EXPECT_EQ(form->pageView()->view()->parentWidget(), static_cast<QWidget*>(form->Picture2));
}

TEST_F(PageViewTest, EveryPageLoadsAndMoves)
{
    auto form = startMainForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QRadioButton* choices[] = {form->Option1, form->Option2, form->Option3, form->Option4, form->Option5};
    for (int n = 0; n < 5; ++n) {
        QSignalSpy loaded(form->pageView(), &PageView::loadFinished);
        choices[n]->setChecked(true);
        QTest::mouseClick(form->Command8, Qt::LeftButton);
        ASSERT_TRUE(form->pageView()->hasView());
        ASSERT_TRUE(loaded.wait(20000)) << n + 1;
        EXPECT_TRUE(loaded.first().first().toBool()) << n + 1;
        QTest::qWait(1200);
        const QImage first = form->pageView()->view()->grab().toImage();
        QTest::qWait(600);
        const QImage second = form->pageView()->view()->grab().toImage();
        EXPECT_GT(distinctColours(first), 20) << "page " << n + 1 << " shows hardly anything";
        EXPECT_NE(first, second) << "page " << n + 1 << " does not move";
        first.save(dir.file(QStringLiteral("page%1.png").arg(n + 1)));
    }
}

TEST_F(PageViewTest, PageThatNeverStopsComputingDoesNotHoldUpTheWindow)
{
    dir.write(QStringLiteral("FLASH/kurage.html"), "<html><body><script>for (;;) {}</script></body></html>");
    auto form = startMainForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->Option1->setChecked(true);
    form->Command8_Click();
    // The window keeps answering: its timers run and a click reaches its button.
    const QString before = form->Text2->text();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Text2->text() != before; }, 5000));
    form->Option2->setChecked(true);
    QTest::mouseClick(form->Command8, Qt::LeftButton);
    EXPECT_EQ(form->pageView()->url(), QUrl::fromLocalFile(dir.file(QStringLiteral("FLASH/hana.htm"))));
}

} // namespace
