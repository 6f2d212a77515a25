// The tray icon with the count of new messages. Off-screen there is no tray: the icon is driven
// directly here, and the program's own path (no icon at all without a tray) is checked in the
// automatic-check tests.
#include "NewMailTray.h"

#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

QColor lowerRight(const QIcon& icon)
{
    const QImage image = icon.pixmap(32, 32).toImage();
    return image.pixelColor(image.width() * 7 / 8, image.height() * 7 / 8);
}

TEST(NewMailTray, ShownOnlyWhileThereIsNewMailWithItsCount)
{
    NewMailTray tray;
    EXPECT_FALSE(tray.icon().isVisible());
    tray.setCount(3);
    EXPECT_TRUE(tray.icon().isVisible());
    EXPECT_EQ(tray.icon().toolTip(), QStringLiteral("新着メール 3 件"));
    // The count is drawn on the icon, in a red disc at its lower right.
    EXPECT_EQ(lowerRight(tray.icon().icon()).red(), 210);
    EXPECT_NE(lowerRight(NewMailTray::pictureFor(0)), lowerRight(NewMailTray::pictureFor(3)));
    EXPECT_NE(NewMailTray::pictureFor(3).pixmap(32, 32).toImage(), NewMailTray::pictureFor(4).pixmap(32, 32).toImage());
    tray.setCount(120);
    EXPECT_EQ(tray.icon().toolTip(), QStringLiteral("新着メール 120 件"));
    tray.setCount(0);
    EXPECT_FALSE(tray.icon().isVisible());
}

TEST(NewMailTray, AClickOpensTheMailAndTheMenuButtonDoesNot)
{
    NewMailTray tray;
    tray.setCount(1);
    QSignalSpy opened(&tray, &NewMailTray::opened);
    emit tray.icon().activated(QSystemTrayIcon::Context);
    EXPECT_EQ(opened.size(), 0);
    emit tray.icon().activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(opened.size(), 1);
}

} // namespace
