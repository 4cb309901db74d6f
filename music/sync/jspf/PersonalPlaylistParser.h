#pragma once

#include "music/library/RemotePlaylist.h"
#include "webdav/ObjectInfo.h"
#include "webdav/Path.h"

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

namespace Music {
namespace JSPF {

// Reads one user playlist document into a watch playlist whose tracks know
// whether their audio files are on the watch. One parser per document.
class PersonalPlaylistParser {
public:
    // Answers for the files of the watch.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        // The watch's entry for the absolute path; empty when it has none.
        virtual std::shared_ptr<WebDav::ObjectInfo> fileInfo(const WebDav::Path& path) const = 0;
    };

    struct Parsed {
        // Empty when the text is not a playlist document of the form this
        // version reads.
        std::shared_ptr<const RemotePlaylist> playlist;
        // The document's identifier; empty when it has none.
        std::string identifier;
    };

    Parsed parse(const std::string& text, const WebDav::Path& path, const Delegate& delegate);

private:
    struct ParsedTrack {
        // The "location" text as the document has it; empty when none.
        std::string location;
        RemoteTrackPtr track;
    };

    void readIdentity(const Json::Value& playlist);
    void readTrack(const Json::Value& entry, const Delegate& delegate);
    void addItems();

    RemotePlaylist::Builder builder_;
    WebDav::Path path_;
    std::vector<ParsedTrack> tracks_;
    Json::Value sourceTracks_;
};

// Parses with a fresh parser.
PersonalPlaylistParser::Parsed parsePersonalPlaylist(const std::string& text, const WebDav::Path& path,
                                                     const PersonalPlaylistParser::Delegate& delegate);

}  // namespace JSPF
}  // namespace Music
