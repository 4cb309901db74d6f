#pragma once

#include <string>

// The folder of the running program, with its trailing separator.
std::wstring exeDirectory();

// The whole run of the installer bootstrapper for the program in that folder:
// when the product is installed already, the installer runs at once for the
// default region; otherwise the user picks a region first. Waits for the
// installer it started. Always 0.
int setupMain(const std::wstring& programFolder);
