/*
 * Formats seconds since 1970 as a UTC date, taking the English names from its own tables so that
 * the locale cannot change them.
 */
#include "tests/peers/HttpDate.h"

#include <cstdio>
#include <ctime>

namespace testpeers {

std::string httpDate(int64_t seconds) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm broken{};
    ::gmtime_r(&when, &broken);
    char text[64];
    // tm_year counts from 1900: 0 seconds gives "Thu, 01 Jan 1970 00:00:00 GMT".
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[broken.tm_wday], broken.tm_mday,
                  months[broken.tm_mon], broken.tm_year + 1900, broken.tm_hour, broken.tm_min, broken.tm_sec);
    return text;
}

}  // namespace testpeers
