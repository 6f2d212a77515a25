#include "DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action a service runs when the notification itself is clicked.
const QString kDefaultAction = QStringLiteral("default");
// Long enough for a busy desktop; a service that takes longer is taken as not answering.
constexpr int kCallTimeoutMs = 5000;

QDBusMessage call(const QString& method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

// The text as the service shows it when it reads markup: only what could be taken as markup is
// escaped (the characters themselves are shown as they are).
QString asMarkup(const QString& text)
{
    return text.toHtmlEscaped();
}

} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent)
    : DesktopNotifier(QDBusConnection::sessionBus(), parent)
{
}

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    // Only the signals of the notification service (its owner on the bus) are listened to:
    // another program cannot pretend a click by sending the same signal itself.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

bool DesktopNotifier::hasBus() const
{
    return m_bus.isConnected();
}

void DesktopNotifier::show(const QString& summary, const QString& body)
{
    if (!hasBus())
        return;
    m_waiting = Request{summary, body};
    m_withdrawWaiting = false;
    if (!m_inFlight)
        send();
}

void DesktopNotifier::withdraw()
{
    if (!hasBus())
        return;
    m_waiting.reset();
    if (m_inFlight) {
        // The id of the notification on its way is not known yet.
        m_withdrawWaiting = true;
        return;
    }
    if (m_id == 0)
        return;
    QDBusMessage close = call(QStringLiteral("CloseNotification"));
    close << m_id;
    m_bus.asyncCall(close, kCallTimeoutMs);
    m_id = 0;
}

void DesktopNotifier::send()
{
    if (!m_markup.has_value()) {
        // Asked once: whether the text may carry markup decides how it is escaped.
        m_inFlight = true;
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call(QStringLiteral("GetCapabilities")), kCallTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            m_inFlight = false;
            QDBusPendingReply<QStringList> reply = *w;
            if (reply.isError()) {
                // No service to ask: nothing can be shown now. Asked again with the next one.
                m_waiting.reset();
                m_withdrawWaiting = false;
                emit failed(reply.error().message());
                return;
            }
            m_markup = reply.value().contains(QStringLiteral("body-markup"));
            if (m_waiting)
                send();
        });
        return;
    }
    if (m_withdrawWaiting) {
        m_withdrawWaiting = false;
        withdraw();
    }
    if (!m_waiting)
        return;
    const Request request = *m_waiting;
    m_waiting.reset();

    QVariantMap hints;
    // Lets the desktop show the program's own name and icon, and file the notification as mail.
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("koseimail"));
    hints.insert(QStringLiteral("category"), QStringLiteral("email.arrived"));
    QDBusMessage notify = call(QStringLiteral("Notify"));
    notify << QStringLiteral("個性メール") << m_id << QStringLiteral("koseimail") << request.summary
           << (*m_markup ? asMarkup(request.body) : request.body)
           << QStringList{kDefaultAction, QStringLiteral("開く")} << hints << -1;
    m_inFlight = true;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(notify, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        m_inFlight = false;
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            m_id = 0;
            // The service may have gone and another come: ask the next one afresh.
            m_markup.reset();
            emit failed(reply.error().message());
        } else {
            m_id = reply.value();
            emit shown(m_id);
        }
        if (m_waiting || m_withdrawWaiting)
            send();
    });
}

void DesktopNotifier::onActionInvoked(uint id, const QString& action)
{
    if (id == 0 || id != m_id || action != kDefaultAction)
        return;
    emit activated();
}

void DesktopNotifier::onNotificationClosed(uint id, uint /*reason*/)
{
    if (id != 0 && id == m_id)
        m_id = 0;
}
