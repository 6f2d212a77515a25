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

#include "ListHeaderView.h"

#include <QTest>
#include <QTreeWidget>

namespace {

TEST(ListHeaderView, DrawsWhiteCaptionsOnBlueWithASoftEdge)
{
    QTreeWidget list;
    list.setColumnCount(3);
    list.setHeaderLabels({QStringLiteral("Subject"), QStringLiteral("From"), QStringLiteral("Date")});
    list.header()->resizeSection(0, 120);
    list.resize(400, 200);
    ListHeaderView* header = ListHeaderView::install(&list);
    EXPECT_EQ(list.header(), header);
    EXPECT_EQ(header->sectionSize(0), 120); // sizes kept
    list.show();
    header->resize(400, header->sizeHint().height());

    auto pixels = [&] { return header->grab().toImage(); };
    QImage img = pixels();
    const int h = img.height();
    // Fill colour away from caption and edges, at the far right of the first item.
    EXPECT_EQ(QColor(img.pixel(110, h / 2)), ListHeaderView::kFill);
    // White caption pixels (anti-aliased: near white) within the first item, none before the
    // five-pixel indent.
    int white = 0;
    for (int x = 0; x < 60; ++x)
        for (int y = 1; y < h - 1; ++y)
            if (QColor(img.pixel(x, y)).lightness() > 200) {
                ++white;
                EXPECT_GE(x, 5);
            }
    EXPECT_GT(white, 10);
    // The raised edge: light top line, dark bottom line.
    EXPECT_GT(QColor(img.pixel(60, 0)).lightness(), ListHeaderView::kFill.lightness());
    EXPECT_LT(QColor(img.pixel(60, h - 1)).lightness(), ListHeaderView::kFill.lightness());

    // Held down: the edge goes flat (no light top line).
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(60, h / 2));
    img = pixels();
    EXPECT_LE(QColor(img.pixel(60, 0)).lightness(), ListHeaderView::kFill.lightness());
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(60, h / 2));

    // Removed: the usual drawing, no blue field.
    ListHeaderView::remove(&list);
    img = pixels();
    EXPECT_NE(QColor(img.pixel(110, h / 2)), ListHeaderView::kFill);
}

TEST(ListHeaderView, LongCaptionsAreCutToTheItemBuffer)
{
    EXPECT_EQ(ListHeaderView::itemText(QString(300, u'x')), QString(254, u'x'));
    EXPECT_EQ(ListHeaderView::itemText(QString(200, u'あ')), QString(127, u'あ'));
    EXPECT_EQ(ListHeaderView::itemText(QStringLiteral("件名")), QStringLiteral("件名"));
}

} // namespace
