#pragma once

#include <string>

// The shared segment "MovaroTavrinoSharedMemorySegment" through which a second
// instance hands its launch argument to the running one: a managed segment of
// 512 bytes holding the byte array "mode" (the UTF-8 argument and a 0 byte).
// It lives as a file in the user's private runtime folder, where no other
// user can plant or read it.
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
    // object destroyed and the segment removed; empty when there is none.
    static std::string take();
    static void remove();

private:
    static std::string path();
};
