#pragma once
// The icon in the desktop's tray (where the desktop has one) that shows how many new messages
// have come since the user last looked at the received mail. It is there only while there is
// new mail; a click on it opens the received mail.
#include <QObject>
#include <QSystemTrayIcon>

#include <memory>

class NewMailTray : public QObject {
    Q_OBJECT
public:
    // A tray icon where the desktop has a tray; none (nullptr) where it has not.
    static std::unique_ptr<NewMailTray> createIfAvailable(QObject* parent = nullptr);
    explicit NewMailTray(QObject* parent = nullptr);

    // The number of new messages; 0 takes the icon away.
    void setCount(int count);
    int count() const { return m_count; }
    QSystemTrayIcon& icon() { return m_icon; }

    // The tray icon's picture for a count: the program's icon with the count on it.
    static QIcon pictureFor(int count);
    // Its tip: "新着メール 3 件".
    static QString tipFor(int count);

signals:
    // The user clicked the icon.
    void opened();

private:
    QSystemTrayIcon m_icon;
    int m_count = 0;
};
