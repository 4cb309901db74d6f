#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// The fresh temporary folder that MOVARO_ROOT names during the running test.
std::string root();

// A folder or file path below the test's root.
std::string rootPath(const std::string& relative);

// A temporary folder of the test program's own, made at the first call, for
// what its tests share and no test changes for good (fixtures made once);
// removed when the program ends.
std::string programFolder();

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

// Runs a program (found on PATH unless named by a path) with an argument vector (no shell), its input
// empty and its errors discarded; its exit status, or -1 when it could not
// run or did not exit. Its standard output goes to output when given.
int runProgram(const std::vector<std::string>& arguments, std::string* output = nullptr);

}  // namespace testsupport
