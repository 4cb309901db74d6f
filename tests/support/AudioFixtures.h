#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Audio files made at test time with the ffmpeg command line (nothing audio is
// committed), and the other command-line tools the audio tests compare with.
namespace audiofixtures {

// Whether ffmpeg (or another tool) is installed; tests skip themselves when not.
bool have(const std::string& program);

// Runs a program with an argument vector (no shell); its exit code, or -1.
int run(const std::vector<std::string>& argv);
// Runs a program and returns what it wrote to stdout; empty when it failed.
std::string capture(const std::vector<std::string>& argv);

// Runs ffmpeg quietly with the arguments followed by the output path
// rootPath(name); returns that path, or "" when ffmpeg failed.
std::string ffmpeg(const std::string& name, const std::vector<std::string>& args);

// A stereo tone of the seconds and pitch at 44100 Hz, encoded with the codec
// arguments (for example {"-c:a", "libmp3lame"}) into rootPath(name).
struct Tone {
    std::string name;
    double seconds = 0;
    std::vector<std::string> codecArgs;
    int frequency = 440;
};

// Makes the tones in one ffmpeg run: starting ffmpeg costs more than
// encoding a short tone. Their paths in order, or none when ffmpeg failed.
std::vector<std::string> tones(const std::vector<Tone>& tones);
std::string tone(const std::string& name, double seconds, const std::vector<std::string>& codecArgs);

// A tone made once for the whole test program, for the tests that only read
// it: its file (in testsupport::programFolder(), under the tone's name) and
// the bytes of its PCM as ffmpeg decodes it.
struct ProgramTone {
    std::string path;
    size_t pcmBytes = 0;
};

// The tones, in order; those not made before (or whose file is gone or
// changed since) made in one ffmpeg run and decoded in another. None when
// ffmpeg failed.
std::vector<ProgramTone> programTones(const std::vector<Tone>& tones);

// The file decoded by ffmpeg to 16-bit stereo PCM at 44100 Hz.
std::string decodeWithFfmpeg(const std::string& path);
// The files decoded alike in one ffmpeg run, in order; none when it failed.
std::vector<std::string> decodeWithFfmpeg(const std::vector<std::string>& paths);

// The container's duration in seconds as ffprobe reports it; -1 when unknown.
double probeDuration(const std::string& path);

// A 16-bit WAV file of the format tag whose data are bytes of silence (a tag
// ffmpeg cannot write, such as the protected-content tag 9, or a format no
// real audio has).
std::string wavWithTag(const std::string& name, uint16_t tag, uint32_t dataBytes, uint16_t channels = 2,
                       uint32_t sampleRate = 44100);

// A file of random bytes.
std::string junk(const std::string& name, size_t bytes);

// The upper-case MD5 of the file as md5sum computes it.
std::string md5sum(const std::string& path);

}  // namespace audiofixtures
