#pragma once

#include "site/TrackerInfo.h"

#include <string>

namespace contexttest {

// A 32-byte key in hexadecimal, as the web API hands it out.
extern const char* const kWatchKey;

// A watch record of the music feature (with the key above), or one without it.
Site::TrackerInfo watchRecord(bool music = true);

// The log text of watchRecord().
std::string watchDescription();

}  // namespace contexttest
