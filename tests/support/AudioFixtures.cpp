/*
 * Makes audio files for tests by running ffmpeg and writing small files by hand, and measures them
 * with ffmpeg, ffprobe and md5sum. Commands go through run() or capture(), and a failed command
 * becomes an empty result or -1, so callers must check before using a path. The functions that
 * take a name write to rootPath(name). programTones() is the only one that keeps state between
 * calls: a table of finished tones, guarded by a mutex, which it fills through tones() and
 * decodeWithFfmpeg().
 */
#include "tests/support/AudioFixtures.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace audiofixtures {

bool have(const std::string& program) {
    return !testsupport::findProgram(program).empty();
}

int run(const std::vector<std::string>& argv) {
    return testsupport::runProgram(argv);
}

// Output written before a failure is dropped, so a caller cannot mistake part of a result for the
// whole.
std::string capture(const std::vector<std::string>& argv) {
    std::string output;
    if (testsupport::runProgram(argv, &output) != 0)
        return std::string();
    return output;
}

std::string ffmpeg(const std::string& name, const std::vector<std::string>& args) {
    std::string path = testsupport::rootPath(name);
    // "-nostdin" keeps ffmpeg from reading the test program's input, and "-y" lets it overwrite a
    // file left by an earlier call instead of refusing.
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(path);
    return run(argv) == 0 ? path : std::string();
}

// All inputs are listed first, then one output for each. ffmpeg applies options to the next output
// file named, so two tones give "-map 0:a -ac 2", the first codec arguments and the first path,
// then "-map 1:a" and so on. Moving a path ahead of its options would give them to the wrong file.
std::vector<std::string> tones(const std::vector<Tone>& tones) {
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    for (const Tone& tone : tones) {
        argv.insert(argv.end(), {"-f", "lavfi", "-i",
                                 "sine=f=" + std::to_string(tone.frequency) +
                                     ":sample_rate=44100:d=" + std::to_string(tone.seconds)});
    }
    std::vector<std::string> paths;
    for (size_t i = 0; i < tones.size(); ++i) {
        argv.insert(argv.end(), {"-map", std::to_string(i) + ":a", "-ac", "2"});
        argv.insert(argv.end(), tones[i].codecArgs.begin(), tones[i].codecArgs.end());
        paths.push_back(testsupport::rootPath(tones[i].name));
        argv.push_back(paths.back());
    }
    return run(argv) == 0 ? paths : std::vector<std::string>();
}

std::string tone(const std::string& name, double seconds, const std::vector<std::string>& codecArgs) {
    const std::vector<std::string> paths = tones({{name, seconds, codecArgs}});
    return paths.empty() ? std::string() : paths.front();
}

// Looks up each wanted tone by key, makes the missing ones together, then answers from the table.
// The lock is held while ffmpeg runs, so a second thread waits and finds the tones made.
std::vector<ProgramTone> programTones(const std::vector<Tone>& wanted) {
    struct Made {
        ProgramTone tone;
        // The size of the encoded file, used to notice a later change; pcmBytes in the tone is the
        // decoded size.
        std::uintmax_t fileBytes = 0;
    };
    static std::mutex mutex;
    static std::map<std::string, Made> made;
    // Counts up and is never reset, so a tone that has to be made again gets a new folder and
    // path.
    static int folders = 0;
    std::lock_guard<std::mutex> lock(mutex);

    const std::string folder = testsupport::programFolder() + "/tones";
    // Every property that shapes the file is in the key, for example
    // "a.mp3|1.000000|440|-c:a|libmp3lame". to_string writes six decimals, so lengths that differ
    // by less than that share a key.
    const auto keyOf = [](const Tone& tone) {
        std::string key = tone.name + "|" + std::to_string(tone.seconds) + "|" + std::to_string(tone.frequency);
        for (const std::string& arg : tone.codecArgs)
            key += "|" + arg;
        return key;
    };
    // The overload with an error code reports a missing file without throwing. Only the size is
    // compared, not the content.
    const auto intact = [](const Made& tone) {
        std::error_code error;
        return std::filesystem::file_size(tone.tone.path, error) == tone.fileBytes && !error;
    };
    std::vector<Tone> missing;
    std::vector<std::string> missingKeys;
    for (const Tone& tone : wanted) {
        const std::string key = keyOf(tone);
        const auto found = made.find(key);
        // The second condition keeps a tone that is wanted twice in one call from being made
        // twice.
        if ((found == made.end() || !intact(found->second)) &&
            std::find(missingKeys.begin(), missingKeys.end(), key) == missingKeys.end()) {
            // Each tone in a folder of its own keeps its name, whatever the
            // other tones of that name are.
            Tone named = tone;
            named.name = std::to_string(folders++) + "/" + tone.name;
            std::filesystem::create_directories(folder + "/" + named.name.substr(0, named.name.find('/')));
            missing.push_back(named);
            missingKeys.push_back(key);
        }
    }
    if (!missing.empty()) {
        // tones() and decodeWithFfmpeg() place their files through rootPath(), so the root is
        // pointed at the program's folder while they run. The object must outlive both calls.
        testsupport::ScopedEnvironment environment;
        environment.set("MOVARO_ROOT", folder);
        const std::vector<std::string> paths = tones(missing);
        const std::vector<std::string> decoded = decodeWithFfmpeg(paths);
        // Checked before indexing, since either run returns an empty list on failure. Nothing has
        // entered the table yet, so a later call tries again.
        if (paths.size() != missing.size() || decoded.size() != missing.size())
            return {};
        for (size_t i = 0; i < missing.size(); ++i) {
            // The decoded length is kept rather than the PCM itself. One second of 16-bit stereo
            // at 44100 Hz is 176,400 bytes, apart from padding the codec may add.
            Made tone{{paths[i], decoded[i].size()}, std::filesystem::file_size(paths[i])};
            made[missingKeys[i]] = tone;
        }
    }
    std::vector<ProgramTone> result;
    for (const Tone& tone : wanted)
        result.push_back(made.at(keyOf(tone)).tone);
    return result;
}

// Input i is mapped to output i, which keeps the results in the order of the paths. The temporary
// names depend only on the index, so calls under the same root reuse them; each file is removed
// once read.
std::vector<std::string> decodeWithFfmpeg(const std::vector<std::string>& paths) {
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    for (const std::string& path : paths)
        argv.insert(argv.end(), {"-i", path});
    std::vector<std::string> outputs;
    for (size_t i = 0; i < paths.size(); ++i) {
        outputs.push_back(testsupport::rootPath("ffmpeg-decoded-" + std::to_string(i) + ".s16"));
        argv.insert(argv.end(), {"-map", std::to_string(i) + ":a", "-f", "s16le", "-ac", "2", "-ar", "44100",
                                 outputs.back()});
    }
    if (run(argv) != 0)
        return {};
    std::vector<std::string> decoded;
    for (const std::string& output : outputs) {
        decoded.push_back(testsupport::readFile(output));
        std::remove(output.c_str());
    }
    return decoded;
}

std::string decodeWithFfmpeg(const std::string& path) {
    // The vector type is spelled out to choose the overload for several paths.
    const std::vector<std::string> decoded = decodeWithFfmpeg(std::vector<std::string>{path});
    return decoded.empty() ? std::string() : decoded.front();
}

double probeDuration(const std::string& path) {
    std::string text = capture({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                "default=noprint_wrappers=1:nokey=1", path});
    try {
        // stod stops at the line feed after the number. It throws on empty text, which is what
        // capture() gives after a failure, and on words such as "N/A"; both end as -1.
        return std::stod(text);
    } catch (const std::exception&) {
        return -1;
    }
}

std::string wavWithTag(const std::string& name, uint16_t tag, uint32_t dataBytes, uint16_t channels,
                       uint32_t sampleRate) {
    // WAV numbers are little-endian, so 44100, which is 0xAC44, becomes the bytes 44 AC 00 00
    // through u32. The braces build the string from characters, zero bytes included.
    auto u16 = [](uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    auto u32 = [&](uint32_t v) { return u16(uint16_t(v & 0xFFFF)) + u16(uint16_t(v >> 16)); };
    const uint16_t blockAlign = uint16_t(channels * 2);
    std::string path = testsupport::rootPath(name);
    // 36 is the RIFF size without the data: 4 bytes for "WAVE", 24 for the "fmt " chunk with its
    // header and 8 for the "data" header. Two channels give a block of 4 bytes and, at 44100 Hz, a
    // byte rate of 176,400.
    testsupport::writeFile(path, "RIFF" + u32(36 + dataBytes) + "WAVE" + "fmt " + u32(16) + u16(tag) + u16(channels) +
                                     u32(sampleRate) + u32(uint32_t(uint64_t(sampleRate) * blockAlign)) +
                                     u16(blockAlign) + u16(16) + "data" + u32(dataBytes) +
                                     std::string(dataBytes, '\0'));
    return path;
}

std::string junk(const std::string& name, size_t bytes) {
    std::string content;
    // The fixed seed gives the same bytes on each run, and rand_r keeps its state here, leaving
    // rand() undisturbed.
    unsigned seed = 7;
    for (size_t i = 0; i < bytes; ++i)
        content.push_back(char(rand_r(&seed) & 0xFF));
    std::string path = testsupport::rootPath(name);
    testsupport::writeFile(path, content);
    return path;
}

std::string md5sum(const std::string& path) {
    std::string output = capture({"md5sum", "-b", path});
    // md5sum prints the 32 digits first and the file name after them. After a failure the output
    // is empty, and so is the digest.
    std::string digest = output.substr(0, std::min<size_t>(32, output.size()));
    std::transform(digest.begin(), digest.end(), digest.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return digest;
}

}  // namespace audiofixtures
