#pragma once

#include <filesystem>
#include <string>

// The mirovo executable, which the build puts beside the application's test executable.
inline std::string mirovoTestExecutable() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "mirovo").string();
}
