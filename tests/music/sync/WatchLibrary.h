#pragma once

#include "music/library/RemotePlaylist.h"
#include "music/sync/watchlibrary/AllTracksPlaylistUpdater.h"
#include "music/sync/watchlibrary/DuplicatePlaylists.h"
#include "music/sync/jspf/JSPFWriter.h"
#include "tests/peers/PskTunnel.h"
#include "tests/peers/StandInWatch.h"
#include "tests/support/TestSupport.h"
#include "webdav/Client.h"
#include "webdav/Connection.h"
#include "webdav/MVWebDavAPI.h"
#include "webdav/Path.h"
#include "webdav/Session.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace synctest {

enum class Transport { Plain, Tls };

inline std::string text(const std::shared_ptr<Music::JSPF::SerializedData>& data) {
    return std::string(data->data.begin(), data->data.end());
}

// The bytes of an audio file on the watch.
inline std::string audio(const std::string& key) {
    return "sbc audio of " + key;
}

// A playlist file's body as this program writes it, its tracks taken out
// and spaces in their place: read whole, it is a playlist without a track,
// of the length the folder's listing gives the file.
inline std::string withoutTracks(const std::string& body) {
    const std::string opening = "\"track\":[";
    const size_t start = body.find(opening);
    if (start == std::string::npos)
        return body;
    size_t end = start + opening.size();
    for (int depth = 1; end < body.size() && depth > 0; ++end) {
        if (body[end] == '[')
            ++depth;
        else if (body[end] == ']')
            --depth;
    }
    std::string emptied = body.substr(0, start + opening.size()) + "]" + body.substr(end);
    emptied.resize(body.size(), ' ');
    return emptied;
}

// A track uploaded to the playlist's folder.
inline Music::RemoteTrackPtr track(const std::string& folder, const std::string& key, const std::string& title,
                                   int seconds = 60) {
    Music::RemoteTrack::Builder builder;
    builder.track()->metadata.title = title;
    builder.track()->metadata.artist = "Artist";
    builder.track()->metadata.album = "Album";
    builder.track()->metadata.duration = seconds;
    builder.setKey(key);
    builder.setPath("/personal/" + folder + "/" + key + ".sbc", true);
    builder.setSize(int64_t(audio(key).size()));
    return builder.build();
}

// A playlist in "/personal/<folder>" whose items come from local files
// "/music/<title>.mp3".
inline std::shared_ptr<const Music::RemotePlaylist> playlist(const std::string& folder, const std::string& name,
                                                             const std::vector<Music::RemoteTrackPtr>& tracks) {
    Music::RemotePlaylist::Builder builder;
    builder.playlist()->description.identity = Music::PlaylistIdentity("machine", "id-" + name, "database");
    builder.playlist()->description.name = name;
    builder.setRemotePath("/personal/" + folder + "/playlist.jspf");
    for (const Music::RemoteTrackPtr& item : tracks)
        builder.content()->addItem("/music/" + item->metadata.title + ".mp3", item);
    return builder.build();
}

// Puts the playlist's file and its tracks' audio on the watch.
inline void seedPlaylist(testpeers::StandInWatch& watch, const std::shared_ptr<const Music::RemotePlaylist>& list) {
    const WebDav::Path file(list->remotePath);
    watch.addFolder(file.parent().str());
    for (const Music::RemoteTrackPtr& item : list->tracks)
        watch.addFile(item->path, audio(item->key()));
    watch.addFile(file.str(), text(Music::JSPF::writePlaylist(list)));
}

// Master and all-tracks playlists that agree with these playlists.
inline void seedMasterAndAllTracks(testpeers::StandInWatch& watch,
                                   const std::vector<std::shared_ptr<const Music::RemotePlaylist>>& lists) {
    auto master = std::make_shared<Music::MasterPlaylist>();
    // Keyed as the library keys them: a list without an identity that
    // names one playlist is a playlist of its own.
    Music::AllTracksPlaylistUpdater::PlaylistMap byKey;
    for (const auto& list : lists) {
        master->entries.push_back(
            {list->description.name, list->remotePath, Music::JSPF::writePlaylist(list)->identifier});
        const bool named = Music::DuplicatePlaylists::namesOnePlaylist(list->description.identity);
        byKey[named ? list->description.identity.text : list->remotePath] = list;
    }
    watch.addFile("/personal/playlists.jspf", text(Music::JSPF::writeMasterPlaylist(master, "/personal")));
    watch.addFile("/personal/playlist.jspf", text(Music::JSPF::writeAllTracksPlaylist(
                                                 Music::AllTracksPlaylistUpdater::collectTracks(byKey))));
}

// One stand-in watch, reached over plain HTTP or through a TLS-PSK tunnel,
// with helpers to fill it and to see what changed on it.
class WatchFixture {
public:
    static constexpr const char* kKey = "00112233445566778899aabbccddeeff";

    // False (with the reason in the test's output) when the transport cannot
    // be set up; skipped when stunnel4 is missing.
    bool open(Transport transport) {
        if (!watch.start())
            return false;
        WebDav::ConnectionConfig config{watch.baseUrl(), "", false};
        if (transport == Transport::Tls) {
            tunnel = std::make_unique<testpeers::PskTunnel>(watch.port(), kKey);
            if (!tunnel->start())
                return false;
            config = WebDav::ConnectionConfig{tunnel->baseUrl(), kKey, true};
        }
        connection = WebDav::Connection::create(config, std::make_shared<MVWebDavAPI>());
        session = connection->openSession();
        return session != nullptr;
    }

    WebDav::Client client(WebDav::CancellationFunction cancellation = nullptr) {
        return WebDav::Client(session->sender(), std::move(cancellation));
    }

    void seed(const std::shared_ptr<const Music::RemotePlaylist>& list) { seedPlaylist(watch, list); }

    void seedIndex(const std::vector<std::shared_ptr<const Music::RemotePlaylist>>& lists) {
        seedMasterAndAllTracks(watch, lists);
    }

    std::map<std::string, std::string> tree() const { return watch.tree("/"); }

    size_t mark() const { return watch.requests().size(); }

    // "METHOD target" of the requests since the mark, of the methods given
    // (all when none).
    std::vector<std::string> received(size_t from, const std::vector<std::string>& methods = {}) const {
        std::vector<std::string> lines;
        const auto requests = watch.requests();
        for (size_t i = from; i < requests.size(); ++i) {
            bool wanted = methods.empty();
            for (const std::string& method : methods)
                wanted = wanted || method == requests[i].method;
            if (wanted)
                lines.push_back(requests[i].method + " " + requests[i].target);
        }
        return lines;
    }

    std::vector<std::string> writes(size_t from) const { return received(from, {"PUT", "DELETE", "MKCOL"}); }

    testpeers::StandInWatch watch;
    std::unique_ptr<testpeers::PskTunnel> tunnel;
    std::shared_ptr<WebDav::Connection> connection;
    std::shared_ptr<WebDav::Session> session;
};

// The playlist folders of a stand-in watch's tree that hold no playlist
// file: what no reading can take for a playlist, and a cut delete must not
// leave behind.
inline std::vector<std::string> foldersWithoutPlaylistFile(const std::map<std::string, std::string>& tree) {
    std::vector<std::string> found;
    for (const auto& entry : tree) {
        if (entry.second == "<folder>" && WebDav::Path(entry.first).parent().str() == "/personal" &&
            tree.count(entry.first + "/playlist.jspf") == 0)
            found.push_back(entry.first);
    }
    return found;
}

}  // namespace synctest
