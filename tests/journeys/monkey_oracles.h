#pragma once

// What the monkey watches besides the window: how many threads, descriptors and resident bytes the program
// holds over a stretch of a run without a relaunch, how often each peer is asked, and what is left of a
// program that crashed or stopped answering (its stacks).

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace monkey {

// What the program holds at a moment.
struct ProcessCounts {
    std::size_t threads = 0;
    std::size_t descriptors = 0;
    std::size_t residentBytes = 0;
};
// The counts of the running process; all 0 once it is gone.
ProcessCounts countsOf(pid_t pid);
std::string describe(const ProcessCounts& counts);

// The bounds a stretch of a run without a relaunch keeps. The first counts are taken once the stretch has
// seen its first screens (kWarmUpEvents after the launch); from then on the counts stay under the absolute
// limits and grow by no more than the margins, however many events follow: a thread, descriptor or buffer
// kept for each event shows as growth that outruns them in a long run.
class StretchBounds {
public:
    static constexpr std::size_t kWarmUpEvents = 40;
    static constexpr std::size_t kMaxThreads = 200, kThreadGrowth = 48;
    static constexpr std::size_t kMaxDescriptors = 600, kDescriptorGrowth = 128;
    static constexpr std::size_t kMaxResidentMB = 1200, kResidentGrowthMB = 400;

    // The sanitizer build holds about three times the memory.
    explicit StretchBounds(std::size_t memoryFactor) : memoryFactor_(memoryFactor) {}
    // A launch begins a stretch.
    void launched() {
        eventsInStretch_ = 0;
        first_.reset();
    }
    // After each event: what broke a bound, empty while all hold.
    std::string check(const ProcessCounts& counts);
    // The bounds, for the log.
    std::string describeBounds() const;

private:
    std::size_t memoryFactor_;
    std::size_t eventsInStretch_ = 0;
    std::optional<ProcessCounts> first_;
};

// How often a peer is asked: a peer asked more than kStormRate times a second over kStormSpan is in a storm
// (a client that asks again at once, without end).
class RequestRates {
public:
    static constexpr double kStormRate = 20;
    static constexpr std::chrono::seconds kStormSpan{5};
    // How long the program may take to work through inputs that came faster than it answers them.
    static constexpr std::chrono::seconds kInputLag{10};
    using Clock = std::chrono::steady_clock;

    explicit RequestRates(int peers) : samples_(static_cast<std::size_t>(peers)) {}
    // Notes the person's single inputs (keys, taps) just sent.
    void noteInputs(std::size_t count, Clock::time_point now);
    // Notes the peer's requests so far; the rate over the last span when it storms, else 0. Requests a
    // person's inputs can each have asked for (a search for each key typed) are not a storm: only those
    // beyond the inputs sent over the span and the lag before it count.
    double storming(int peer, std::size_t requests, Clock::time_point now);

private:
    std::vector<std::deque<std::pair<Clock::time_point, std::size_t>>> samples_;
    std::deque<std::pair<Clock::time_point, std::size_t>> inputs_;
};

// A file of the stacks of every thread of the running program, as the debugger finds them; what was done.
std::string runningProgramStacks(pid_t pid, const std::filesystem::path& file);
// The stacks of the program that crashed, from the core it left in the folder (kept beside the stacks, its
// extension ".core"); what was found.
std::string crashedProgramStacks(const std::filesystem::path& coreFolder, const std::string& executable,
                                 const std::filesystem::path& file);

}  // namespace monkey
