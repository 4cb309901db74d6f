#pragma once

#include <memory>
#include <string>

class MainWindowMusicHost;
class MainWindowMusicHookup;
class MVMusicContext;

// The application's music feature: the one music context, made with the
// first main window and kept until a main window closes, and the music
// hookup of the main window now open. UI thread only.
class MusicFeature {
public:
    MusicFeature();
    ~MusicFeature();

    MusicFeature(const MusicFeature&) = delete;
    MusicFeature& operator=(const MusicFeature&) = delete;

    // Makes the music context when there is none, on the environment of the
    // configured main page, and hands the window its music hookup.
    void attach(MainWindowMusicHost& window);
    // The window's hookup goes; the window runs on without music.
    void detach();
    // The main window closed: its hookup goes, the music user is signed out
    // without reset and the context goes.
    void windowClosed();
    // The program ends: the hookup and the context go, the sign-in stays
    // for the next start.
    void end();

    MVMusicContext* context() const { return context_.get(); }

    // The web API environment of a main page: 1, 2 or 3 when its host begins
    // with "qa1", "qa2" or "qa3" in any case, else 0.
    static int environmentFor(const std::string& mainPageUrl);

private:
    std::unique_ptr<MVMusicContext> context_;
    MainWindowMusicHost* window_ = nullptr;
    std::unique_ptr<MainWindowMusicHookup> hookup_;
};
