// The music feature's stand-in peers as a program of their own, to run the
// client against without any outside service: the stand-in web API with one
// account, and the stand-in watch behind stunnel with the key that the web
// API hands out for its music watch.
//
//   MOVARO_ROOT=<folder> stand_in_music_peers <user name> <password>
//
// It points the settings of the folder's program at the web API (its host
// and its throwaway CA) and picks the program's own sign-in page, prints
// "watch <address>" and "ready", and serves until SIGTERM or SIGINT. What the
// settings store has to say about their file (a damaged one kept aside, one
// it may not read) goes to stderr.
// SIGUSR1 prints the files the watch holds; SIGUSR2 makes the watch go away
// (its tunnel ends) and, the next time, come back at the same address.

#include "platform/Registry.h"
#include "settings/Settings.h"
#include "site/WebApiSettings.h"
#include "tests/peers/MusicPeers.h"
#include "tests/peers/PeerSignals.h"
#include "tests/peers/PskTunnel.h"
#include "tests/peers/StandInWatch.h"
#include "tests/peers/StandInWebApi.h"
#include "toolkit/LogRoute.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

bool configure(const testpeers::StandInWebApi& webApi) {
    Settings& settings = Settings::instance();
    return settings.writeRegistryString(Site::WebApiSettings::HostValue, webApi.host()) &&
           settings.writeRegistryString("CACertificatesFile", webApi.caFile()) &&
           settings.writeRegistryDWORD("UseOnlineLoginFormForMusic", 0);
}

void printWarning(const std::string& text, LogLevel level) {
    if (level <= LogLevelWarning)
        std::fprintf(stderr, "stand_in_music_peers: %s\n", text.c_str());
}

std::string ownerOf(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry ? entry->pw_name : std::to_string(uid);
}

// The mode as ls shows it ("-rw-------").
std::string modeText(mode_t mode) {
    std::string text = S_ISDIR(mode) ? "d" : "-";
    const char* const letters = "rwxrwxrwx";
    for (int bit = 0; bit < 9; ++bit)
        text += (mode & (0400 >> bit)) ? letters[bit] : '-';
    return text;
}

// Names the settings file, or the nearest folder above it that exists, when
// this user may not write it, with its owner and mode and what gives the demo
// its settings back; the store's own line above says any other reason.
void sayWhyTheSettingsFail(const std::string& root) {
    const std::string hive = platform::Registry::hivePath(platform::Hive::CurrentUser);
    std::filesystem::path blocked = hive;
    struct stat status {};
    while (::stat(blocked.c_str(), &status) != 0 && blocked.has_relative_path())
        blocked = blocked.parent_path();
    const bool folder = S_ISDIR(status.st_mode);
    if (::access(blocked.c_str(), folder ? R_OK | W_OK | X_OK : R_OK | W_OK) == 0) {
        std::fprintf(stderr, "stand_in_music_peers: cannot write the demo's settings to %s\n", hive.c_str());
        return;
    }
    const bool mine = status.st_uid == ::getuid();
    const std::string fix =
        mine ? std::string("let yourself read and write it (chmod u+rw") + (folder ? "x" : "") + " \"" +
                   blocked.string() + "\")"
             : "give the run's folder back to yourself (sudo chown -R " + ownerOf(::getuid()) + " \"" + root + "\")";
    std::fprintf(stderr,
                 "stand_in_music_peers: cannot write the demo's settings to %s: you may not read and write %s "
                 "(owner %s, mode %s%s). The demo writes them at each start: %s or set MOVARO_ROOT to another "
                 "folder, then start the demo again.\n",
                 hive.c_str(), blocked == hive ? "it" : blocked.c_str(), ownerOf(status.st_uid).c_str(),
                 modeText(status.st_mode).c_str(), mine ? "" : "; a run through sudo leaves such files", fix.c_str());
}

void printWatch(const testpeers::StandInWatch& watch) {
    for (const auto& entry : watch.tree("/personal")) {
        const bool folder = entry.second == "<folder>";
        std::printf("  %s%s\n", entry.first.c_str(),
                    folder ? "/" : (" (" + std::to_string(entry.second.size()) + " bytes)").c_str());
    }
    std::fflush(stdout);
}

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const char* root = std::getenv("MOVARO_ROOT");
    if (argc != 3 || !root || !*root) {
        std::fprintf(stderr, "usage: MOVARO_ROOT=<folder> stand_in_music_peers <user name> <password>\n");
        return 2;
    }
    testpeers::PeerSignals signals;
    LogRoute::setSink(&printWarning);

    testpeers::StandInWebApi webApi(Site::WebApiSettings::DefaultClientCredential);
    webApi.setAccount(argv[1], argv[2]);
    testpeers::StandInWatch watch;
    if (!webApi.start(std::string(root) + "/demo/web-api") || !watch.start()) {
        std::fprintf(stderr, "stand_in_music_peers: cannot start the web API or the watch\n");
        return 1;
    }
    testpeers::PskTunnel tunnel(watch.port(), testpeers::MusicPeers::WatchKey);
    if (!tunnel.start()) {
        std::fprintf(stderr, "stand_in_music_peers: cannot start stunnel in front of the watch\n");
        return 1;
    }
    if (!configure(webApi)) {
        sayWhyTheSettingsFail(root);
        return 1;
    }
    std::printf("watch %s\nready\n", tunnel.baseUrl().c_str());
    std::fflush(stdout);

    bool watchAway = false;
    for (int signal = signals.wait(); signal == SIGUSR1 || signal == SIGUSR2; signal = signals.wait()) {
        if (signal == SIGUSR1) {
            printWatch(watch);
        } else if (watchAway) {
            watchAway = !tunnel.start();
            say(watchAway ? "the watch cannot come back" : "the watch is back");
        } else {
            tunnel.stop();
            watchAway = true;
            say("the watch is gone");
        }
    }
    tunnel.stop();
    watch.stop();
    webApi.stop();
    return 0;
}
