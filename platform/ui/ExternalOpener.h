#pragma once

#include <string>

namespace platform {
namespace ui {

// Hands a URL to the desktop's default handler ("xdg-open" on the PATH),
// started directly with the URL as its only argument (no shell) and left
// to run on its own; returns at once. False when it could not be started.
bool openExternally(const std::string& url);

}  // namespace ui
}  // namespace platform
