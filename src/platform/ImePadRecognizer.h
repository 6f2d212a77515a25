#pragma once
// Hand-writing recognition for the input-method pad: strokes in, candidate characters out,
// best first. The recognition itself is zinnia's, with the Japanese model of the tegaki
// project.
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

struct zinnia_recognizer_t;

class ImePadRecognizer {
public:
    static QString defaultModelPath();

    explicit ImePadRecognizer(const QString& modelPath = defaultModelPath());
    ~ImePadRecognizer();
    ImePadRecognizer(const ImePadRecognizer&) = delete;
    ImePadRecognizer& operator=(const ImePadRecognizer&) = delete;

    bool isReady() const { return m_recognizer != nullptr; }
    // Why the model could not be loaded (Japanese, for the user).
    QString errorText() const { return m_error; }

    // Each stroke is the points the pen passed, in the coordinates of an area of the given size.
    QStringList recognize(const QList<QList<QPointF>>& strokes, const QSizeF& area, int count = 10) const;

private:
    zinnia_recognizer_t* m_recognizer = nullptr;
    QString m_error;
};
