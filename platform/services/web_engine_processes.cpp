#include "platform/services/web_engine_processes.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

// The parent of a process, from its stat line (the command name in parentheses may hold anything).
pid_t parentOf(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos || end + 4 >= line.size()) return -1;
    // After the name: a space, the state, a space, the parent.
    return static_cast<pid_t>(std::atol(line.c_str() + end + 4));
}

// The engine's helpers are installed in its own folder ("wpe-webkit-<version>").
bool isWebEngineHelper(const std::string& pid) {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/" + pid + "/exe", error);
    return !error && exe.parent_path().filename().string().rfind("wpe-webkit", 0) == 0;
}

}  // namespace

std::vector<pid_t> WebEngineHelperProcesses() {
    std::vector<pid_t> helpers;
    const pid_t self = getpid();
    DIR* proc = opendir("/proc");
    if (!proc) return helpers;
    while (const dirent* entry = readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (parentOf(name) == self && isWebEngineHelper(name)) helpers.push_back(static_cast<pid_t>(std::atol(name.c_str())));
    }
    closedir(proc);
    return helpers;
}

void WebEngineEndHelperProcesses() {
    for (const pid_t pid : WebEngineHelperProcesses()) kill(pid, SIGKILL);
}
