#include "PageView.h"

#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWidget>

#include <unistd.h>

namespace {

// The browser engine refuses to start its sandbox for the super-user; the pages are the
// program's own, so it runs without the sandbox then.
void allowRunningAsRoot()
{
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace

PageView::PageView(QWidget* host)
    : QObject(host)
    , m_host(host)
{
}

PageView::~PageView() = default;

QWidget* PageView::view() const
{
    return m_view;
}

void PageView::navigate(const QUrl& url)
{
    m_url = url;
    if (auto* web = qobject_cast<QWebEngineView*>(m_view))
        web->load(url);
}

void PageView::createView()
{
    if (m_view)
        return;
    allowRunningAsRoot();
    auto* layout = qobject_cast<QVBoxLayout*>(m_host->layout());
    if (!layout) {
        layout = new QVBoxLayout(m_host);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    auto* web = new QWebEngineView(m_host);
    web->setObjectName(QStringLiteral("WebBrowser1"));
    // The pages are decoration: no right-click menu with navigation in it.
    web->setContextMenuPolicy(Qt::NoContextMenu);
    connect(web, &QWebEngineView::loadFinished, this, &PageView::loadFinished);
    layout->addWidget(web);
    m_view = web;
    web->show();
    if (m_url.isValid())
        web->load(m_url);
    emit viewCreated();
}
