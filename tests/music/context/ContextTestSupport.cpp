/*
 * Builds one fixed watch record, with or without the MUSIC feature, and the text the log is
 * expected to show for it.
 */
#include "tests/music/context/ContextTestSupport.h"

namespace contexttest {

const char* const kWatchKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

Site::TrackerInfo watchRecord(bool music) {
    Site::TrackerInfo record;
    record.data.version = "W1";
    record.data.deviceId = "1001";
    record.data.wireId = "0A1B2C3D";
    record.data.ipAddress = "10.0.0.5";
    record.data.ssid = "Home";
    record.data.psk = kWatchKey;
    if (music)
        record.data.features = {"MUSIC", "HEART"};
    else
        record.data.features = {"HEART"};
    return record;
}

std::string watchDescription() {
    // The key appears only as its length, 64 for kWatchKey, and the features are left out.
    return "version=W1, deviceId=1001, wireId=0A1B2C3D, ip=10.0.0.5, ssid=Home, psk=<set, 64 chars>";
}

}  // namespace contexttest
