#pragma once

#include <boost/format.hpp>

#include <string>

// The music window's texts from the string tables, filled in the way the
// tables' printf-style placeholders ask for.
class MVWindowText {
public:
    // A translation that lost a placeholder still shows its words rather
    // than failing.
    template <typename... Args>
    static std::string format(const std::string& text, const Args&... args) {
        boost::format formatter(text);
        formatter.exceptions(boost::io::no_error_bits);
        (void)std::initializer_list<int>{(formatter % args, 0)...};
        return formatter.str();
    }

    // The watch's name in the window's texts: the version name of the user's
    // watch record, or "watch" without one.
    static std::string deviceName(const std::string& trackerVersion, bool hasTracker) {
        return hasTracker ? trackerVersion : std::string("watch");
    }
};
