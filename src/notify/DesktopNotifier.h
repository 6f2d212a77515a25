#pragma once
// One notification of this program on the desktop, through the freedesktop notification
// service on the session bus (org.freedesktop.Notifications). A new one takes the place of the
// one still shown, so the desktop never piles up several of them; a click on it (the service's
// "default" action) is reported by activated().
//
// Every call is sent without waiting for the answer, so a slow or hung service never holds the
// windows. Without a session bus, or without a notification service on it, nothing is shown and
// nothing else changes.
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    // The desktop's session bus.
    explicit DesktopNotifier(QObject* parent = nullptr);
    DesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);

    // False when there is no session bus to send to.
    bool hasBus() const;

    // Shows a notification with a title line and a text (plain text: line breaks are kept,
    // nothing else is taken as markup).
    void show(const QString& summary, const QString& body);
    // Takes this program's notification off the desktop, if one is shown.
    void withdraw();

    // The service's id of the notification shown now; 0 when none is known to be shown.
    uint shownId() const { return m_id; }

signals:
    // The user clicked the notification.
    void activated();
    // The service took the notification (it is being shown) under this id.
    void shown(uint id);
    // The notification could not be sent (no service on the bus, or it refused it).
    void failed(const QString& reason);

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onNotificationClosed(uint id, uint reason);

private:
    void send();

    QDBusConnection m_bus;
    uint m_id = 0;
    // Whether the service takes markup in the text (asked once, before the first notification).
    std::optional<bool> m_markup;
    bool m_inFlight = false;
    // The newest notification asked for while a call was still going; sent once it returns, so
    // that it can take the place of the one before.
    struct Request {
        QString summary, body;
    };
    std::optional<Request> m_waiting;
    bool m_withdrawWaiting = false;
};
