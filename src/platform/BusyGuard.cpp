#include "BusyGuard.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace {

const char kHolderName[] = "koseimail-busy-guard";

// Installed on the application while guards live; it sees every window's close before the
// window does.
class CloseHolder : public QObject {
public:
    explicit CloseHolder(QObject* app) : QObject(app)
    {
        setObjectName(QString::fromLatin1(kHolderName));
        app->installEventFilter(this);
    }

    int depth = 0;

    // Asks again, after the handler holding the last guard has returned, for the closes that
    // were held back; each window once, in the order they were asked for.
    void release()
    {
        const QList<QPointer<QWidget>> held = std::move(m_held);
        m_held.clear();
        for (const QPointer<QWidget>& w : held)
            if (w)
                QMetaObject::invokeMethod(w.data(), &QWidget::close, Qt::QueuedConnection);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (depth == 0 || event->type() != QEvent::Close || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!w->isWindow() || qobject_cast<QDialog*>(w))
            return false;
        if (!m_held.contains(w))
            m_held.append(w);
        event->ignore();
        return true;
    }

private:
    QList<QPointer<QWidget>> m_held;
};

CloseHolder* holder(bool create)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    auto* h = app->findChild<CloseHolder*>(QString::fromLatin1(kHolderName), Qt::FindDirectChildrenOnly);
    if (!h && create)
        h = new CloseHolder(app);
    return h;
}

} // namespace

BusyGuard::BusyGuard()
{
    if (CloseHolder* h = holder(true))
        ++h->depth;
}

BusyGuard::~BusyGuard()
{
    CloseHolder* h = holder(false);
    if (h && --h->depth == 0)
        h->release();
}

bool BusyGuard::active()
{
    const CloseHolder* h = holder(false);
    return h && h->depth > 0;
}
