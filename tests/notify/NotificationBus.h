#pragma once
// A private session bus for one test, with the recording notification service on it: started
// by dbus-run-session, the way a desktop session starts its bus. The test process is pointed at
// that bus (DBUS_SESSION_BUS_ADDRESS) before anything in it opens the session bus, so the code
// under test finds it the way it finds the desktop's.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <functional>

class NotificationBus {
public:
    NotificationBus() = default;
    NotificationBus(const NotificationBus&) = delete;
    NotificationBus& operator=(const NotificationBus&) = delete;
    ~NotificationBus()
    {
        // The recorder ends when its input closes; dbus-run-session then ends the bus.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    // Starts the bus and the recorder (`arguments`: --markup, --no-service) and points this
    // process at the bus. False, with the reason in error(), when it could not be started.
    bool start(const QStringList& arguments = {})
    {
        m_process.setProgram(QStringLiteral("dbus-run-session"));
        m_process.setArguments(QStringList{QStringLiteral("--"), QStringLiteral(KOSEI_NOTIFICATION_RECORDER)} + arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(5000)) {
            m_error = QStringLiteral("dbus-run-session did not start: ") + m_process.errorString();
            return false;
        }
        QDeadlineTimer deadline(10000);
        while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(100);
        if (!m_process.canReadLine()) {
            m_error = QStringLiteral("the recorder did not report its bus");
            return false;
        }
        address = QString::fromUtf8(m_process.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        if (!QDBusConnection::sessionBus().isConnected()) {
            m_error = QStringLiteral("the session bus was opened before the test pointed it: ") + address;
            return false;
        }
        return true;
    }
    QString error() const { return m_error; }

    // Everything the service was sent, oldest first (objects with "method" and the arguments).
    QJsonArray recorded() const
    {
        QDBusReply<QString> reply = control(QStringLiteral("Recorded"), {});
        return QJsonDocument::fromJson(reply.value().toUtf8()).array();
    }
    // Only the Notify calls.
    QJsonArray notifications() const
    {
        QJsonArray out;
        for (const auto& entry : recorded())
            if (entry.toObject().value(QStringLiteral("method")) == QStringLiteral("Notify"))
                out.append(entry);
        return out;
    }
    // The user clicks the notification `id` / dismisses it.
    void click(uint id, const QString& action = QStringLiteral("default")) const
    {
        control(QStringLiteral("Invoke"), {id, action});
    }
    void dismiss(uint id) const { control(QStringLiteral("Dismiss"), {id}); }

    // Lets the event loop run until `done` holds or the time is up; returns `done()`.
    static bool waitFor(const std::function<bool()>& done, int ms = 5000)
    {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    QString address;

private:
    QDBusMessage control(const QString& method, const QVariantList& args) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("test.NotificationRecorder"),
                                                           QStringLiteral("/recorder"),
                                                           QStringLiteral("test.NotificationRecorder"), method);
        call.setArguments(args);
        return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    }

    QProcess m_process;
    QString m_error;
};
