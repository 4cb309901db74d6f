// The music feature's stand-in peers as a program of their own, to run the
// client against without any outside service: the stand-in web API with one
// account, and the stand-in watch behind stunnel with the key that the web
// API hands out for its music watch.
//
//   MOVARO_ROOT=<folder> stand_in_music_peers <user name> <password>
//
// It points the settings of the folder's program at the web API (its host
// and its throwaway CA) and picks the program's own sign-in page, prints
// "watch <address>" and "ready", and serves until SIGTERM or SIGINT.
// SIGUSR1 prints the files the watch holds; SIGUSR2 makes the watch go away
// (its tunnel ends) and, the next time, come back at the same address.

#include "settings/Settings.h"
#include "site/WebApiSettings.h"
#include "tests/peers/MusicPeers.h"
#include "tests/peers/PeerSignals.h"
#include "tests/peers/PskTunnel.h"
#include "tests/peers/StandInWatch.h"
#include "tests/peers/StandInWebApi.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool configure(const testpeers::StandInWebApi& webApi) {
    Settings& settings = Settings::instance();
    return settings.writeRegistryString(Site::WebApiSettings::HostValue, webApi.host()) &&
           settings.writeRegistryString("CACertificatesFile", webApi.caFile()) &&
           settings.writeRegistryDWORD("UseOnlineLoginFormForMusic", 0);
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
        std::fprintf(stderr, "stand_in_music_peers: cannot write the settings below %s\n", root);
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
