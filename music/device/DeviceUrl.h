#pragma once

#include "site/TrackerInfo.h"

#include <string>

namespace Music {

// "https://<host>:443" when secure, else "http://<host>:8080".
std::string deviceBaseUrl(const std::string& host, bool secure);

// The base URL of the record's address; empty without a version or an address.
std::string deviceUrlForTracker(const Site::TrackerInfo& record, bool secure);

}  // namespace Music
