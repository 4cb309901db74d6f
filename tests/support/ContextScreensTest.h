#pragma once

#include "music/ui/adapters/MVMusicContextScreens.h"
#include "tests/support/MusicContextTest.h"

#include <memory>

namespace musictest {

// The music screens' view of the context, in the test process's offscreen
// widget application.
class ContextScreensTest : public MusicContextTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<MVMusicContextScreens> screens_;
};

}  // namespace musictest
