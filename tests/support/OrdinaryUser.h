#pragma once

#include <functional>

namespace testsupport {

// Runs the body on a thread that the file permissions bind: a test run as
// root loses the right to pass them on that thread alone (capabilities belong
// to a thread), so that a file of mode 000 is as closed to it as to a user.
// False when that right cannot be dropped; the body then runs with it.
bool asOrdinaryUser(const std::function<void()>& body);

}  // namespace testsupport
