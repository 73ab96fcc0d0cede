// The monkey: the real program, every loopback peer running around it, driven from a seed by a stream of a
// person's inputs for a while (MIROVO_MONKEY_SECONDS, 60 by default), with peers misbehaving now and then.
// A run fails on an end no input asked for (a crash, an abort, a signal), a sanitizer's report on the
// program's standard error, or a window that answers no input for 10 s. Each run writes its event log
// beside the test executable ("journeys/<test>.events"); the seed draws the same inputs again, and
// MIROVO_MONKEY_REPLAY=<event log> sends exactly the inputs of that log. The seeds run are those of
// MIROVO_MONKEY_SEEDS ("1 2 3" by default), one test each.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Before the X headers, which the inputs include.
#include "tests/journeys/monkey_world.h"

#include "tests/journeys/monkey_inputs.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The window answers input when its picture changes within this long of it.
constexpr auto kAnswerLimit = 10s;
// After each input the picture is let come to rest this long, at most the second figure.
constexpr auto kSettleStill = 300ms;
constexpr auto kSettleLimit = 1500ms;

// What the sanitizers write when they find something.
constexpr const char* kSanitizerReports[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                                             "WARNING: ThreadSanitizer", "AddressSanitizer:DEADLYSIGNAL",
                                             "ERROR: UndefinedBehaviorSanitizer"};

// LoopbackPeerFault's values, for the log.
const std::string kFaultNames[] = {"healthy", "answers 500", "answers 401", "stalls", "closes mid-answer", "leaves the network"};

std::vector<std::uint64_t> seedsToRun() {
    const char* given = std::getenv("MIROVO_MONKEY_SEEDS");
    std::istringstream words(given && *given ? given : "1 2 3");
    std::vector<std::uint64_t> seeds;
    for (std::uint64_t seed = 0; words >> seed;) seeds.push_back(seed);
    return seeds;
}

double secondsToRun() {
    const char* given = std::getenv("MIROVO_MONKEY_SECONDS");
    return given && *given ? std::atof(given) : 60;
}

std::string currentTestName() {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name)
        if (c == '/' || c == ' ') c = '_';
    return name;
}

std::filesystem::path outputFolder() {
    const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "journeys";
    std::filesystem::create_directories(folder);
    return folder;
}

// The running program: the child of this process that runs mirovo; -1 when none does.
pid_t programPid() {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        for (pid_t child = 0; children >> child;) {
            std::error_code error;
            if (std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", error).filename() == "mirovo") return child;
        }
    }
    return -1;
}

// The stacks of every thread of the program, as the debugger finds them (where one is installed), for the
// report of a program that stopped answering.
std::string programStacks(const std::filesystem::path& file) {
    const pid_t pid = programPid();
    if (pid < 0 || std::system("command -v gdb > /dev/null 2>&1") != 0) return "no debugger for the program's stacks";
    const std::string command = "timeout 60 gdb -batch -nx -p " + std::to_string(pid) + " -ex 'thread apply all bt 40' > '" +
                                file.string() + "' 2>&1";
    return std::system(command.c_str()) == 0 ? "the program's stacks: " + file.string() : "the debugger failed: " + file.string();
}

// A run of the monkey against the world: sends each event, lets the picture settle, and watches for the
// ends that fail it.
class MonkeyRun {
public:
    MonkeyRun(monkey::World& world, std::uint64_t seed, std::filesystem::path eventLog)
        : world_(world), app_(world.app), seed_(seed), eventLogPath_(std::move(eventLog)), eventLog_(eventLogPath_) {
        eventLog_ << "# seed " << seed_ << "\n";
        programLog_ = (outputFolder() / (currentTestName() + ".log")).string();
        started_ = Clock::now();
        lastAnswer_ = started_;
    }

    // Sends the events; false (with a test failure) when the run failed.
    bool send(const std::vector<monkey::Event>& events) {
        for (const auto& event : events) {
            note(event);
            if (!perform(event) || !checked()) return false;
        }
        return true;
    }

    // The picture the next events are drawn on.
    UIRenderedPicture picture() { return app_.picture(); }
    double elapsedSeconds() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }
    std::size_t eventsSent() const { return sent_; }

    // Ends the run: peers behave again and the window is closed, which the program must answer with a clean
    // exit. Writes the summary at the foot of the event log and answers it.
    std::string finish(bool failed) {
        for (int peer = 0; peer < world_.peerCount(); ++peer) world_.setFault(peer, LoopbackPeerFault::Healthy);
        if (!failed && app_.running()) app_.closeAndExpectCleanExit();
        if (failed && app_.running()) app_.killNow();
        if (!failed && !world_.hub.stop()) ADD_FAILURE() << "the other phone's program " << world_.hubFailure();
        std::ostringstream summary;
        const double seconds = elapsedSeconds();
        summary << "monkey seed " << seed_ << ": " << sent_ << " events in " << static_cast<long>(seconds) << " s ("
                << static_cast<long>(sent_ * 60 / std::max(1.0, seconds)) << " events a minute), log " << eventLogPath_.string();
        eventLog_ << "# requests the peers took:";
        for (int peer = 0; peer < world_.peerCount(); ++peer)
            if (const std::size_t requests = world_.requestCount(peer)) eventLog_ << ' ' << world_.peerName(peer) << ' ' << requests;
        eventLog_ << "\n# " << summary.str() << "\n";
        eventLog_.flush();
        return summary.str();
    }

private:
    void note(const monkey::Event& event) {
        std::ostringstream line;
        line << sent_ << ' ' << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count() << ' '
             << monkey::describe(event);
        eventLog_ << line.str() << "\n";
        eventLog_.flush();
        recent_.push_back(line.str());
        if (recent_.size() > 40) recent_.pop_front();
        // Now and then a capture of where the run is.
        if (sent_ % 50 == 0) app_.capture("event-" + std::to_string(sent_));
        ++sent_;
    }

    bool fail(const std::string& why) {
        app_.capture("failed");
        std::string recent;
        for (const auto& line : recent_) recent += "  " + line + "\n";
        const std::string log = app_.log();
        ADD_FAILURE() << "monkey seed " << seed_ << ", event " << (sent_ - 1) << ": " << why << "\nthe last events:\n"
                      << recent << "event log: " << eventLogPath_.string() << "\n--- the program's standard error (end) ---\n"
                      << log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
        // The other phone's program's standard error is kept beside the event log.
        auto hubLog = eventLogPath_;
        std::error_code ignored;
        std::filesystem::copy_file(world_.hub.logPath(), hubLog.replace_extension(".hub.log"),
                                   std::filesystem::copy_options::overwrite_existing, ignored);
        eventLog_ << "# failed at event " << (sent_ - 1) << ": " << why << "\n";
        eventLog_.flush();
        return false;
    }

    // After each event: the program still runs, has reported nothing, and answers.
    bool checked() {
        for (const auto& url : world_.fetchCastLoads()) eventLog_ << "# the cast receiver fetches " << url << "\n";
        if (testing::Test::HasFailure()) return fail("a step of the event failed");
        if (!app_.running()) return fail("the program ended with no input asking for it");
        if (const std::string hub = world_.hubFailure(); !hub.empty()) return fail("the other phone's program " + hub);
        if (const std::string report = sanitizerReport(programLog_, logScanned_); !report.empty())
            return fail("a sanitizer reported: " + report);
        if (const std::string report = sanitizerReport(world_.hub.logPath(), hubLogScanned_); !report.empty())
            return fail("a sanitizer reported in the other phone's program (" + world_.hub.logPath() + "): " + report);
        if (Clock::now() - lastAnswer_ > kAnswerLimit && !probe()) {
            auto stacks = eventLogPath_;
            stacks.replace_extension(".stacks");
            return fail("the window answered no input for 10 s; " + programStacks(stacks));
        }
        return true;
    }

    // A sanitizer's report written to the log since it was last read up to the offset, which moves on.
    static std::string sanitizerReport(const std::string& path, std::size_t& scanned) {
        std::ifstream in(path, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(scanned));
        std::stringstream fresh;
        fresh << in.rdbuf();
        const std::string text = fresh.str();
        // A line cut at the end is read again next time.
        const std::size_t complete = text.rfind('\n');
        if (complete == std::string::npos) return {};
        scanned += complete + 1;
        for (const char* report : kSanitizerReports)
            if (const std::size_t at = text.find(report); at != std::string::npos && at <= complete)
                return text.substr(at, text.find('\n', at) - at);
        return {};
    }

    // Lets the picture come to rest after an input; notes when it changed.
    void settle(const UIRenderedPicture& before) {
        UIRenderedPicture last = before;
        auto since = Clock::now();
        app_.pictureHoldsWithin([&](const UIRenderedPicture& now) {
            if (journey_picture::differingFraction(last, now) > 0) {
                last = now;
                since = Clock::now();
                lastAnswer_ = since;
            }
            return Clock::now() - since >= kSettleStill;
        }, kSettleLimit);
    }

    // A window that showed no change for a while is turned the other way round, which it must redraw; twice
    // before it counts as answering nothing.
    bool probe() {
        for (int attempt = 0; attempt < 2; ++attempt) {
            const UIRenderedPicture now = app_.picture();
            const bool portrait = now.height >= now.width;
            const monkey::Event turn{monkey::EventKind::Turn,
                                     {portrait ? kJourneyScreenHeight : kJourneyScreenWidth, portrait ? kJourneyScreenWidth : kJourneyScreenHeight},
                                     {}};
            eventLog_ << "# probe: the window has not changed for " << kAnswerLimit.count() << " s\n";
            note(turn);
            app_.resizeWindow(turn.numbers[0], turn.numbers[1]);
            const UIRenderedPicture turned = app_.picture();
            if (app_.pictureHoldsWithin([&](const UIRenderedPicture& picture) {
                    return journey_picture::differingFraction(turned, picture) > 0.002;
                }, kAnswerLimit)) {
                lastAnswer_ = Clock::now();
                return true;
            }
            if (!app_.running()) return false;
        }
        return false;
    }

    bool perform(const monkey::Event& event) {
        const auto& n = event.numbers;
        const auto number = [&](std::size_t i) { return i < n.size() ? n[i] : 0.0; };
        const UIRenderedPicture before = app_.picture();
        switch (event.kind) {
        case monkey::EventKind::Tap:
            app_.tap({number(0), number(1)});
            break;
        case monkey::EventKind::Taps:
            for (int i = 0; i < static_cast<int>(number(2)); ++i) {
                if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(number(3))));
                app_.press({number(0), number(1)});
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
                app_.release();
            }
            break;
        case monkey::EventKind::LongPress:
            app_.press({number(0), number(1)});
            std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(number(2))));
            app_.release();
            break;
        case monkey::EventKind::Swipe: {
            const CGPoint from{number(0), number(1)}, to{number(2), number(3)};
            constexpr int steps = 10;
            app_.press(from);
            for (int i = 1; i <= steps; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(number(4) / steps)));
                app_.moveTo({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
            }
            app_.release();
            break;
        }
        case monkey::EventKind::Scroll:
            app_.scroll({number(0), number(1)}, static_cast<int>(number(2)), number(3) != 0);
            break;
        case monkey::EventKind::Type:
            app_.type(event.text);
            break;
        case monkey::EventKind::Key:
            app_.key(event.text);
            break;
        case monkey::EventKind::Turn:
            app_.resizeWindow(number(0), number(1));
            break;
        case monkey::EventKind::Relaunch:
            return relaunch(static_cast<int>(number(0)));
        case monkey::EventKind::Fault: {
            const int peer = static_cast<int>(number(0));
            world_.setFault(peer, static_cast<LoopbackPeerFault>(static_cast<int>(number(1))));
            // How often the program asked the peer meanwhile: a client that asks again at once, without
            // end, shows as a high rate.
            const std::size_t requests = world_.requestCount(peer);
            eventLog_ << "# " << world_.peerName(peer);
            if (number(1) != 0) {
                eventLog_ << " misbehaves: " << kFaultNames[static_cast<std::size_t>(number(1)) % 6] << "\n";
                faultStarted_ = Clock::now();
                faultRequests_ = requests;
            } else {
                const double seconds = std::max(0.1, std::chrono::duration<double>(Clock::now() - faultStarted_).count());
                eventLog_ << " behaves again, after " << (requests - faultRequests_) << " requests in " << static_cast<long>(seconds)
                          << " s (" << static_cast<long>(static_cast<double>(requests - faultRequests_) / seconds) << " a second)";
                if (const auto [request, count] = world_.mostAskedSince(peer, faultRequests_); count > 0)
                    eventLog_ << ", most often " << request << " (" << count << ")";
                eventLog_ << "\n";
            }
            return true;
        }
        }
        settle(before);
        return true;
    }

    bool relaunch(int how) {
        if (how == 0) app_.closeAndExpectCleanExit();
        else if (how == 1) app_.terminateAndExpectCleanExit();
        else app_.killNow();
        if (testing::Test::HasFailure()) return fail("the program did not end as asked");
        if (!app_.launch()) return fail("the program did not start again");
        lastAnswer_ = Clock::now();
        return true;
    }

    monkey::World& world_;
    JourneyApp& app_;
    std::uint64_t seed_;
    std::filesystem::path eventLogPath_;
    std::ofstream eventLog_;
    std::string programLog_;
    std::size_t logScanned_ = 0;
    std::size_t hubLogScanned_ = 0;
    Clock::time_point faultStarted_;
    std::size_t faultRequests_ = 0;
    Clock::time_point started_;
    Clock::time_point lastAnswer_;
    std::size_t sent_ = 0;
    std::deque<std::string> recent_;
};

// The events of an event log, in order.
std::vector<monkey::Event> eventsOfLog(const std::string& path) {
    std::vector<monkey::Event> events;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string index, milliseconds, rest;
        fields >> index >> milliseconds;
        std::getline(fields, rest);
        if (auto event = monkey::parse(rest.substr(rest.find_first_not_of(' ') == std::string::npos ? 0 : rest.find_first_not_of(' '))))
            events.push_back(*event);
    }
    return events;
}

class Monkey : public testing::TestWithParam<std::uint64_t> {};

TEST_P(Monkey, Seed) {
    const std::uint64_t seed = GetParam();
    const auto eventLog = outputFolder() / (currentTestName() + ".events");
    if (!AvahiNamespace::inside()) {
        std::cout << "monkey seed " << seed << " for " << secondsToRun() << " s, event log " << eventLog.string() << std::endl;
        AvahiNamespace::rerunCurrentTestInside();
        std::ifstream in(eventLog);
        std::string last;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("# monkey seed", 0) == 0) last = line.substr(2);
        std::cout << (last.empty() ? "monkey seed " + std::to_string(seed) + ": no summary" : last) << std::endl;
        return;
    }
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    // A log replayed is read before this run's log (which may be the same file) is written.
    const char* replay = std::getenv("MIROVO_MONKEY_REPLAY");
    const std::vector<monkey::Event> replayed = replay && *replay ? eventsOfLog(replay) : std::vector<monkey::Event>{};
    if (replay && *replay && replayed.empty()) FAIL() << "no events in " << replay;
    monkey::World world;
    ASSERT_NO_FATAL_FAILURE(world.setUp());
    MonkeyRun run(world, seed, eventLog);
    bool failed = false;
    if (!replayed.empty()) {
        for (const auto& event : replayed)
            if ((failed = !run.send({event}))) break;
    } else {
        monkey::EventSource source(seed, monkey::vocabulary(world.words()), {world.peerCount(), 6});
        while (!failed && run.elapsedSeconds() < secondsToRun()) failed = !run.send(source.next(run.picture()));
    }
    std::cout << run.finish(failed) << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Run, Monkey, testing::ValuesIn(seedsToRun()),
                         [](const testing::TestParamInfo<std::uint64_t>& info) { return std::to_string(info.param); });

}  // namespace
