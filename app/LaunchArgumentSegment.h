#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// The shared segment "MovaroTavrinoSharedMemorySegment" through which a second
// instance hands its launch argument to the running one: 512 bytes holding
// the byte array "mode" (the UTF-8 argument and a 0 byte). It lives as a file
// in the user's private runtime folder, where no other user can plant or read
// it. The file is written whole and renamed into place, and read with plain
// reads: a half-written, cut or foreign file is refused, never waited for.
class LaunchArgumentSegment {
public:
    static constexpr const char* SegmentName = "MovaroTavrinoSharedMemorySegment";
    static constexpr const char* ObjectName = "mode";
    static constexpr std::size_t SegmentSize = 512;

    // The second instance's side: replaces any segment left over with a new
    // one holding the argument. On failure the segment is removed and false
    // returned.
    static bool write(const std::string& argument);
    // The running instance's side: the argument up to its first 0 byte, the
    // segment removed; empty when there is none or it is not a whole segment
    // (logged).
    static std::string take();
    static void remove();

    // The second instance's whole hand-off: in turn with any other second
    // instance (waiting at most the patience for it), writes the argument,
    // sends the notice (retried until the patience runs out, the running
    // instance may still be starting) and waits, within the same patience,
    // until the running instance has taken the argument, so that the next
    // second instance cannot replace it. False when no notice went out.
    static bool handOff(const std::string& argument, const std::function<bool()>& sendNotice,
                        std::chrono::milliseconds patience);

    // The argument that a segment's bytes hold; nothing when they are not a
    // whole segment with the object in it.
    static std::optional<std::string> read(const std::string& bytes);

private:
    static std::string path();
};
