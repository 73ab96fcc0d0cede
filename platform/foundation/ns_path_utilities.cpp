/*
 * Keeps the home folder in one string guarded by a mutex, worked out from the environment when
 * first needed, and joins paths as plain text without looking at the file system.
 */
#include "platform/foundation/ns_path_utilities.h"

#include <cstdlib>
#include <mutex>

namespace {
std::mutex homeMutex;
std::string& homeStorage() {
    static std::string home;
    return home;
}
}  // namespace

std::string NSHomeDirectory() {
    std::lock_guard lock(homeMutex);
    std::string& home = homeStorage();
    // The first variable that is set and not empty wins; the result is stored, so later changes to
    // the environment have no effect.
    if (home.empty()) {
        if (const char* env = std::getenv("MIROVO_HOME"); env && *env) {
            home = env;
        } else if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
            home = std::string(data) + "/mirovo";
        } else {
            const char* user = std::getenv("HOME");
            home = std::string(user && *user ? user : "/tmp") + "/.local/share/mirovo";
        }
    }
    return home;
}

void NSSetHomeDirectory(const std::string& path) {
    std::lock_guard lock(homeMutex);
    // Trailing slashes are cut but a lone "/" stays: "/data//" becomes "/data".
    std::string home = path;
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    homeStorage() = home;
}

std::string NSTemporaryDirectory() {
    return NSHomeDirectory() + "/tmp/";
}

std::string NSStringByAppendingPathComponent(const std::string& path, const std::string& component) {
    if (path.empty()) return component;
    if (component.empty()) return path;
    std::string result = path;
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    std::size_t start = 0;
    while (start < component.size() && component[start] == '/') ++start;
    // "/a/" and "/b" give "/a/b"; the root already ends in the slash, so "/" and "b" give "/b".
    if (result != "/") result += '/';
    return result + component.substr(start);
}
