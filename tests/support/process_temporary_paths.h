#pragma once

// Paths for a test executable's own files and folders under the test temporary folder. Each is named for the
// process, so that executables running at the same time keep apart, and is removed with everything under it
// when the process exits, after failed tests too. Header-only, so that every test support library can use it.

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace process_temporary_paths_detail {

struct Registry {
    std::mutex mutex;
    // Each path with the process that named it: a child forked by a test removes only its own.
    std::vector<std::pair<std::filesystem::path, pid_t>> paths;
};

inline void removeOwnPaths();

// Never destroyed, so that it still stands when the exit handler runs after other static objects are gone.
inline Registry& registry() {
    static Registry* const instance = [] {
        auto* made = new Registry;
        std::atexit(removeOwnPaths);
        return made;
    }();
    return *instance;
}

inline void removeOwnPaths() {
    Registry& paths = registry();
    std::lock_guard lock(paths.mutex);
    const pid_t self = ::getpid();
    for (const auto& [path, owner] : paths.paths) {
        if (owner != self) continue;
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
}

}  // namespace process_temporary_paths_detail

// The file or folder at the path (and everything under it) is removed when the process exits.
inline void removeAtProcessExit(const std::filesystem::path& path) {
    auto& paths = process_temporary_paths_detail::registry();
    std::lock_guard lock(paths.mutex);
    const pid_t self = ::getpid();
    for (const auto& known : paths.paths)
        if (known.first == path && known.second == self) return;
    paths.paths.emplace_back(path, self);
}

// Removes them now: for a death test's child, which ends with _Exit and so runs no exit handler.
inline void removeProcessTemporaryPaths() {
    process_temporary_paths_detail::removeOwnPaths();
}

// `<test temporary folder>/<stem>_<pid><extension>`, removed at exit. Nothing is made here.
inline std::filesystem::path processTemporaryPath(const std::string& stem, const std::string& extension = {}) {
    const auto path =
        std::filesystem::path(testing::TempDir()) / (stem + "_" + std::to_string(::getpid()) + extension);
    removeAtProcessExit(path);
    return path;
}

// The same path as a folder, made (with its parents) if it is not there.
inline std::filesystem::path processTemporaryFolder(const std::string& stem) {
    const auto folder = processTemporaryPath(stem);
    std::filesystem::create_directories(folder);
    return folder;
}
