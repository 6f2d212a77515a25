/*
 * Keeps a tray icon whose visibility follows a new-mail count. setCount ignores a repeated value
 * and hides the icon at zero; for any other count it sets a freshly painted picture and tip before
 * showing the icon. pictureFor builds one pixmap per size from baseIcon and paints the count in a
 * red disc on each. A click or double click on the icon is passed on as opened().
 * createIfAvailable hands back no object at all where the desktop has no tray.
 */
#include "NewMailTray.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The program's own icon from the desktop's icon theme when it is installed; otherwise an
// envelope drawn here, so that the tray never shows an empty square.
QPixmap baseIcon(int size)
{
    const QIcon themed = QIcon::fromTheme(QStringLiteral("koseimail"));
    if (!themed.isNull())
        return themed.pixmap(size, size);
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The envelope body spans 6% to 94% of the width and 20% to 82% of the height; at 16 pixels
    // that is a 14.08 by 9.92 rectangle starting at (0.96, 3.2).
    const QRectF body(size * 0.06, size * 0.2, size * 0.88, size * 0.62);
    p.setPen(QPen(QColor(40, 70, 140), size / 24.0));
    p.setBrush(QColor(245, 245, 250));
    p.drawRoundedRect(body, size * 0.06, size * 0.06);
    QPainterPath flap;
    flap.moveTo(body.topLeft());
    // The flap is a V from both top corners down to the middle, 55% of the way down the body.
    flap.lineTo(body.center().x(), body.top() + body.height() * 0.55);
    flap.lineTo(body.topRight());
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
    return pixmap;
}

} // namespace

std::unique_ptr<NewMailTray> NewMailTray::createIfAvailable(QObject* parent)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return nullptr;
    return std::make_unique<NewMailTray>(parent);
}

NewMailTray::NewMailTray(QObject* parent)
    : QObject(parent)
{
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            emit opened();
    });
}

void NewMailTray::setCount(int count)
{
    // Negative counts become 0 and so hide the icon. A repeated count returns here without
    // repainting, and because m_count starts at 0, a first setCount(0) does nothing.
    count = qMax(0, count);
    if (count == m_count)
        return;
    m_count = count;
    if (count == 0) {
        m_icon.hide();
        return;
    }
    m_icon.setIcon(pictureFor(count));
    m_icon.setToolTip(tipFor(count));
    m_icon.show();
}

QString NewMailTray::tipFor(int count)
{
    return QStringLiteral("新着メール %1 件").arg(count);
}

QIcon NewMailTray::pictureFor(int count)
{
    QIcon icon;
    // Several sizes go into one QIcon so that the tray can pick the pixmap nearest to its own icon
    // size.
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = baseIcon(size);
        // A count of 0 or less leaves the plain base icon for every size.
        if (count > 0) {
            // The count in a red disc at the lower right, readable down to 16 pixels.
            const QString text = count > 99 ? QStringLiteral("99+") : QString::number(count);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            // The disc's diameter is 60% of the icon for one digit and 72% for two digits or
            // "99+"; at 16 pixels that is 9.6 or 11.52.
            const qreal d = size * (text.size() > 1 ? 0.72 : 0.6);
            const QRectF disc(size - d, size - d, d, d);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(210, 30, 30));
            p.drawEllipse(disc);
            QFont font = p.font();
            font.setBold(true);
            // The font shrinks as the text grows, with 6 pixels as the floor: at 16 pixels "5"
            // gets int(9.6 × 0.7) = 6, and "99+" gets int(11.52 × 0.42) = 4, which is raised to 6.
            font.setPixelSize(qMax(6, int(d * (text.size() > 2 ? 0.42 : text.size() > 1 ? 0.55 : 0.7))));
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(disc, Qt::AlignCenter, text);
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}
