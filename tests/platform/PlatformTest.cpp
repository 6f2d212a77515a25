#include "HelpBox.h"
#include "QtDesktop.h"
#include "TwipsGeometry.h"
#include "WindowRegistry.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

class CountingWindow : public QWidget {
public:
    static inline int loads = 0;
    QLineEdit* field = new QLineEdit(this);
    void Form_Load()
    {
        ++loads;
        field->setText(QStringLiteral("loaded"));
    }
};

TEST(WindowRegistry, OneWindowAtATimeFreshAfterClosing)
{
    WindowRegistry windows;
    CountingWindow::loads = 0;
    windows.add<CountingWindow>([] { return new CountingWindow; });
    EXPECT_EQ(windows.existing<CountingWindow>(), nullptr);

    CountingWindow* first = windows.get<CountingWindow>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CountingWindow::loads, 1);
    EXPECT_EQ(windows.get<CountingWindow>(), first);
    EXPECT_EQ(CountingWindow::loads, 1);
    // Another window may fill a field before showing it; the fill stays.
    first->field->setText(QStringLiteral("filled"));
    EXPECT_EQ(windows.get<CountingWindow>()->field->text(), QStringLiteral("filled"));

    QPointer<CountingWindow> watch(first);
    first->show();
    first->close(); // closing unloads it at once and destroys it
    EXPECT_EQ(windows.existing<CountingWindow>(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    CountingWindow* second = windows.get<CountingWindow>();
    EXPECT_EQ(CountingWindow::loads, 2);
    EXPECT_EQ(second->field->text(), QStringLiteral("loaded"));

    QPointer<CountingWindow> watchSecond(second);
    windows.unloadAll();
    EXPECT_TRUE(watchSecond.isNull());
}

TEST(TwipsGeometry, KeepsExactTwipsAndFollowsLaterMoves)
{
    QWidget parent;
    QWidget child(&parent);
    twipsgeometry::place(&child, 120, -4000, 1815, 375);
    EXPECT_EQ(child.geometry(), QRect(8, -267, 121, 25));
    EXPECT_EQ(twipsgeometry::rect(&child), (twips::Rect{120, -4000, 1815, 375}));
    // A move made in pixels (as a drag does) is read back from the pixels.
    child.move(200, 100);
    EXPECT_EQ(twipsgeometry::rect(&child), (twips::Rect{3000, 1500, 1815, 375}));
    twipsgeometry::setClientSize(&parent, 10245, 8925);
    EXPECT_EQ(parent.size(), QSize(683, 595));
    EXPECT_EQ(twipsgeometry::clientSize(&parent).width, 10245);
}

TEST(HelpBox, PlacementFollowsTheDescriptionSwitch)
{
    const struct {
        int value;
        int top;
    } cases[] = {{1, 3600}, {0, -4000}, {2, 1234}, {-1, 1234}};
    for (const auto& c : cases)
        EXPECT_EQ(helpbox::placedTop(c.value, 3600, 1234), c.top) << c.value;
}

TEST(QtDesktop, ClipboardAsPlainText)
{
    QtDesktop desktop;
    desktop.setClipboardText(QStringLiteral("本文①"));
    EXPECT_EQ(desktop.clipboardText(), QStringLiteral("本文①"));
    desktop.clearClipboard();
    EXPECT_EQ(desktop.clipboardText(), QString());
}

} // namespace
