/*
 * Tests the handwriting recognizer, and the pad that uses it, with strokes built from corner
 * points in a unit square scaled to 240 pixels. The recognizer tests feed those stroke lists in
 * directly, including with a model path that does not exist. The pad test draws one stroke with
 * mouse events on the writing area, clicks the first candidate to insert it into the line edit
 * that had the focus, and then checks adding and undoing strokes.
 */
#include "ImePad.h"
#include "ImePadRecognizer.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Strokes = QList<QList<QPointF>>;

// A stroke from point to point, drawn as a pen would report it, on a 240-pixel square.
QList<QPointF> line(std::initializer_list<QPointF> corners)
{
    // Each segment gets ten steps, and step 0 is skipped after the first segment because it
    // repeats the previous corner: two corners give 11 points, three give 21.
    QList<QPointF> out;
    const QList<QPointF> c(corners);
    for (int i = 1; i < c.size(); ++i)
        for (int s = i == 1 ? 0 : 1; s <= 10; ++s)
            out.append((c[i - 1] + (c[i] - c[i - 1]) * (s / 10.0)) * 240.0);
    return out;
}

struct Written {
    const char* expected;
    Strokes strokes;
};

const Written kCharacters[] = {
    {"一", {line({{0.15, 0.5}, {0.85, 0.5}})}},
    {"二", {line({{0.3, 0.3}, {0.7, 0.3}}), line({{0.15, 0.72}, {0.85, 0.72}})}},
    // Written smaller than the frame, as the enclosure 囗 is the one that fills it.
    {"口",
     {line({{0.3, 0.3}, {0.3, 0.7}}), line({{0.3, 0.3}, {0.7, 0.3}, {0.7, 0.7}}), line({{0.3, 0.7}, {0.7, 0.7}})}},
};

TEST(ImePadRecognizer, SimpleCharactersAreTheFirstCandidate)
{
    ImePadRecognizer recognizer;
    ASSERT_TRUE(recognizer.isReady()) << recognizer.errorText().toStdString();
    for (const Written& w : kCharacters) {
        const QStringList candidates = recognizer.recognize(w.strokes, QSizeF(240, 240), 10);
        ASSERT_FALSE(candidates.isEmpty());
        EXPECT_EQ(candidates.front(), QString::fromUtf8(w.expected)) << candidates.join(u' ').toStdString();
    }
}

TEST(ImePadRecognizer, AMissingModelIsReportedAndRecognisesNothing)
{
    // With no model file the recognizer reports itself not ready, and recognize gives no
    // candidates instead of failing.
    ImePadRecognizer recognizer(QStringLiteral("/nonexistent/handwriting-ja.model"));
    EXPECT_FALSE(recognizer.isReady());
    EXPECT_TRUE(recognizer.errorText().contains(QStringLiteral("見つかりません")));
    EXPECT_TRUE(recognizer.recognize(kCharacters[0].strokes, QSizeF(240, 240)).isEmpty());
}

TEST(ImePad, WrittenStrokesOfferCandidatesAndAClickInsertsTheCharacter)
{
    QWidget window;
    auto* edit = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    ImePad* pad = ImePad::showFor(&window);
    ASSERT_EQ(pad->target(), edit);

    // Drawn with the mouse on the writing area.
    const QList<QPointF> stroke = kCharacters[0].strokes.front();
    // The move events are built by hand so that each one carries the held left button in its
    // buttons state, as a real drag does.
    QTest::mousePress(pad->WritingArea, Qt::LeftButton, {}, stroke.front().toPoint());
    for (const QPointF& p : stroke) {
        QMouseEvent move(QEvent::MouseMove, p, pad->WritingArea->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(pad->WritingArea, &move);
    }
    QTest::mouseRelease(pad->WritingArea, Qt::LeftButton, {}, stroke.back().toPoint());
    ASSERT_EQ(pad->strokes().size(), 1);
    ASSERT_FALSE(pad->candidates().isEmpty());
    EXPECT_EQ(pad->CandidateButtons[0]->text(), QStringLiteral("一"));

    QTest::mouseClick(pad->CandidateButtons[0], Qt::LeftButton);
    EXPECT_EQ(edit->text(), QStringLiteral("一"));
    // Picking a candidate clears the strokes and disables the candidate buttons until something
    // new is written.
    EXPECT_TRUE(pad->strokes().isEmpty());  // ready for the next character
    EXPECT_FALSE(pad->CandidateButtons[0]->isEnabled());

    // Both strokes of the second character go in through addStroke, and one undo leaves exactly
    // one.
    for (const auto& s : kCharacters[1].strokes)
        pad->addStroke(s);
    pad->undoStroke();
    EXPECT_EQ(pad->strokes().size(), 1);
    pad->close();
}

} // namespace
