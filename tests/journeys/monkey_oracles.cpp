/*
 * Reads a process's thread, descriptor and memory counts from /proc, holds them against bounds,
 * works out how fast a peer is asked, and has gdb write a program's stacks to a file. The counts
 * from countsOf go to StretchBounds::check, which keeps the first counts after the warm-up as the
 * baseline for later ones. RequestRates keeps two queues by time, requests per peer and inputs for
 * all peers together, and storming sets one against the other. Problems come back as text or a
 * number, so the caller decides what fails a run.
 */
#include "tests/journeys/monkey_oracles.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace monkey {

namespace {

// The error_code forms keep a process that ends during the count from throwing: the loop stops,
// and what was counted so far, perhaps 0, is returned.
std::size_t entriesIn(const std::filesystem::path& folder) {
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) ++count;
    return count;
}

bool debuggerInstalled() { return std::system("command -v gdb > /dev/null 2>&1") == 0; }

// Wraps the text for the shell. A single quote inside closes the quotes, adds an escaped one and
// opens them again, so a'b becomes 'a'\''b'.
std::string quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

ProcessCounts countsOf(pid_t pid) {
    ProcessCounts counts;
    if (pid <= 0) return counts;
    const std::filesystem::path process = "/proc/" + std::to_string(pid);
    counts.threads = entriesIn(process / "task");
    counts.descriptors = entriesIn(process / "fd");
    std::ifstream status(process / "status");
    // The line reads like "VmRSS:   2048 kB". stoull skips the blanks and stops at the unit, and
    // the kernel's kB are 1024 bytes, so this gives 2097152.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) counts.residentBytes = static_cast<std::size_t>(std::stoull(line.substr(6))) * 1024;
    return counts;
}

std::string describe(const ProcessCounts& counts) {
    return std::to_string(counts.threads) + " threads, " + std::to_string(counts.descriptors) + " descriptors, " +
           std::to_string(counts.residentBytes >> 20) + " MB resident";
}

std::string StretchBounds::check(const ProcessCounts& counts) {
    // No threads means the process is gone. Such counts neither advance the stretch nor become its
    // baseline, which would make any later count look like growth.
    if (counts.threads == 0) return {};
    // The first 39 counts of a live process are passed over, and the 40th becomes the baseline.
    // Compared with itself it shows no growth, so at that event only the absolute limits can
    // break.
    if (++eventsInStretch_ < kWarmUpEvents) return {};
    if (!first_) first_ = counts;
    const std::size_t residentMB = counts.residentBytes >> 20, firstMB = first_->residentBytes >> 20;
    std::ostringstream broken;
    // Whichever limit is lower decides. From a baseline of 30 threads, 78 still hold and 79 break
    // the margin of 48; from 180 the absolute 200 comes first.
    if (counts.threads > kMaxThreads || counts.threads > first_->threads + kThreadGrowth) broken << "threads, ";
    if (counts.descriptors > kMaxDescriptors || counts.descriptors > first_->descriptors + kDescriptorGrowth) broken << "descriptors, ";
    if (residentMB > kMaxResidentMB * memoryFactor_ || residentMB > firstMB + kResidentGrowthMB * memoryFactor_) broken << "memory, ";
    if (broken.str().empty()) return {};
    // Every broken bound was added with ", " after it, so the last two characters are cut off.
    return "the program outgrew its bounds (" + broken.str().substr(0, broken.str().size() - 2) + "): " + describe(counts) + " after " +
           std::to_string(eventsInStretch_) + " events without a relaunch, " + describe(*first_) + " after " +
           std::to_string(kWarmUpEvents) + "; " + describeBounds();
}

std::string StretchBounds::describeBounds() const {
    return "bounds: at most " + std::to_string(kMaxThreads) + " threads, " + std::to_string(kMaxDescriptors) + " descriptors, " +
           std::to_string(kMaxResidentMB * memoryFactor_) + " MB resident, and over a stretch without a relaunch at most " +
           std::to_string(kThreadGrowth) + " threads, " + std::to_string(kDescriptorGrowth) + " descriptors and " +
           std::to_string(kResidentGrowthMB * memoryFactor_) + " MB more than after its first " + std::to_string(kWarmUpEvents) +
           " events";
}

double RequestRates::storming(int peer, std::size_t requests, Clock::time_point now) {
    if (peer < 0 || static_cast<std::size_t>(peer) >= samples_.size()) return 0;
    auto& samples = samples_[static_cast<std::size_t>(peer)];
    samples.emplace_back(now, requests);
    // The newest sample at least a span old is the start of the span looked at; those before it go.
    while (samples.size() > 2 && now - samples[1].first >= kStormSpan) samples.pop_front();
    const auto& [since, before] = samples.front();
    // The real time between the samples is the divisor, since calls that come seldom can leave a
    // span longer than kStormSpan.
    const double seconds = std::chrono::duration<double>(now - since).count();
    // Nothing is judged before a full span has been sampled. A count lower than the earlier one
    // would wrap around in the unsigned subtraction below.
    if (now - since < kStormSpan || requests < before) return 0;
    std::size_t inputs = 0;
    for (const auto& [at, count] : inputs_)
        if (at >= since - kInputLag) inputs += count;
    const std::size_t asked = requests - before;
    const double rate = static_cast<double>(asked) / seconds;
    // Both the plain rate and the rate beyond the inputs must exceed 20, and the plain one is
    // returned. Over 5 s, 200 requests and 10 inputs give 40 and 38, a storm; 150 requests and 600
    // inputs give 30 and 0, none. The min keeps the difference from going below zero.
    return rate > kStormRate && static_cast<double>(asked - std::min(asked, inputs)) / seconds > kStormRate ? rate : 0;
}

void RequestRates::noteInputs(std::size_t count, Clock::time_point now) {
    inputs_.emplace_back(now, count);
    while (!inputs_.empty() && now - inputs_.front().first > 2 * (kStormSpan + kInputLag)) inputs_.pop_front();
}

std::string runningProgramStacks(pid_t pid, const std::filesystem::path& file) {
    if (pid <= 0) return "no program runs for its stacks";
    if (!debuggerInstalled()) return "no debugger for the program's stacks";
    // The debugger's errors go into the same file, so when it fails the file tells why. The time
    // limit ends a debugger that hangs, which then counts as failed.
    const std::string command = "timeout 60 gdb -batch -nx -p " + std::to_string(pid) + " -ex 'thread apply all bt 40' > " +
                                quoted(file.string()) + " 2>&1";
    return std::system(command.c_str()) == 0 ? "the program's stacks: " + file.string() : "the debugger failed: " + file.string();
}

std::string crashedProgramStacks(const std::filesystem::path& coreFolder, const std::string& executable,
                                 const std::filesystem::path& file) {
    // The newest core the folder holds ("core", or "core.<pid>" where the system names them so).
    std::filesystem::path core;
    std::filesystem::file_time_type newest{};
    std::error_code error;
    for (std::filesystem::directory_iterator entry(coreFolder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name != "core" && name.rfind("core.", 0) != 0) continue;
        // The first core found is taken whatever its time; later ones replace it only when newer.
        if (core.empty() || entry->last_write_time() > newest) core = entry->path(), newest = entry->last_write_time();
    }
    if (core.empty()) return "no core was written (the system's core_pattern or the core size limit keeps it)";
    auto kept = file;
    kept.replace_extension(".core");
    // A rename fails across file systems, for example. The core then stays where it was, and the
    // texts and the debugger use its old path.
    std::filesystem::rename(core, kept, error);
    if (error) kept = core;
    if (!debuggerInstalled()) return "no debugger for the core's stacks; the core: " + kept.string();
    const std::string command = "timeout 120 gdb -batch -nx -ex 'thread apply all bt 40' " + quoted(executable) + " " +
                                quoted(kept.string()) + " > " + quoted(file.string()) + " 2>&1";
    return std::system(command.c_str()) == 0 ? "its stacks: " + file.string() + " (the core: " + kept.string() + ")"
                                             : "the debugger failed on the core " + kept.string() + ": " + file.string();
}

}  // namespace monkey
