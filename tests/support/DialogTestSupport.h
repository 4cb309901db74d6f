#pragma once

#include "tests/support/QtTestApp.h"

#include <functional>
#include <string>

class QDialog;
class QWidget;

namespace dialogtest {

// The process's offscreen application, from the kit's Qt bootstrap.
using testsupport::ensureApplication;

// Runs the dialog modally and does the action once it shows; the dialog's result.
int runModal(QDialog& dialog, const std::function<void()>& action);

// Saves what the widget shows as <name>.png in the folder "screenshots"
// beside the test program (with the suffix that MOVARO_SCREENSHOT_SUFFIX gives, if any).
void saveScreenshot(QWidget& widget, const std::string& name);

}  // namespace dialogtest
