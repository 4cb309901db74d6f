// Converts the same tracks three ways and prints the times side by side:
// this audio chain without ReplayGain, with ReplayGain, and ffmpeg decoding to
// an AU file followed by sbcenc. Then it shows that the chain's memory stays
// flat whatever a track's length.
//
//   audio_chain_bench [seconds per track] [tracks per format]
//
// Needs ffmpeg and sbcenc on PATH. Build it in Release for meaningful figures.

#include "music/audio/MVTrackReader.h"
#include "music/audio/MVTrackReaderProvider.h"
#include "music/audio/PCMInputStream.h"
#include "music/audio/ReplayGainAnalyzer.h"
#include "music/audio/ReplayGainConverter.h"
#include "music/audio/SBCTranscoder.h"

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

bool run(const std::vector<std::string>& argv, const std::string& outputFile = "/dev/null") {
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Heap memory in use, in KiB.
long heapKiB() {
    struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

struct Outcome {
    double seconds = 0;
    int64_t sbcBytes = 0;
    long peakGrowthKiB = 0;
};

// Reads the track's whole SBC stream, through the ReplayGain converter when asked.
Outcome convert(const std::shared_ptr<Music::TrackReader>& reader, bool replayGain) {
    Outcome outcome;
    long baseline = heapKiB();
    Clock::time_point start = Clock::now();
    std::shared_ptr<Music::PCM::InputStream> source = reader->createPCMStream();
    if (replayGain) {
        auto result = reader->createReplayGainAnalyzer()->analyze(reader->createPCMStream(), nullptr);
        if (!result.hasValue())
            return outcome;
        std::shared_ptr<Music::ReplayGainConverter> converter = result.value();
        converter->setSource(source);
        source = converter;
    }
    std::shared_ptr<Music::SBC::Transcoder> transcoder = reader->createSBCTranscoder();
    transcoder->setSource(source);
    if (!transcoder->open())
        return outcome;
    std::vector<char> buffer(16384);
    int count;
    int reads = 0;
    while ((count = transcoder->read(buffer.data(), static_cast<int>(buffer.size()))) > 0) {
        outcome.sbcBytes += count;
        if (++reads % 64 == 0)
            outcome.peakGrowthKiB = std::max(outcome.peakGrowthKiB, heapKiB() - baseline);
    }
    transcoder->close();
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return outcome;
}

double referenceConversion(const std::string& path, const std::string& folder) {
    const std::string au = folder + "/reference.au";
    Clock::time_point start = Clock::now();
    run({"ffmpeg", "-nostdin", "-y", "-i", path, "-ac", "2", "-ar", "44100", "-c:a", "pcm_s16be", au});
    run({"sbcenc", "-s", "8", "-B", "16", "-b", "52", "-j", "-S", au}, folder + "/reference.sbc");
    return std::chrono::duration<double>(Clock::now() - start).count();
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
    return run(argv) ? path : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 300;
    const int perFormat = argc > 2 ? std::atoi(argv[2]) : 2;
    char pattern[] = "/tmp/audio-chain-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern;

    auto provider = MVTrackReaderProvider::create();
    provider->settings()->setUseReplayGain(true);

    std::printf("%-10s %10s %10s %10s %10s %8s %8s\n", "track", "plain s", "gain s", "ffmpeg s", "x real", "plain/", "gain/");
    double plainTotal = 0, gainTotal = 0, referenceTotal = 0;
    for (int i = 0; i < perFormat * 2; ++i) {
        const bool mp3 = i % 2 == 0;
        const std::string name = "track" + std::to_string(i) + (mp3 ? ".mp3" : ".m4a");
        std::string path = makeTrack(folder, name, seconds,
                                     mp3 ? std::vector<std::string>{"-c:a", "libmp3lame", "-b:a", "256k"}
                                         : std::vector<std::string>{"-c:a", "aac", "-b:a", "256k"});
        if (path.empty()) {
            std::fprintf(stderr, "ffmpeg could not make %s\n", name.c_str());
            return 1;
        }
        std::shared_ptr<Music::TrackReader> reader = provider->reader(path);
        Outcome plain = convert(reader, false);
        Outcome gain = convert(reader, true);
        double reference = referenceConversion(path, folder);
        if (plain.sbcBytes == 0) {
            std::fprintf(stderr, "%s did not convert\n", name.c_str());
            return 1;
        }
        plainTotal += plain.seconds;
        gainTotal += gain.seconds;
        referenceTotal += reference;
        std::printf("%-10s %10.3f %10.3f %10.3f %10.0f %8.2f %8.2f\n", name.c_str(), plain.seconds, gain.seconds,
                    reference, seconds / plain.seconds, plain.seconds / reference, gain.seconds / reference);
    }
    std::printf("%-10s %10.3f %10.3f %10.3f %10s %8.2f %8.2f\n", "all", plainTotal, gainTotal, referenceTotal, "",
                plainTotal / referenceTotal, gainTotal / referenceTotal);
    std::printf("goal: plain/ <= 1.00, gain/ <= 2.20\n\n");

    std::printf("%-10s %16s\n", "length s", "peak growth KiB");
    for (double length : {60.0, 600.0, 1800.0}) {
        std::string path = makeTrack(folder, "memory" + std::to_string(int(length)) + ".mp3", length,
                                     {"-c:a", "libmp3lame", "-b:a", "128k"});
        Outcome outcome = convert(provider->reader(path), false);
        std::printf("%-10.0f %16ld\n", length, outcome.peakGrowthKiB);
    }

    std::filesystem::remove_all(folder);
    return 0;
}
