#pragma once

#include "music/audio/TrackReader.h"

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class MVTrackReaderSettings;

// The reader of one local audio file. Its construction opens the file once
// for the protected-content check, the duration and the tags (reading its
// header, and its first packets only where the header leaves the type or the
// duration open), sets up a decoder on that same open file and an SBC encoder
// to compute the expected SBC size, and reads the whole file for its content
// key; it decodes no audio. Immutable afterwards, so one reader serves every
// track and thread that holds it.
class MVTrackReader : public Music::TrackReader {
public:
    // A property of the file: absent, a text, or a list of texts.
    using PropertyValue = std::variant<std::monostate, std::string, std::vector<std::string>>;
    // Reads one property by its key.
    using PropertyReader = std::function<PropertyValue(const std::string& key)>;

    // The property keys.
    static const char* const kTitle;
    static const char* const kAlbumTitle;
    static const char* const kArtist;
    static const char* const kAlbumArtist;

    // A reader of the file; settings may be empty (ReplayGain then stays
    // off). An empty pointer for an empty path.
    static std::shared_ptr<MVTrackReader> create(std::shared_ptr<MVTrackReaderSettings> settings,
                                                 const std::string& path);

    int error() const override { return error_; }
    std::shared_ptr<Music::PCM::InputStream> createPCMStream() const override;
    // The ReplayGain analyzer while the settings' switch is on (read at every
    // call), else the pass-through one.
    std::shared_ptr<Music::ReplayGainAnalyzer> createReplayGainAnalyzer() const override;
    std::shared_ptr<Music::SBC::Transcoder> createSBCTranscoder() const override;
    int64_t sbcSize() const override { return sbcSize_; }
    std::string contentKey() const override { return contentKey_; }

    const std::string& path() const { return path_; }
    // The track's duration in milliseconds; 0 when it cannot be read, -1
    // when the file did not open.
    int64_t durationMs() const { return durationMs_; }

    // The texts of the file's tags, as the reader's open of the file found
    // them ("" when it did not open), or as the property reader gives them.
    // The title, falling back to the album title when the file has none.
    static std::string titleFromProperties(const MVTrackReader& reader);
    static std::string titleFromProperties(const PropertyReader& read);
    // The artist, falling back to the album artist; several artists are
    // joined with ";".
    static std::string artistFromProperties(const MVTrackReader& reader);
    static std::string artistFromProperties(const PropertyReader& read);
    static std::string albumFromProperties(const MVTrackReader& reader);
    static std::string albumFromProperties(const PropertyReader& read);

private:
    MVTrackReader(std::shared_ptr<MVTrackReaderSettings> settings, const std::string& path);
    void probe();

    std::shared_ptr<MVTrackReaderSettings> settings_;
    std::string path_;
    int error_ = Ok;
    int64_t sbcSize_ = 0;
    std::string contentKey_;
    int64_t durationMs_ = -1;
    std::string title_;
    std::string artist_;
    std::string album_;
};
