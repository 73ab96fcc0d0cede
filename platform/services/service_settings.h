#pragma once

#include <string>

// A service's setting: the user defaults' value, else the main bundle's info-dictionary value, else "".
// Callable from any thread.
std::string serviceSetting(const std::string& key);
