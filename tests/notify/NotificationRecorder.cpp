// A stand-in for the desktop's notification service, for tests: it owns the service's name on
// the session bus it is started on (a private one, from dbus-run-session), answers as a real
// service does, and records every notification it is sent. The test reads the record and
// plays the user's part (a click, a dismissal) through a second object on the bus.
//
//   notification_recorder [--markup] [--no-service]
//
// On start it writes its bus address as one line to standard output; it ends when its
// standard input closes (the test is over, or crashed), and dbus-run-session ends the bus.
// --markup: the service says it reads markup in the text. --no-service: the name is not taken,
// so the bus has no notification service at all.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>
#include <unistd.h>

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

class Service : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit Service(bool markup)
        : m_markup(markup)
    {
    }
    QJsonArray record;

public slots:
    QStringList GetCapabilities()
    {
        QStringList caps{QStringLiteral("body"), QStringLiteral("actions")};
        if (m_markup)
            caps << QStringLiteral("body-markup");
        return caps;
    }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = QStringLiteral("tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("notification_recorder");
    }
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout)
    {
        const uint id = replacesId != 0 ? replacesId : ++m_lastId;
        QJsonObject hintTexts;
        for (auto it = hints.begin(); it != hints.end(); ++it)
            hintTexts.insert(it.key(), it.value().toString());
        record.append(QJsonObject{{"method", "Notify"},
                                  {"id", qint64(id)},
                                  {"app_name", appName},
                                  {"replaces_id", qint64(replacesId)},
                                  {"app_icon", appIcon},
                                  {"summary", summary},
                                  {"body", body},
                                  {"actions", QJsonArray::fromStringList(actions)},
                                  {"hints", hintTexts},
                                  {"expire_timeout", expireTimeout}});
        return id;
    }
    void CloseNotification(uint id)
    {
        record.append(QJsonObject{{"method", "CloseNotification"}, {"id", qint64(id)}});
        emitClosed(id, 3); // closed by a call
    }

public:
    static void emitClosed(uint id, uint reason)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("NotificationClosed"));
        signal << id << reason;
        QDBusConnection::sessionBus().send(signal);
    }

private:
    bool m_markup;
    uint m_lastId = 0;
};

// What the test does as the user, and how it reads the record.
class Control : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "test.NotificationRecorder")
public:
    explicit Control(Service& service)
        : m_service(service)
    {
    }

public slots:
    QString Recorded() { return QString::fromUtf8(QJsonDocument(m_service.record).toJson(QJsonDocument::Compact)); }
    // The user clicks notification `id` (`action` "default": the notification itself).
    void Invoke(uint id, const QString& action)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
        signal << id << action;
        QDBusConnection::sessionBus().send(signal);
        Service::emitClosed(id, 2); // services close a notification once it is clicked
    }
    // The user dismisses notification `id`.
    void Dismiss(uint id) { Service::emitClosed(id, 2); }

private:
    Service& m_service;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "notification_recorder: no session bus\n");
        return 1;
    }
    Service service(args.contains(QStringLiteral("--markup")));
    Control control(service);
    bus.registerObject(QStringLiteral("/recorder"), &control, QDBusConnection::ExportAllSlots);
    bus.registerService(QStringLiteral("test.NotificationRecorder"));
    if (!args.contains(QStringLiteral("--no-service"))) {
        bus.registerObject(kPath, &service, QDBusConnection::ExportAllSlots);
        if (!bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
            std::fprintf(stderr, "notification_recorder: the service name is taken\n");
            return 1;
        }
    }
    std::printf("%s\n", qgetenv("DBUS_SESSION_BUS_ADDRESS").constData());
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return app.exec();
}

#include "NotificationRecorder.moc"
