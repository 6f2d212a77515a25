#pragma once
// An animated page shown inside a host widget by a web view. Starting the browser engine
// takes a while and costs memory (the engine and the graphics driver it draws with), so the
// view is made only when asked (after the window is on the screen) and only for a page that is
// there to show; a page asked for before that is remembered and shown as soon as the view exists.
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

    // The page to show: a file of the program's own. The view shows this page and nothing
    // else: no other file, nothing from the network, no navigation by the page or by a drop.
    void navigate(const QUrl& url);
    QUrl url() const { return m_url; }

    // Makes the web view inside the host and loads the page asked for so far. Nothing is made
    // (and the engine is not started) when the page asked for is not a file that exists: the
    // area stays empty. Without the browser engine's module no view is made: the area says why
    // instead, the first time.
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
    void show(const QUrl& url);

    QWidget* m_host;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_unavailable;
    QUrl m_url;
};
