// A web view and nothing else, on the program's local main page, served from
// the same embedded resources: the floor for the program's start and exit.
// It prints "loaded" once the page is in, and leaves its event loop on the
// session's stop request (SIGTERM), as the program does.
//
//   bare_web_view

#include "platform/StopSignal.h"
#include "resources/ResourcePaths.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QSocketNotifier>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineUrlRequestJob>
#include <QtWebEngineCore/QWebEngineUrlScheme>
#include <QtWebEngineCore/QWebEngineUrlSchemeHandler>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QApplication>

#include <cstdio>

namespace {

constexpr uint16_t kEnglish = 1033;

// "asset://local/MainPage.html" and "asset:/10/style.css": the page, or one
// of its files, by the last part of the path.
class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QString name = job->requestUrl().path().section('/', -1);
        const bool page = name.endsWith(".html", Qt::CaseInsensitive);
        QFile resource(QString::fromStdString(ResourcePaths::asset(
            page ? ResourcePaths::HtmlType : ResourcePaths::RawDataType, name.toStdString(), kEnglish)));
        if (!resource.open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* body = new QBuffer(job);
        body->setData(resource.readAll());
        job->reply(page ? "text/html" : name.endsWith(".css") ? "text/css"
                          : name.endsWith(".js")                ? "text/javascript"
                                                                : "application/octet-stream",
                   body);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QWebEngineUrlScheme asset("asset");
    asset.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    asset.setFlags(QWebEngineUrlScheme::CorsEnabled | QWebEngineUrlScheme::ContentSecurityPolicyIgnored |
                   QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(asset);
    QApplication application(argc, argv);

    platform::StopSignal stop;
    QSocketNotifier stopNotifier(stop.descriptor(), QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, [&] {
        stop.take();
        QApplication::quit();
    });

    AssetSchemeHandler handler;
    QWebEngineProfile::defaultProfile()->installUrlSchemeHandler("asset", &handler);
    QWebEngineView view;
    QObject::connect(&view, &QWebEngineView::loadFinished, [](bool ok) {
        std::printf("%s\n", ok ? "loaded" : "failed");
        std::fflush(stdout);
    });
    view.resize(900, 640);
    view.load(QUrl("asset://local/MainPage.html"));
    view.show();
    return QApplication::exec();
}
