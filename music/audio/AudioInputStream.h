#pragma once

#include "toolkit/InputStream.h"

namespace Music {

// A byte stream of audio, PCM or SBC.
class AudioInputStream : public MV::InputStream {
public:
    enum Encoding : int {
        SBC = 0,
        PCM = 1,
    };

    int encoding() const { return encoding_; }

protected:
    explicit AudioInputStream(int encoding) : encoding_(encoding) {}

private:
    int encoding_;
};

}  // namespace Music
