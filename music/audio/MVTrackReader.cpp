/*
 * Gathers what is known about a local audio file once, at creation, and afterwards hands out fresh
 * streams and transcoders for it. probe moves from cheap to costly: protection, duration and tags
 * first, then a trial set-up of decoder and encoder, and last the content key. A failure is kept
 * in error_ and skips the later steps, so a reader can exist for a file that cannot be played. The
 * tag rules work on a property callback, which makes them independent of the file.
 */
#include "music/audio/MVTrackReader.h"

#include "music/audio/EmptyReplayGainAnalyzer.h"
#include "music/audio/MP3GainAnalizer.h"
#include "music/audio/MVPCMDecoder.h"
#include "music/audio/MVPCMInputStream.h"
#include "music/audio/MVSBCEncoder.h"
#include "music/audio/MVSBCTranscoder.h"
#include "music/audio/MVSBCTranscoderProxy.h"
#include "music/audio/MVTrackReaderSettings.h"
#include "platform/media/MediaSource.h"
#include "toolkit/WinToolkit.h"

#include <algorithm>
#include <cctype>

namespace {

// The text after the last dot of the file name.
std::string extensionOf(const std::string& path) {
    // Cutting the folders off first keeps a dot in a folder name from counting: "a.b/song" has no
    // extension.
    size_t nameStart = path.find_last_of("/\\");
    std::string name = nameStart == std::string::npos ? path : path.substr(nameStart + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes;
    // hence the casts.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A text value; other kinds give "".
std::string textOf(const MVTrackReader::PropertyValue& value) {
    if (const std::string* text = std::get_if<std::string>(&value))
        return *text;
    return std::string();
}

bool isAbsent(const MVTrackReader::PropertyValue& value) {
    return std::holds_alternative<std::monostate>(value);
}

// A tag's values as a property: one value is a text, several a list.
MVTrackReader::PropertyValue propertyOf(std::optional<std::vector<std::string>> values) {
    if (!values)
        return std::monostate();
    // An empty list stays a list and so counts as present, not absent.
    if (values->size() == 1)
        return std::move(values->front());
    return std::move(*values);
}

}  // namespace

const char* const MVTrackReader::kTitle = "title";
const char* const MVTrackReader::kAlbumTitle = "album";
const char* const MVTrackReader::kArtist = "artist";
const char* const MVTrackReader::kAlbumArtist = "album_artist";

std::shared_ptr<MVTrackReader> MVTrackReader::create(std::shared_ptr<MVTrackReaderSettings> settings,
                                                     const std::string& path) {
    if (path.empty())
        return nullptr;
    std::shared_ptr<MVTrackReader> reader(new MVTrackReader(std::move(settings), path));
    // Runs before anyone else holds the reader, so its fields need no lock later. The reader is
    // returned even when this fails; error() tells.
    reader->probe();
    return reader;
}

MVTrackReader::MVTrackReader(std::shared_ptr<MVTrackReaderSettings> settings, const std::string& path)
    : settings_(std::move(settings)), path_(path) {}

void MVTrackReader::probe() {
    // One open of the file serves the probe, the tags and the decoder's set-up.
    // It reads only the header where that tells the type and the duration: a
    // scan builds a reader for every track of the library, and decodes none.
    auto source = std::make_unique<platform::MediaSource>();
    if (source->open(path_, platform::MediaSource::Reading::Header) == 0) {
        if (source->hasAudioStream() &&
            (source->isProtected() || source->formatTag() == platform::MediaSource::kTagDRM))
            error_ = Unsupported;
        std::optional<int64_t> duration = source->duration();
        // The source counts in units of 100 ns, 10000 to a millisecond: 1800000000 becomes 180000
        // ms, or three minutes. An unknown duration gives 0, while a file that did not open keeps
        // the initial -1.
        durationMs_ = duration ? *duration / 10000 : 0;
        // Holds source by reference, so the tags must be read before source is moved into the
        // decoder below.
        const PropertyReader read = [&source](const std::string& key) { return propertyOf(source->tag(key)); };
        title_ = titleFromProperties(read);
        artist_ = artistFromProperties(read);
        album_ = albumFromProperties(read);
    }
    // Checked outside the open block, so the extension alone marks the file unsupported, even if
    // it did not open.
    if (equalsIgnoringCase(extensionOf(path_), "m4p"))
        error_ = Unsupported;

    if (error_ == Ok) {
        // Both objects serve only this trial and go at the end of the block; playback makes its
        // own.
        MVPCMDecoder decoder(path_, pcmFormat);
        MVSBCEncoder encoder;
        // A source that did not open is opened again by the decoder, which
        // reports the failure.
        if (!decoder.open(std::move(source))) {
            error_ = SetupFailed;
        } else if (!encoder.setup(sbcSettings)) {
            error_ = SetupFailed;
        } else {
            if (decoder.isStarted() && decoder.length() == 0)
                decoder.setLength(decoder.computeLength(true));
            // 64-bit throughout: a 32-bit product wraps for tracks over about 6.7 hours.
            const uint64_t frames = decoder.length() / static_cast<uint64_t>(encoder.pcmBytesPerFrame());
            sbcSize_ = static_cast<int64_t>(frames * static_cast<uint64_t>(encoder.frameLength()));
        }
    }

    // Hashing reads the whole file, so it is spared for files that failed; their key stays empty.
    if (error_ == Ok)
        contentKey_ = MovaroWinToolkit::Md5OfFile(path_);
}

std::shared_ptr<Music::PCM::InputStream> MVTrackReader::createPCMStream() const {
    // Each call makes a separate decoder, so streams of one reader do not share a position. The
    // caller has to open the stream.
    return MVPCMInputStream::create(std::make_shared<MVPCMDecoder>(path_, pcmFormat));
}

std::shared_ptr<Music::ReplayGainAnalyzer> MVTrackReader::createReplayGainAnalyzer() const {
    if (settings_ && settings_->useReplayGain())
        return std::make_shared<Music::MP3GainAnalizer>();
    return std::make_shared<Music::EmptyReplayGainAnalyzer>();
}

std::shared_ptr<Music::SBC::Transcoder> MVTrackReader::createSBCTranscoder() const {
    return MVSBCTranscoderProxy::create(std::make_unique<MVSBCTranscoder>(sbcSettings));
}

std::string MVTrackReader::titleFromProperties(const MVTrackReader& reader) {
    return reader.title_;
}

std::string MVTrackReader::titleFromProperties(const PropertyReader& read) {
    PropertyValue title = read(kTitle);
    // Only a missing title falls back to the album; an empty text is kept.
    if (isAbsent(title))
        return textOf(read(kAlbumTitle));
    return textOf(title);
}

std::string MVTrackReader::artistFromProperties(const MVTrackReader& reader) {
    return reader.artist_;
}

std::string MVTrackReader::artistFromProperties(const PropertyReader& read) {
    PropertyValue artist = read(kArtist);
    if (isAbsent(artist))
        artist = read(kAlbumArtist);
    if (const auto* artists = std::get_if<std::vector<std::string>>(&artist)) {
        std::string joined;
        for (const std::string& name : *artists) {
            // The separator depends on the text so far, not on the index: "A" and "B" give "A;B",
            // while an empty first name adds no leading separator.
            if (!joined.empty())
                joined += ";";
            joined += name;
        }
        return joined;
    }
    return textOf(artist);
}

std::string MVTrackReader::albumFromProperties(const MVTrackReader& reader) {
    return reader.album_;
}

std::string MVTrackReader::albumFromProperties(const PropertyReader& read) {
    return textOf(read(kAlbumTitle));
}
