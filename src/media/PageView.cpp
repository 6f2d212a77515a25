#include "PageView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

namespace {

using CreateWebView = QWidget* (*)(QWidget*);

QStringList& moduleFolders()
{
    static QStringList folders;
    return folders;
}

// The browser engine's module lies beside the program (or in a folder a test or tool names).
CreateWebView webViewFactory()
{
    static CreateWebView factory = [] {
        QStringList folders = moduleFolders();
        folders.prepend(QCoreApplication::applicationDirPath());
        for (const QString& folder : folders) {
            const QString file = folder + QStringLiteral("/" KOSEI_WEB_MODULE);
            if (!QFileInfo::exists(file))
                continue;
            QLibrary module(file);
            if (auto f = reinterpret_cast<CreateWebView>(module.resolve("koseiCreateWebView")))
                return f;
        }
        return CreateWebView(nullptr);
    }();
    return factory;
}

} // namespace

void PageView::addModuleFolder(const QString& folder)
{
    moduleFolders().append(folder);
}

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
    if (m_view)
        m_view->setProperty("url", url);
}

void PageView::createView()
{
    if (m_view)
        return;
    // Without the browser engine the page area stays empty, as with a page that cannot load.
    const CreateWebView create = webViewFactory();
    if (!create)
        return;
    auto* layout = qobject_cast<QVBoxLayout*>(m_host->layout());
    if (!layout) {
        layout = new QVBoxLayout(m_host);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    QWidget* web = create(m_host);
    web->setObjectName(QStringLiteral("WebBrowser1"));
    connect(web, SIGNAL(loadFinished(bool)), this, SIGNAL(loadFinished(bool)));
    layout->addWidget(web);
    m_view = web;
    web->show();
    if (m_url.isValid())
        web->setProperty("url", m_url);
    emit viewCreated();
}
