#include "music/library/MVEmbeddedPicture.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

namespace {

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

}  // namespace

MVEmbeddedPicture::Status MVEmbeddedPicture::read(const std::string& path, std::string& bytes, int& error) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    // Track paths come from playlist files: only a plain local file may be
    // opened (a pipe or a device would block the worker on open), and nothing
    // in it may make the demuxer fetch anything else.
    std::error_code notRegular;
    if (!std::filesystem::is_regular_file(path, notRegular)) {
        error = AVERROR(notRegular ? notRegular.value() : EINVAL);
        return Status::OpenFailed;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* raw = nullptr;
    const std::string url = "file:" + path;
    error = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (error < 0)
        return Status::OpenFailed;
    std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
    error = 0;

    // Attached pictures are read into their stream's packet while the header
    // is parsed; the first one is the front picture.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 || stream->attached_pic.size <= 0)
            continue;
        bytes.assign(reinterpret_cast<const char*>(stream->attached_pic.data),
                     static_cast<size_t>(stream->attached_pic.size));
        return Status::Found;
    }
    return Status::NoPicture;
}
