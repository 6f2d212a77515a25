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

    void navigate(const QUrl& url);
    QUrl url() const { return m_url; }

    // Makes the web view inside the host and loads the page asked for so far.
    void createView();
    bool hasView() const { return m_view != nullptr; }
    QWidget* view() const;

signals:
    void viewCreated();
    void loadFinished(bool ok);

private:
    QWidget* m_host;
    QPointer<QWidget> m_view;
    QUrl m_url;
};
