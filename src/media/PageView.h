#pragma once
// An animated page shown inside a host widget by a web view. Starting the browser engine
// takes a while, so the view is made only when asked (after the window is on the screen);
// a page asked for before that is remembered and shown as soon as the view exists.
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class PageView : public QObject {
    Q_OBJECT
public:
    explicit PageView(QWidget* host);
    ~PageView() override;

    // Another folder to look for the browser engine's module in, after the program's own.
    static void addModuleFolder(const QString& folder);

    void navigate(const QUrl& url);
    QUrl url() const { return m_url; }

    // Makes the web view inside the host and loads the page asked for so far. Without the
    // browser engine's module no view is made: the area says why instead, the first time.
    void createView();
    bool hasView() const { return m_view != nullptr; }
    QWidget* view() const;
    // The note shown in the page's place when no page can be shown (null until then).
    QWidget* unavailableNote() const { return m_unavailable; }

signals:
    void viewCreated();
    void viewUnavailable(const QString& why);
    void loadFinished(bool ok);

private:
    QWidget* m_host;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_unavailable;
    QUrl m_url;
};
