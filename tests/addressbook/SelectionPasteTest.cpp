// A middle click pastes the desktop's selection (X11); into a box with a typing limit it keeps
// what fits, as every other way of pasting does. This needs a display with a selection: the
// binary runs inside a virtual X server.
#include "TypedLengthLimit.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(SelectionPaste, AMiddleClickKeepsWhatFitsAtThePlaceClicked)
{
    ASSERT_TRUE(QGuiApplication::clipboard()->supportsSelection()) << "needs a display with a selection";
    QLineEdit box;
    TypedLengthLimit::install(&box, 10);
    box.resize(300, 30);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));

    const struct {
        QString before, selection, after;
    } cases[] = {
        {{}, QStringLiteral("abcdefghijklmno"), QStringLiteral("abcdefghij")},
        {QStringLiteral("xy"), QString(12, QChar(u'名')), QStringLiteral("xy") + QString(8, QChar(u'名'))},
        {QStringLiteral("xyz"), QString(6, QChar(u'名')) + QStringLiteral("\U0001F600"),
         QStringLiteral("xyz") + QString(6, QChar(u'名'))},
        {QStringLiteral("full-full!"), QStringLiteral("more"), QStringLiteral("full-full!")},
    };
    for (const auto& c : cases) {
        box.setText(c.before);
        QGuiApplication::clipboard()->setText(c.selection, QClipboard::Selection);
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(QClipboard::Selection), c.selection, 2000);
        // Clicked to the right of the text: pasted at its end.
        QTest::mouseClick(&box, Qt::MiddleButton, {}, QPoint(290, 15));
        EXPECT_EQ(box.text(), c.after) << c.selection.toStdString();
    }
}

} // namespace
