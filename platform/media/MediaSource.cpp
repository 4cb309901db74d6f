#include "platform/media/MediaSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

namespace platform {

namespace {

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct ResamplerFreer {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct DictionaryFreer {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

// FFmpeg writes its own diagnostics to stderr; the program reports failures
// through its own log lines instead.
void silenceLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// Opens only plain local files: a file's content must never make the demuxer
// fetch other resources (a playlist-like file naming URLs, say).
int openInput(const std::string& path, FormatPtr& format) {
    silenceLibraryLog();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // Files are only read from start to end: a small seek index keeps the
    // memory of a long track as flat as that of a short one.
    av_dict_set(&options, "indexmem", "65536", 0);
    AVFormatContext* raw = nullptr;
    const std::string url = "file:" + path;
    int result = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0)
        return result;
    format.reset(raw);
    return 0;
}

// What real audio uses. A file claiming more (a damaged or hostile header)
// would make the resampler allocate by the claimed rate: gigabytes for a
// file of a hundred bytes.
const int kHighestSampleRate = 768000;
const int kMostChannels = 32;

bool isPlausible(int sampleRate, int channels) {
    return sampleRate >= 1 && sampleRate <= kHighestSampleRate && channels >= 1 && channels <= kMostChannels;
}

// A stream may leave its rate or channels untold (0) until its frames are
// decoded; those are judged one by one.
bool claimsImplausible(const AVCodecParameters& parameters) {
    return parameters.sample_rate < 0 || parameters.sample_rate > kHighestSampleRate ||
           parameters.ch_layout.nb_channels < 0 || parameters.ch_layout.nb_channels > kMostChannels;
}

// No real track runs for a month; a longer claim is damage, not a duration.
const int64_t kLongestDuration = int64_t{30} * 24 * 3600 * AV_TIME_BASE;

bool isEncryptedEntry(uint32_t codecTag) {
    return codecTag == MKTAG('d', 'r', 'm', 's') || codecTag == MKTAG('e', 'n', 'c', 'a');
}

int firstAudioStream(const AVFormatContext& format) {
    for (unsigned i = 0; i < format.nb_streams; ++i)
        if (format.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            return static_cast<int>(i);
    return -1;
}

bool isWav(const AVFormatContext& format) {
    return std::strcmp(format.iformat->name, "wav") == 0;
}

// A WAV header that calls its data 16-bit PCM may hide compressed audio (a
// CD's DTS or AC3 stored as PCM): the demuxer looks for that in the first
// packets, and what it finds decides the codec.
bool labelsItsDataPcm(const AVFormatContext& format, const AVStream& stream) {
    return isWav(format) && stream.codecpar->codec_id == AV_CODEC_ID_PCM_S16LE;
}

// Compressed audio stored as PCM shows its frames from the start of the data,
// well within this much of it; the demuxer would otherwise probe up to 32
// packets, anew at each doubling of what it holds.
const int64_t kPcmLabelProbeBytes = 32768;

// Whether the header told all a probe needs of the first audio stream (its
// codec and duration) in a container whose header describes its streams
// completely, with nothing beside that stream but attached pictures: reading
// packets would then only confirm it. Other containers, and headers that leave
// the codec or the duration to the packets, are read as a decoder reads them.
bool headerTellsTheAudio(const AVFormatContext& format) {
    static const char* const kDescribedByTheirHeader[] = {"mp3", "mov,mp4,m4a,3gp,3g2,mj2", "flac", "wav", "asf"};
    if (std::none_of(std::begin(kDescribedByTheirHeader), std::end(kDescribedByTheirHeader),
                     [&format](const char* name) { return std::strcmp(format.iformat->name, name) == 0; }))
        return false;
    const int audio = firstAudioStream(format);
    if (audio < 0)
        return false;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVStream& stream = *format.streams[i];
        if (static_cast<int>(i) != audio) {
            if (!(stream.disposition & AV_DISPOSITION_ATTACHED_PIC))
                return false;
            continue;
        }
        if (stream.codecpar->codec_id == AV_CODEC_ID_NONE || stream.duration == AV_NOPTS_VALUE ||
            stream.duration <= 0 || labelsItsDataPcm(format, stream))
            return false;
    }
    return true;
}

// The file's duration as the stream information would give it from the
// header's values: the container's own, else the longest stream's.
int64_t durationFromHeader(const AVFormatContext& format) {
    if (format.duration != AV_NOPTS_VALUE)
        return format.duration;
    int64_t longest = AV_NOPTS_VALUE;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVStream& stream = *format.streams[i];
        if (stream.duration != AV_NOPTS_VALUE)
            longest = std::max(longest, av_rescale_q(stream.duration, stream.time_base, AV_TIME_BASE_Q));
    }
    return longest;
}

}  // namespace

struct MediaSource::State {
    FormatPtr format;
    int audioIndex = -1;
    // In microseconds, or AV_NOPTS_VALUE.
    int64_t duration = AV_NOPTS_VALUE;
    // The container's tags as its header gave them, before any packet was read.
    std::unique_ptr<AVDictionary, DictionaryFreer> tags;

    std::unique_ptr<AVCodecContext, CodecFreer> codec;
    std::unique_ptr<SwrContext, ResamplerFreer> resampler;
    std::unique_ptr<AVPacket, PacketFreer> packet;
    std::unique_ptr<AVFrame, FrameFreer> frame;

    // The input side the resampler was made for; a frame that differs makes a new one.
    AVChannelLayout inputLayout{};
    int inputFormat = -1;
    int inputRate = 0;

    AVChannelLayout outputLayout{};
    int outputRate = 0;

    bool draining = false;
    bool ended = false;

    ~State() {
        av_channel_layout_uninit(&inputLayout);
        av_channel_layout_uninit(&outputLayout);
    }

    AVStream* audioStream() const { return audioIndex >= 0 ? format->streams[audioIndex] : nullptr; }

    int outputFrameBytes() const { return outputLayout.nb_channels * 2; }

    // Appends what the resampler still holds to pcm.
    bool flushResampler(std::vector<uint8_t>& pcm) {
        if (!resampler)
            return true;
        int wanted = swr_get_out_samples(resampler.get(), 0);
        if (wanted <= 0)
            return true;
        size_t offset = pcm.size();
        pcm.resize(offset + static_cast<size_t>(wanted) * outputFrameBytes());
        uint8_t* out = pcm.data() + offset;
        int made = swr_convert(resampler.get(), &out, wanted, nullptr, 0);
        if (made < 0) {
            pcm.resize(offset);
            return false;
        }
        pcm.resize(offset + static_cast<size_t>(made) * outputFrameBytes());
        return true;
    }

    // Makes the resampler for the frame's input side when there is none yet or
    // the input changed; the output side never changes.
    ReadResult prepareResampler(const AVFrame* input, std::vector<uint8_t>& pcm) {
        if (!isPlausible(input->sample_rate, input->ch_layout.nb_channels))
            return ReadResult::Failed;
        AVChannelLayout layout{};
        if (input->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, input->ch_layout.nb_channels);
        else if (av_channel_layout_copy(&layout, &input->ch_layout) < 0)
            return ReadResult::Failed;

        bool same = resampler && inputFormat == input->format && inputRate == input->sample_rate &&
                    av_channel_layout_compare(&inputLayout, &layout) == 0;
        if (same) {
            av_channel_layout_uninit(&layout);
            return ReadResult::Data;
        }
        if (!flushResampler(pcm)) {
            av_channel_layout_uninit(&layout);
            return ReadResult::Failed;
        }
        resampler.reset();
        av_channel_layout_uninit(&inputLayout);
        inputLayout = layout;
        inputFormat = input->format;
        inputRate = input->sample_rate;

        SwrContext* made = nullptr;
        int result = swr_alloc_set_opts2(&made, &outputLayout, AV_SAMPLE_FMT_S16, outputRate, &inputLayout,
                                         static_cast<AVSampleFormat>(inputFormat), inputRate, 0, nullptr);
        if (result >= 0)
            result = swr_init(made);
        if (result < 0) {
            swr_free(&made);
            return ReadResult::TypeChanged;
        }
        resampler.reset(made);
        return ReadResult::Data;
    }

    ReadResult convert(const AVFrame* input, std::vector<uint8_t>& pcm) {
        ReadResult prepared = prepareResampler(input, pcm);
        if (prepared != ReadResult::Data)
            return prepared;
        int wanted = swr_get_out_samples(resampler.get(), input->nb_samples);
        if (wanted <= 0)
            return ReadResult::Data;
        size_t offset = pcm.size();
        pcm.resize(offset + static_cast<size_t>(wanted) * outputFrameBytes());
        uint8_t* out = pcm.data() + offset;
        int made = swr_convert(resampler.get(), &out, wanted, const_cast<const uint8_t**>(input->extended_data),
                               input->nb_samples);
        if (made < 0)
            return ReadResult::Failed;
        pcm.resize(offset + static_cast<size_t>(made) * outputFrameBytes());
        return ReadResult::Data;
    }
};

MediaSource::MediaSource() : state_(std::make_unique<State>()) {}

MediaSource::~MediaSource() = default;

int MediaSource::open(const std::string& path, Reading reading) {
    close();
    int result = openInput(path, state_->format);
    if (result < 0)
        return result;
    // Reading the stream information reads packets, and some demuxers update
    // their tags from what they meet there; the header's tags are the file's.
    AVDictionary* tags = nullptr;
    result = av_dict_copy(&tags, state_->format->metadata, 0);
    state_->tags.reset(tags);
    if (result < 0) {
        close();
        return result;
    }
    AVFormatContext* format = state_->format.get();
    const bool headerOnly = reading == Reading::Header && headerTellsTheAudio(*format);
    if (headerOnly) {
        state_->duration = durationFromHeader(*format);
    } else {
        const int audio = firstAudioStream(*format);
        if (reading == Reading::Header && audio >= 0 && labelsItsDataPcm(*format, *format->streams[audio]))
            format->probesize = kPcmLabelProbeBytes;
        result = avformat_find_stream_info(format, nullptr);
        if (result < 0) {
            close();
            return result;
        }
        state_->duration = format->duration;
    }
    state_->audioIndex = firstAudioStream(*format);
    const AVStream* stream = state_->audioStream();
    if (stream && claimsImplausible(*stream->codecpar)) {
        close();
        return AVERROR_INVALIDDATA;
    }
    return 0;
}

void MediaSource::close() {
    state_ = std::make_unique<State>();
}

bool MediaSource::isOpen() const {
    return state_->format != nullptr;
}

bool MediaSource::hasAudioStream() const {
    return state_->audioStream() != nullptr;
}

uint32_t MediaSource::formatTag() const {
    const AVStream* stream = state_->audioStream();
    if (!stream)
        return 0;
    const AVCodecParameters* parameters = stream->codecpar;
    switch (parameters->codec_id) {
    case AV_CODEC_ID_NONE:
        // A codec FFmpeg does not know keeps the tag the file gave it.
        return parameters->codec_tag <= 0xFFFF ? parameters->codec_tag : 0;
    case AV_CODEC_ID_AAC:
        return kTagAAC;
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
        return kTagMPEG;
    case AV_CODEC_ID_MP3:
        return kTagMP3;
    default: {
        const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
        return av_codec_get_tag(tables, parameters->codec_id);
    }
    }
}

bool MediaSource::isProtected() const {
    const AVStream* stream = state_->audioStream();
    if (!stream)
        return false;
    if (isEncryptedEntry(stream->codecpar->codec_tag))
        return true;
    size_t size = 0;
    return av_stream_get_side_data(stream, AV_PKT_DATA_ENCRYPTION_INIT_INFO, &size) != nullptr;
}

std::optional<int64_t> MediaSource::duration() const {
    if (!state_->format)
        return std::nullopt;
    const int64_t microseconds = state_->duration;
    if (microseconds == AV_NOPTS_VALUE || microseconds < 0 || microseconds > kLongestDuration)
        return std::nullopt;
    // AV_TIME_BASE is microseconds.
    return microseconds * 10;
}

int MediaSource::startDecoding(int channels, int sampleRate) {
    State& s = *state_;
    AVStream* stream = s.audioStream();
    if (!stream || channels <= 0 || sampleRate <= 0)
        return AVERROR(EINVAL);
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder)
        return AVERROR_DECODER_NOT_FOUND;
    std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
    if (!codec)
        return AVERROR(ENOMEM);
    int result = avcodec_parameters_to_context(codec.get(), stream->codecpar);
    if (result < 0)
        return result;
    codec->pkt_timebase = stream->time_base;
    result = avcodec_open2(codec.get(), decoder, nullptr);
    if (result < 0)
        return result;
    s.packet.reset(av_packet_alloc());
    s.frame.reset(av_frame_alloc());
    if (!s.packet || !s.frame)
        return AVERROR(ENOMEM);
    av_channel_layout_uninit(&s.outputLayout);
    av_channel_layout_default(&s.outputLayout, channels);
    s.outputRate = sampleRate;
    s.resampler.reset();
    s.draining = false;
    s.ended = false;
    s.codec = std::move(codec);
    return 0;
}

MediaSource::ReadResult MediaSource::read(std::vector<uint8_t>& pcm) {
    pcm.clear();
    State& s = *state_;
    if (!s.codec)
        return ReadResult::Failed;
    if (s.ended)
        return ReadResult::End;
    for (;;) {
        int result = avcodec_receive_frame(s.codec.get(), s.frame.get());
        if (result == 0) {
            ReadResult converted = s.convert(s.frame.get(), pcm);
            av_frame_unref(s.frame.get());
            if (converted != ReadResult::Data)
                return converted;
            if (!pcm.empty())
                return ReadResult::Data;
            continue;
        }
        if (result == AVERROR_EOF) {
            s.ended = true;
            if (!s.flushResampler(pcm))
                return ReadResult::Failed;
            return pcm.empty() ? ReadResult::End : ReadResult::Data;
        }
        if (result != AVERROR(EAGAIN) || s.draining)
            return ReadResult::Failed;

        result = av_read_frame(s.format.get(), s.packet.get());
        if (result == AVERROR_EOF) {
            s.draining = true;
            avcodec_send_packet(s.codec.get(), nullptr);
            continue;
        }
        if (result < 0)
            return ReadResult::Failed;
        if (s.packet->stream_index == s.audioIndex) {
            // A damaged packet is skipped, as players do; decoding goes on with the next one.
            avcodec_send_packet(s.codec.get(), s.packet.get());
        }
        av_packet_unref(s.packet.get());
    }
}

std::optional<std::vector<std::string>> MediaSource::tag(const std::string& key) const {
    std::vector<std::string> values;
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(state_->tags.get(), key.c_str(), entry, 0)) != nullptr)
        values.emplace_back(entry->value);
    if (values.empty())
        return std::nullopt;
    return values;
}

}  // namespace platform
