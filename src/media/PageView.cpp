#include "PageView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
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
// When it cannot be had, why is kept to tell the user.
struct WebViewFactory {
    CreateWebView create = nullptr;
    QString whyNot;
};

const WebViewFactory& webViewFactory()
{
    static const WebViewFactory factory = [] {
        QStringList folders = moduleFolders();
        folders.prepend(QCoreApplication::applicationDirPath());
        QString loadError;
        for (const QString& folder : folders) {
            const QString file = folder + QStringLiteral("/" KOSEI_WEB_MODULE);
            if (!QFileInfo::exists(file))
                continue;
            QLibrary module(file);
            if (auto f = reinterpret_cast<CreateWebView>(module.resolve("koseiCreateWebView")))
                return WebViewFactory{f, {}};
            loadError = module.errorString();
        }
        if (!loadError.isEmpty())
            return WebViewFactory{nullptr,
                                  QStringLiteral("背景のページを表示できません。ページを表示する部品「%1」を読み込めません"
                                                 "でした。Qt WebEngine（パッケージ qt6-webengine）がインストールされて"
                                                 "いるか確かめて下さい。\n（%2）")
                                      .arg(QStringLiteral(KOSEI_WEB_MODULE), loadError)};
        return WebViewFactory{nullptr,
                              QStringLiteral("背景のページを表示できません。ページを表示する部品「%1」がプログラムの"
                                             "フォルダ（%2）にありません。")
                                  .arg(QStringLiteral(KOSEI_WEB_MODULE),
                                       QDir::toNativeSeparators(QCoreApplication::applicationDirPath()))};
    }();
    return factory;
}

// The host's layout, which gives the view (or the note in its place) the whole area.
QVBoxLayout* hostLayout(QWidget* host)
{
    auto* layout = qobject_cast<QVBoxLayout*>(host->layout());
    if (!layout) {
        layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    return layout;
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
    // Without the browser engine no page can be shown: the page area says why, once, in the
    // place of the page.
    const WebViewFactory& factory = webViewFactory();
    if (!factory.create) {
        if (m_unavailable)
            return;
        auto* note = new QLabel(factory.whyNot, m_host);
        note->setObjectName(QStringLiteral("PageUnavailable"));
        note->setWordWrap(true);
        note->setAlignment(Qt::AlignCenter);
        note->setMargin(8);
        // A press on it is a press on the page area (which the user may drag).
        note->setAttribute(Qt::WA_TransparentForMouseEvents);
        hostLayout(m_host)->addWidget(note);
        note->show();
        m_unavailable = note;
        emit viewUnavailable(factory.whyNot);
        return;
    }
    const CreateWebView create = factory.create;
    QVBoxLayout* layout = hostLayout(m_host);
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
