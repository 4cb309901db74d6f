#pragma once

#include <cstdint>
#include <string>

namespace testpeers {

// A time as a watch gives it in a listing: "Sun, 06 Nov 1994 08:49:37 GMT".
std::string httpDate(int64_t seconds);

}  // namespace testpeers
