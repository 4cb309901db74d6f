/*
 * Ties the life of the music context to the main windows that use it. attach makes the context if
 * there is none and gives the window a hookup built on it, and detach takes that hookup back.
 * Teardown follows one order: the window forgets the hookup, the hookup is destroyed, and only
 * then may the context go, because the hookup refers to it.
 */
#include "app/MusicFeature.h"

#include "app/MainWindowMusicHookup.h"
#include "music/context/MVMusicContext.h"
#include "music/ui/adapters/MVMusicContextWindowManagers.h"
#include "music/ui/window/MVMusicWindowController.h"
#include "settings/Settings.h"
#include "uikit/WindowClock.h"

#include <QtCore/QUrl>

#include <boost/algorithm/string/predicate.hpp>

#include <memory>
#include <utility>

MusicFeature::MusicFeature() = default;

MusicFeature::~MusicFeature() {
    detach();
}

void MusicFeature::attach(MainWindowMusicHost& window) {
    // An earlier window must drop its pointer before the hookup behind it is replaced below.
    detach();
    if (!context_) {
        // The screens' spinners and tooltips tick on the window's event loop.
        MVMusicContext::Dependencies dependencies = MVMusicContext::Dependencies::standard();
        dependencies.clock = std::make_shared<MV::WindowClock>();
        context_ = std::make_unique<MVMusicContext>(environmentFor(Settings::instance().getMainPageURL()),
                                                    std::move(dependencies));
    }
    window_ = &window;
    MVMusicContext* context = context_.get();
    // The factory captures the bare context pointer, which stays valid because the hookup is
    // destroyed before the context.
    hookup_ = std::make_unique<MainWindowMusicHookup>(
        window, *context_, [context](MVMusicScreenContext* screens) -> std::unique_ptr<MVViewControllerWithNavigation> {
            return std::make_unique<MVMusicWindowController>(
                std::make_unique<MVMusicContextWindowManagers>(*context, *screens), screens);
        });
    window.setMusic(hookup_.get());
}

void MusicFeature::detach() {
    // window_ is not owned, so the window must still exist here: detach before deleting it. A
    // repeated call finds null and does nothing more.
    if (window_)
        window_->setMusic(nullptr);
    window_ = nullptr;
    hookup_.reset();
}

void MusicFeature::windowClosed() {
    detach();
    if (context_)
        context_->loginManager()->logout(false);
    context_.reset();
}

void MusicFeature::end() {
    detach();
    context_.reset();
}

int MusicFeature::environmentFor(const std::string& mainPageUrl) {
    const QUrl url(QString::fromStdString(mainPageUrl));
    const std::string domain = url.host().toStdString();
    // Text without a scheme parses as a path and leaves the host empty, which gives 0.
    if (!url.isValid() || domain.empty())
        return 0;
    const char* const prefixes[] = {"qa1", "qa2", "qa3"};
    for (int environment = 1; environment <= 3; ++environment) {
        if (boost::algorithm::istarts_with(domain, prefixes[environment - 1]))
            return environment;
    }
    return 0;
}
