/*
 * Parses an HTTP date in the fixed GMT form into a broken-down time, without using the locale or
 * the local time zone. Text that fails a check gives an all-zero tm, which is the only sign of
 * failure.
 */
#include "webdav/HttpDate.h"

#include <cstdio>
#include <cstring>

namespace WebDav {

namespace {

// Exact, case-sensitive match; -1 when the name is not in the list.
int indexIn(const char* const names[], int count, const char* name) {
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(names[i], name) == 0)
            return i;
    }
    return -1;
}

}  // namespace

std::tm parseHttpDate(const std::string& text) {
    std::tm zero{};
    if (text.empty())
        return zero;

    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

    char dayName[4] = {};
    char monthName[4] = {};
    char zone[4] = {};
    int day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
    // The width of 3 leaves room for the terminating null in each 4-byte buffer. All eight fields
    // must be read.
    const int fields = std::sscanf(text.c_str(), "%3s, %2d %3s %4d %2d:%2d:%2d %3s", dayName, &day, monthName,
                                   &year, &hours, &minutes, &seconds, zone);
    if (fields != 8 || std::strcmp(zone, "GMT") != 0)
        return zero;
    const int month = indexIn(months, 12, monthName);
    const int weekDay = indexIn(days, 7, dayName);
    if (month < 0 || weekDay < 0)
        return zero;
    // Compared as unsigned values, so that a negative field fails as well.
    if (static_cast<unsigned>(day) > 31 || static_cast<unsigned>(hours) > 23 || static_cast<unsigned>(minutes) > 59 ||
        static_cast<unsigned>(seconds) > 60)
        return zero;

    // "Tue, 05 Mar 2024 07:08:09 GMT" gives tm_mday 5, tm_mon 2, tm_year 124 and tm_wday 2.
    std::tm result{};
    result.tm_sec = seconds;
    result.tm_min = minutes;
    result.tm_hour = hours;
    result.tm_mday = day;
    result.tm_mon = month;
    result.tm_year = year - 1900;
    result.tm_wday = weekDay;
    return result;
}

}  // namespace WebDav
