/*
 * Converts pad strokes into candidate characters with the zinnia library. The constructor loads
 * the model file once and either keeps the open recogniser or stores a message for the user in
 * m_error; isReady tells which. recognize scales each point from the writing area onto the model's
 * square, numbers the non-empty strokes, and returns the classifier's results in its order.
 */
#include "ImePadRecognizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zinnia.h>

namespace {

// The models are trained on characters written into a square of this size.
constexpr int kModelSide = 1000;

} // namespace

QString ImePadRecognizer::defaultModelPath()
{
    return QStringLiteral("/usr/share/tegaki/models/zinnia/handwriting-ja.model");
}

ImePadRecognizer::ImePadRecognizer(const QString& modelPath)
{
    // A missing file gives a message naming the path and the recogniser stays null, so recognize
    // returns nothing.
    if (!QFileInfo::exists(modelPath)) {
        m_error = QStringLiteral("手書き文字認識の辞書「%1」が見つかりません。"
                                 "パッケージ tegaki-zinnia-japanese を導入して下さい。")
                      .arg(QDir::toNativeSeparators(modelPath));
        return;
    }
    zinnia_recognizer_t* r = zinnia_recognizer_new();
    // A recogniser that was made but failed to open the model is destroyed here, so m_recognizer
    // is set only when it opened.
    if (!r || !zinnia_recognizer_open(r, QFile::encodeName(modelPath).constData())) {
        m_error = QStringLiteral("手書き文字認識の辞書「%1」を読み込めませんでした。")
                      .arg(QDir::toNativeSeparators(modelPath));
        if (r)
            zinnia_recognizer_destroy(r);
        return;
    }
    m_recognizer = r;
}

ImePadRecognizer::~ImePadRecognizer()
{
    if (m_recognizer)
        zinnia_recognizer_destroy(m_recognizer);
}

QStringList ImePadRecognizer::recognize(const QList<QList<QPointF>>& strokes, const QSizeF& area, int count) const
{
    QStringList out;
    // No model, no strokes or an area without size gives an empty list and calls nothing in
    // zinnia.
    if (!m_recognizer || strokes.isEmpty() || area.width() <= 0 || area.height() <= 0)
        return out;
    zinnia_character_t* c = zinnia_character_new();
    zinnia_character_set_width(c, kModelSide);
    zinnia_character_set_height(c, kModelSide);
    // Empty strokes are skipped without using up a number, so stroke ids stay consecutive from 0.
    size_t id = 0;
    for (const QList<QPointF>& stroke : strokes) {
        if (stroke.isEmpty())
            continue;
        for (const QPointF& p : stroke) {
            // For a 240-pixel area, x of 120 becomes 500; a point dragged outside, such as x of -5
            // scaling to -21, is clamped to 0.
            const int x = qBound(0, qRound(p.x() * kModelSide / area.width()), kModelSide);
            const int y = qBound(0, qRound(p.y() * kModelSide / area.height()), kModelSide);
            zinnia_character_add(c, id, x, y);
        }
        ++id;
    }
    if (id > 0) {
        if (zinnia_result_t* result = zinnia_recognizer_classify(m_recognizer, c, static_cast<size_t>(count))) {
            for (size_t i = 0; i < zinnia_result_size(result); ++i)
                out.append(QString::fromUtf8(zinnia_result_value(result, i)));
            zinnia_result_destroy(result);
        }
    }
    zinnia_character_destroy(c);
    return out;
}
