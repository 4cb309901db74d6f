// Converts the same tracks to SBC with this audio chain and with ffmpeg and
// sbcenc, each side as whole processes (start-up, reader setup and writing
// the SBC file included), in alternated rounds:
//   plain: this chain without ReplayGain against ffmpeg decoding to an AU
//          file followed by sbcenc;
//   gain:  this chain with ReplayGain (an analysis pass, then the converted
//          stream) against ffmpeg's replaygain pass followed by the same
//          ffmpeg and sbcenc chain.
// First it shows that the chain's memory stays flat whatever a track's
// length; it ends with the time ratios, their median over the rounds and
// their spread.
//
//   audio_chain_bench [seconds per track] [tracks per format] [rounds]
//   audio_chain_bench --convert <track> <sbc file> plain|gain
//
// Defaults: 300 s, 2 tracks each of MP3 and AAC, 5 rounds. Needs ffmpeg and
// sbcenc on PATH. Build it in Release for meaningful figures.

#include "bench/support/BenchSupport.h"
#include "music/audio/MVTrackReader.h"
#include "music/audio/MVTrackReaderProvider.h"
#include "music/audio/PCMInputStream.h"
#include "music/audio/ReplayGainAnalyzer.h"
#include "music/audio/ReplayGainConverter.h"
#include "music/audio/SBCTranscoder.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Heap memory in use, in KiB.
long heapKiB() {
    struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

// Reads the track's whole SBC stream, through the ReplayGain converter when
// asked, into the file when one is given; the SBC bytes, or 0 on failure.
int64_t convert(const std::shared_ptr<Music::TrackReader>& reader, bool replayGain, std::ofstream* output,
                long* peakGrowthKiB = nullptr) {
    const long baseline = heapKiB();
    std::shared_ptr<Music::PCM::InputStream> source = reader->createPCMStream();
    if (replayGain) {
        auto result = reader->createReplayGainAnalyzer()->analyze(reader->createPCMStream(), nullptr);
        if (!result.hasValue())
            return 0;
        std::shared_ptr<Music::ReplayGainConverter> converter = result.value();
        converter->setSource(source);
        source = converter;
    }
    std::shared_ptr<Music::SBC::Transcoder> transcoder = reader->createSBCTranscoder();
    transcoder->setSource(source);
    if (!transcoder->open())
        return 0;
    std::vector<char> buffer(16384);
    int64_t bytes = 0;
    int count;
    int reads = 0;
    while ((count = transcoder->read(buffer.data(), static_cast<int>(buffer.size()))) > 0) {
        bytes += count;
        if (output)
            output->write(buffer.data(), count);
        if (peakGrowthKiB && ++reads % 64 == 0)
            *peakGrowthKiB = std::max(*peakGrowthKiB, heapKiB() - baseline);
    }
    transcoder->close();
    return bytes;
}

// The project's side as a process of its own.
int convertCommand(const std::string& track, const std::string& sbcFile, bool replayGain) {
    auto provider = MVTrackReaderProvider::create();
    provider->settings()->setUseReplayGain(replayGain);
    std::ofstream output(sbcFile, std::ios::binary);
    return convert(provider->reader(track), replayGain, &output) > 0 && output ? 0 : 1;
}

std::vector<std::vector<std::string>> peerCommands(const std::string& track, const std::string& folder,
                                                   bool replayGain) {
    const std::string au = folder + "/peer.au";
    std::vector<std::vector<std::string>> commands;
    if (replayGain)
        commands.push_back({"ffmpeg", "-nostdin", "-i", track, "-af", "replaygain", "-f", "null", "-"});
    commands.push_back({"ffmpeg", "-nostdin", "-y", "-i", track, "-ac", "2", "-ar", "44100", "-c:a", "pcm_s16be", au});
    commands.push_back({"sh", "-c", "exec sbcenc -s 8 -B 16 -b 52 -j -S \"$0\" > \"$1\"", au, folder + "/peer.sbc"});
    return commands;
}

std::string makeTrack(const std::string& folder, const std::string& name, double seconds,
                      const std::vector<std::string>& codec) {
    const std::string path = folder + "/" + name;
    const std::string length = std::to_string(seconds);
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i",
                                     "sine=f=220:sample_rate=44100:d=" + length, "-f", "lavfi", "-i",
                                     "anoisesrc=c=pink:a=0.1:r=44100:d=" + length, "-filter_complex",
                                     "amix=inputs=2,aformat=channel_layouts=stereo"};
    argv.insert(argv.end(), codec.begin(), codec.end());
    argv.push_back(path);
    return bench::runProcess(argv).succeeded ? path : std::string();
}

void showFlatMemory(const std::string& folder) {
    auto provider = MVTrackReaderProvider::create();
    std::printf("%-10s %16s\n", "length s", "peak growth KiB");
    for (double length : {60.0, 600.0, 1800.0}) {
        const std::string path = makeTrack(folder, "memory" + std::to_string(int(length)) + ".mp3", length,
                                           {"-c:a", "libmp3lame", "-b:a", "128k"});
        long growth = 0;
        convert(provider->reader(path), false, nullptr, &growth);
        std::printf("%-10.0f %16ld\n", length, growth);
    }
    std::printf("\n");
}

struct Side {
    std::vector<double> ratios;
    std::vector<double> cpuRatios;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--convert") == 0)
        return convertCommand(argv[2], argv[3], std::strcmp(argv[4], "gain") == 0);

    const double seconds = argc > 1 ? std::atof(argv[1]) : 300;
    const int perFormat = argc > 2 ? std::atoi(argv[2]) : 2;
    const int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 5);
    const std::string folder = bench::makeRoot("audio-chain-bench");
    if (folder.empty())
        return 1;

    showFlatMemory(folder);

    std::vector<std::string> tracks;
    for (int i = 0; i < perFormat * 2; ++i) {
        const bool mp3 = i % 2 == 0;
        const std::string name = "track" + std::to_string(i) + (mp3 ? ".mp3" : ".m4a");
        tracks.push_back(makeTrack(folder, name, seconds,
                                   mp3 ? std::vector<std::string>{"-c:a", "libmp3lame", "-b:a", "256k"}
                                       : std::vector<std::string>{"-c:a", "aac", "-b:a", "256k"}));
        if (tracks.back().empty()) {
            std::fprintf(stderr, "ffmpeg could not make %s\n", name.c_str());
            return 1;
        }
    }

    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const char* modes[] = {"plain", "gain"};
    Side sides[2];
    std::printf("%d tracks of %.0f s, whole processes on both sides, %d alternated rounds\n",
                static_cast<int>(tracks.size()), seconds, rounds);
    std::printf("%-6s %-6s %10s %10s %10s %10s %8s\n", "round", "mode", "chain s", "peer s", "chain cpu", "peer cpu",
                "ratio");
    for (int round = 0; round < rounds; ++round) {
        for (int mode = 0; mode < 2; ++mode) {
            bench::ProcessCost chain, peer;
            chain.succeeded = peer.succeeded = true;
            for (const std::string& track : tracks) {
                const bench::ProcessCost ours =
                    bench::runProcess({self, "--convert", track, folder + "/chain.sbc", modes[mode]});
                const bench::ProcessCost theirs = bench::runProcesses(peerCommands(track, folder, mode == 1));
                if (!ours.succeeded || !theirs.succeeded) {
                    std::fprintf(stderr, "%s conversion of %s failed (chain %d, peer %d)\n", modes[mode],
                                 track.c_str(), ours.succeeded, theirs.succeeded);
                    std::filesystem::remove_all(folder);
                    return 1;
                }
                chain.wallSeconds += ours.wallSeconds;
                chain.cpuSeconds += ours.cpuSeconds;
                peer.wallSeconds += theirs.wallSeconds;
                peer.cpuSeconds += theirs.cpuSeconds;
            }
            sides[mode].ratios.push_back(chain.wallSeconds / peer.wallSeconds);
            sides[mode].cpuRatios.push_back(chain.cpuSeconds / peer.cpuSeconds);
            std::printf("%-6d %-6s %10.3f %10.3f %10.3f %10.3f %8.2f\n", round + 1, modes[mode], chain.wallSeconds,
                        peer.wallSeconds, chain.cpuSeconds, peer.cpuSeconds, sides[mode].ratios.back());
        }
    }
    std::filesystem::remove_all(folder);
    std::printf("cpu time ratio, plain chain / ffmpeg + sbcenc: %s\n", bench::medianAndSpread(sides[0].cpuRatios).c_str());
    std::printf("cpu time ratio, gain chain / ffmpeg replaygain + ffmpeg + sbcenc: %s\n",
                bench::medianAndSpread(sides[1].cpuRatios).c_str());
    std::printf("time ratio, plain chain / ffmpeg + sbcenc: %s\n", bench::medianAndSpread(sides[0].ratios).c_str());
    std::printf("time ratio, gain chain / ffmpeg replaygain + ffmpeg + sbcenc: %s\n",
                bench::medianAndSpread(sides[1].ratios).c_str());
    return 0;
}
