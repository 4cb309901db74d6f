/*
 * Turns the URL of a page's navigation into the native command it stands for. Whole URLs from a
 * table are tried first, then the prefixes that carry an argument, then the URL's host against the
 * sign-in domains. The first match decides, and a URL that fits none of these steps gives None.
 * The tables are constant, so one call does not affect the next.
 */
#include "app/InPageCommand.h"

#include "net/Url.h"
#include "toolkit/LogMask.h"
#include "toolkit/LogRoute.h"

#include <boost/algorithm/string/predicate.hpp>

#include <utility>

namespace {

// A row matches when the whole URL equals its text apart from case; a URL with something appended
// does not match it.
struct EqualCommand {
    const char* url;
    InPageCommand command;
};

// In the order they are tested.
const EqualCommand equalCommands[] = {
    {"movaro:close", InPageCommand::Close},
    {"movaro:firmware", InPageCommand::Firmware},
    {"movaro:forcesync", InPageCommand::ForceSync},
    {"movaro:preferences", InPageCommand::Preferences},
    {"movaro:exportlogs", InPageCommand::ExportLogs},
    {"movaro:closepopup", InPageCommand::ClosePopup},
    {"movaro:getpopupurl", InPageCommand::GetPopupUrl},
    {"movaro:checkforupdates", InPageCommand::CheckForUpdates},
    {"movaro:startservice", InPageCommand::StartService},
    {"movaro:restart", InPageCommand::Restart},
    {"movaro:cancelupgrade", InPageCommand::CancelUpgrade},
    {"movaro:uninstall", InPageCommand::Uninstall},
    {"movaro:music", InPageCommand::Music},
    {"movaro:mainmenu", InPageCommand::MainMenu},
};

constexpr const char* MusicNativePrefix = "movaro:musicNative";
constexpr const char* GoToPrefix = "movaro:goto:";
constexpr const char* CloseAndGoToPrefix = "movaro:closeandgoto:";

// The target of a GoTo: only addresses the browser or the program itself opens.
std::string webTarget(const std::string& target) {
    for (const char* scheme : {"http://", "https://", "movaro://"}) {
        if (boost::algorithm::istarts_with(target, scheme))
            return target;
    }
    // The caller still returns its command with this empty argument: "movaro:goto:about:blank"
    // gives GoTo with no target.
    return std::string();
}

}  // namespace

InPageCommand InPageCommands::commandFromURL(const std::string& url, std::string& argument) {
    logInfoFormat("%s: finding command in URL: %s", "CEFWebViewDialog::commandFromURL",
                  MV::hidePasswordsAnywhereInLog(url).c_str());
    // Comparing whole URLs keeps "movaro:musicNative" from being taken for "movaro:music", and
    // "movaro:closeandgoto:" from being taken for "movaro:close".
    for (const EqualCommand& entry : equalCommands) {
        if (boost::algorithm::iequals(url, entry.url))
            return entry.command;
    }
    const std::string musicNative = MusicNativePrefix;
    if (boost::algorithm::istarts_with(url, musicNative)) {
        // The prefix has 18 characters and one separator is skipped, whatever it is:
        // "movaro:musicNative?a=1" gives "a=1". A URL that ends with the prefix needs the size
        // check, because substr from position 19 would throw std::out_of_range.
        argument = url.size() > musicNative.size() ? url.substr(musicNative.size() + 1) : std::string();
        return InPageCommand::MusicNative;
    }
    for (const auto& [prefix, command] : {std::make_pair(std::string(GoToPrefix), InPageCommand::GoTo),
                                          std::make_pair(std::string(CloseAndGoToPrefix), InPageCommand::CloseAndGoTo)}) {
        if (boost::algorithm::istarts_with(url, prefix)) {
            argument = webTarget(url.substr(prefix.size()));
            return command;
        }
    }
    MovaroWinToolkit::Url parsed;
    // The host is optional, so its presence is tested before it is read. A URL that does not parse
    // or has no host ends as None.
    if (parsed.Parse(url) && parsed.host && !parsed.host->empty()) {
        for (const char* domain : SignInDomains) {
            if (boost::algorithm::iends_with(*parsed.host, domain))
                return InPageCommand::ExternalLogin;
        }
    }
    return InPageCommand::None;
}
