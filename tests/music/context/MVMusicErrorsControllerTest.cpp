/*
 * Feeds a run of codes with repeats through an errors controller and checks that listeners and log
 * hear of a code just when it differs from the one held. Two recording listeners are registered,
 * and one of them leaves from inside its own callback. What they saw is compared with the log
 * lines that the fixture gathered.
 */
#include "music/context/MVMusicErrorsController.h"
#include "tests/support/SiteTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class RecordingErrorsListener : public MVMusicErrorsControllerListener {
public:
    void currentErrorChanged(MVMusicErrorsController* controller) override {
        seen.push_back(controller->currentError());
        if (removeWhenCalled)
            controller->removeListener(this);
    }
    std::vector<MVMusicErrorCode> seen;
    bool removeWhenCalled = false;
};

class ErrorsControllerTest : public sitetest::SiteTest {};

TEST_F(ErrorsControllerTest, EachChangeOfTheCodeIsLoggedAndToldOnce) {
    MVMusicErrorsController controller;
    EXPECT_EQ(0u, controller.currentError());
    RecordingErrorsListener listener;
    RecordingErrorsListener leaving;
    leaving.removeWhenCalled = true;
    controller.addListener(&listener);
    controller.addListener(&leaving);

    // The first 0 equals the starting code, and the second 1 and the second 3 repeat the code
    // before them, so seven calls make four changes: 1, 2, 3, 0.
    for (MVMusicErrorCode code : {0ul, 1ul, 1ul, 2ul, 3ul, 3ul, 0ul})
        controller.setCurrentError(code);
    controller.removeListener(&listener);

    EXPECT_EQ((std::vector<MVMusicErrorCode>{1, 2, 3, 0}), listener.seen);
    // A listener may leave during its call.
    EXPECT_EQ((std::vector<MVMusicErrorCode>{1}), leaving.seen);
    EXPECT_EQ((std::vector<std::string>{"[MVMusicErrorsController] Current error: 1",
                                        "[MVMusicErrorsController] Current error: 2",
                                        "[MVMusicErrorsController] Current error: 3",
                                        "[MVMusicErrorsController] Current error: 0"}),
              logLinesWith("[MVMusicErrorsController]"));
}

}  // namespace
