#pragma once

#include <string>

// The app's home folder (its sandbox). Set once at start-up, before any service reads it;
// tests point it at a temporary folder.
std::string NSHomeDirectory();
void NSSetHomeDirectory(const std::string& path);
// home/tmp, with a trailing slash.
std::string NSTemporaryDirectory();
// Joins two path parts with one slash.
std::string NSStringByAppendingPathComponent(const std::string& path, const std::string& component);
