#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace testsupport {

// The fresh temporary folder that MOVARO_ROOT names during the running test.
std::string root();

// A folder or file path below the test's root.
std::string rootPath(const std::string& relative);

// Writes the bytes to the file, making its folders first.
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// A TCP port of 127.0.0.1 that was free a moment ago.
unsigned short freePort();

// Polls the condition until it holds or the time-out passes; true when it held.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Finds a program on PATH; empty when it is not installed.
std::string findProgram(const std::string& name);

}  // namespace testsupport
