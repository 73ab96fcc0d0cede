// The monkey: the real program, every loopback peer running around it, driven from a seed by a stream of a
// person's inputs for a while (MIROVO_MONKEY_SECONDS, 60 by default), with peers misbehaving now and then,
// and now and then a short walk a person takes that random inputs seldom make (monkey_walks.h).
// A run fails on an end no input asked for (a crash, an abort, a signal: named, with the core's stacks), a
// sanitizer's or the dispatch worker watch's report on the program's standard error, a window that does not
// draw itself anew within 5 s of being uncovered, a program that outgrows its bounds (threads, descriptors,
// memory) over a stretch without a relaunch, or a peer asked more than 20 times a second for 5 s beyond the
// requests the person's keys and taps of that time can each have asked for. Each run
// writes its event log beside the test executable ("journeys/<test>.events"), with the screen before each
// input; the seed draws the same inputs again, and MIROVO_MONKEY_REPLAY=<event log> sends exactly the
// inputs of that log, each once the screen the log recorded before it shows. The seeds run are those of
// MIROVO_MONKEY_SEEDS ("1 2 3" by default), one test each; the seed also picks where the run starts.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Before the X headers, which the inputs include.
#include "tests/journeys/monkey_world.h"

#include "tests/journeys/monkey_inputs.h"
#include "tests/journeys/monkey_liveness.h"
#include "tests/journeys/monkey_oracles.h"
#include "tests/journeys/monkey_walks.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A window whose picture has not changed for a while is uncovered, which it must answer by drawing itself
// anew: a stopped or deaf program is found within 10 s.
constexpr auto kStillBeforeProbe = 2s;
constexpr auto kAnswerLimit = 5s;
// After each input the picture is let come to rest this long, at most the second figure.
constexpr auto kSettleStill = 300ms;
constexpr auto kSettleLimit = 1500ms;

// What the sanitizers and the dispatch layer's worker watch write when they find something.
constexpr const char* kReports[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                                    "WARNING: ThreadSanitizer", "AddressSanitizer:DEADLYSIGNAL",
                                    "ERROR: UndefinedBehaviorSanitizer", "dispatch: worker watch:"};

// The liveness probe runs after each misbehaving spell of a peer and every so many events; one that could not
// reach the library is tried again that many events later.
constexpr std::size_t kProbeEvery = 200;
constexpr std::size_t kProbeRetryAfter = 15;
constexpr int kProbeAttemptsWhileCasting = 3;
// Every so many events a walk to a peer a run seldom reaches by chance (Twitter, the cast receiver, in
// turn); a run the cloud signed out signs in again that many events after the cloud behaves again. A walk
// is taken once a library screen or the side menu shows, within a window of events; a sign-in that failed
// is tried again as late, a few times.
constexpr std::size_t kWalkEvery = 100;
constexpr std::size_t kWalkAfter = 20;
constexpr std::size_t kWalkWindow = 40;
constexpr int kSignInAttempts = 3;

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

// The mirovo executable the journeys start, for the debugger that reads its core.
std::string programExecutable() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path() / "app" / "UI" / "Application" /
            "mirovo")
        .string();
}

// Whether the program was built with the sanitizers, which hold about three times the memory.
bool sanitizerBuild() {
    std::ifstream cache(std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path() / "CMakeCache.txt");
    for (std::string line; std::getline(cache, line);)
        if (line.rfind("MIROVO_SANITIZE:BOOL=ON", 0) == 0) return true;
    return false;
}

// A run of the monkey against the world: sends each event, lets the picture settle, and watches for the
// ends that fail it.
class MonkeyRun {
public:
    MonkeyRun(monkey::World& world, std::uint64_t seed, std::filesystem::path eventLog, std::filesystem::path coreFolder)
        : world_(world), app_(world.app), seed_(seed), eventLogPath_(std::move(eventLog)), eventLog_(eventLogPath_),
          coreFolder_(std::move(coreFolder)), bounds_(sanitizerBuild() ? 3 : 1), rates_(world.peerCount()), liveness_(world) {
        eventLog_ << "# seed " << seed_ << ", starting " << monkey::describe(monkey::startFor(seed_)) << "\n# "
                  << bounds_.describeBounds() << "\n";
        programLog_ = (outputFolder() / (currentTestName() + ".log")).string();
        started_ = Clock::now();
        lastAnswer_ = started_;
        requestsOffline_ = allRequests();
    }

    // Sends the events drawn on the picture (for a replay, once the screen recorded before them shows); false
    // (with a test failure) when the run failed.
    bool send(const std::vector<monkey::Event>& events, const UIRenderedPicture& picture, const std::string& recordedScreen = {}) {
        for (const auto& event : events) {
            if (monkey::isInput(event)) {
                const std::string screen = recordedScreen.empty() ? monkey::screenOf(picture) : awaitScreen(recordedScreen);
                eventLog_ << "# screen " << screen << "\n";
            }
            note(event);
            rates_.noteInputs(monkey::singleInputsOf(event), Clock::now());
            if (!perform(event) || !checked() || !probedIfDue() || !walkedIfDue()) return false;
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
        // Now and then a capture of where the run is, and what the program holds.
        if (sent_ % 50 == 0) {
            app_.capture("event-" + std::to_string(sent_));
            eventLog_ << "# the program holds " << monkey::describe(monkey::countsOf(app_.pid())) << "\n";
        }
        ++sent_;
    }

    // Waits a while for the screen the replayed log recorded before its next input; the screen shown.
    std::string awaitScreen(const std::string& recorded) {
        std::string shown;
        const bool same = app_.pictureHoldsWithin([&](const UIRenderedPicture& picture) {
            shown = monkey::screenOf(picture);
            return monkey::sameScreen(shown, recorded);
        }, 10s);
        if (!same) eventLog_ << "# replay: the screen differs from the log's before event " << sent_ << ": " << recorded << "\n";
        return shown;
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
        std::error_code ignored;
        std::filesystem::copy_file(world_.hub.logPath(), besideTheLog(".hub.log"), std::filesystem::copy_options::overwrite_existing,
                                   ignored);
        eventLog_ << "# failed at event " << (sent_ - 1) << " ("
                  << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count() << " ms): " << why << "\n";
        eventLog_.flush();
        return false;
    }

    std::filesystem::path besideTheLog(const std::string& extension) const {
        auto path = eventLogPath_;
        return path.replace_extension(extension);
    }

    // A program that ended with no input asking for it: how, and its stacks.
    bool failOnEnd() {
        return fail("the program ended with no input asking for it: it " + app_.endStatus() + "; " +
                    monkey::crashedProgramStacks(coreFolder_, programExecutable(), besideTheLog(".stacks")));
    }

    // After each event: the program still runs, has reported nothing, answers, keeps its bounds, and asks no
    // peer without end.
    bool checked() {
        for (const auto& url : world_.fetchCastLoads()) eventLog_ << "# the cast receiver fetches " << url << "\n";
        // A report first: the worker watch ends the program once it has written its report.
        if (const std::string report = reportIn(programLog_, logScanned_); !report.empty())
            return fail("the program reported: " + report + (app_.running() ? "" : " (and " + app_.endStatus() + ")"));
        if (!app_.running()) return failOnEnd();
        if (testing::Test::HasFailure()) return fail("a step of the event failed");
        if (const std::string hub = world_.hubFailure(); !hub.empty()) return fail("the other phone's program " + hub);
        if (const std::string report = reportIn(world_.hub.logPath(), hubLogScanned_); !report.empty())
            return fail("the other phone's program reported (" + world_.hub.logPath() + "): " + report);
        if (Clock::now() - lastAnswer_ > kStillBeforeProbe) {
            if (!app_.redrawsUncovered(kAnswerLimit)) {
                if (!app_.running()) return failOnEnd();
                return fail("the window did not draw itself anew within " + std::to_string(kAnswerLimit.count()) +
                            " s of being uncovered; " + monkey::runningProgramStacks(app_.pid(), besideTheLog(".stacks")));
            }
            lastAnswer_ = Clock::now();
        }
        if (const std::string broken = bounds_.check(monkey::countsOf(app_.pid())); !broken.empty()) return fail(broken);
        const auto now = Clock::now();
        for (int peer = 0; peer < world_.peerCount(); ++peer) {
            const std::size_t requests = world_.requestCount(peer);
            if (const double rate = rates_.storming(peer, requests, now); rate > 0) {
                const auto span = static_cast<std::size_t>(rate * monkey::RequestRates::kStormSpan.count());
                const auto [request, count] = world_.mostAskedSince(peer, requests > span ? requests - span : 0);
                std::ostringstream storm;
                storm << std::fixed << std::setprecision(1) << world_.peerName(peer) << " was asked " << rate << " times a second over "
                      << monkey::RequestRates::kStormSpan.count() << " s or more, most often " << request << " (" << count << ")";
                return fail(storm.str());
            }
        }
        return true;
    }

    // The liveness probe, when it is due: false (with a test failure) when a part of it did not answer.
    bool probedIfDue() {
        if (sent_ % kProbeEvery == 0) probeDueAt_ = std::min(probeDueAt_, sent_);
        // Without network the peers cannot answer, nor while one misbehaves: the probe waits for both to end.
        if (sent_ < probeDueAt_ || !world_.online() || misbehaving_) return true;
        // The probe plays a video here: a cast the run began is taken back first, as a person would; while
        // the program still casts, the probe is tried again later (a few times, then it runs all the same,
        // and a failure says the program still cast).
        std::string stillCasting;
        if (world_.casting()) {
            std::string steps;
            monkey::takeWalk(world_, monkey::Walk::TakeBackCast, steps);
            if (steps.empty()) steps = "no player, library screen or side menu to start from";
            eventLog_ << "# walk, " << monkey::describe(monkey::Walk::TakeBackCast) << ": " << steps << "\n";
            if (world_.casting()) stillCasting = " (the program still cast after " + std::to_string(probesWhileCasting_ + 1) +
                                                 " take-backs, the last: " + steps + ")";
            if (world_.casting() && ++probesWhileCasting_ < kProbeAttemptsWhileCasting) {
                eventLog_ << "# probe: not reached while the program casts, tried again later\n";
                app_.capture("casting-" + std::to_string(sent_));
                probeDueAt_ = sent_ + kProbeRetryAfter;
                lastAnswer_ = Clock::now();
                return checked();
            }
        }
        probesWhileCasting_ = 0;
        const auto started = Clock::now();
        const auto outcome = liveness_.run();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count();
        if (testing::Test::HasFailure() || !app_.running()) return checked();
        if (outcome.result == monkey::LivenessProbe::Result::Unanswered) {
            eventLog_ << "# probe: " << outcome.what << "\n";
            std::string stacks = monkey::runningProgramStacks(app_.pid(), besideTheLog(".stacks"));
            // The other phone's program may be the one that does not answer.
            if (outcome.unanswered == monkey::LivenessProbe::Part::PhoneDownload)
                stacks += "; the other phone's: " + monkey::runningProgramStacks(world_.hub.pid(), besideTheLog(".hub.stacks"));
            return fail("the liveness probe found no answer within " + std::to_string(monkey::LivenessProbe::kPartLimit.count()) +
                        " s: " + outcome.what + stillCasting + "; " + stacks);
        }
        const bool over = outcome.result == monkey::LivenessProbe::Result::Done;
        eventLog_ << "# probe (" << seconds << " s): " << outcome.what << "\n";
        probeDueAt_ = over ? std::numeric_limits<std::size_t>::max() : sent_ + kProbeRetryAfter;
        lastAnswer_ = Clock::now();
        return true;
    }

    void schedule(monkey::Walk walk, std::size_t at) {
        for (const auto& pending : walks_)
            if (pending.walk == walk) return;
        walks_.push_back({walk, at, 0});
    }

    // The first walk due, taken when the screen shown lets it start: false (with a test failure) when the
    // program failed meanwhile.
    bool walkedIfDue() {
        if (sent_ % kWalkEvery == kWalkEvery / 2)
            schedule(sent_ / kWalkEvery % 2 ? monkey::Walk::Cast : monkey::Walk::ShareOnTwitter, sent_);
        // Without network, or while a peer misbehaves, the peers may not answer: the walks wait for both to end.
        if (!world_.online() || misbehaving_) {
            for (auto& pending : walks_) pending.dueAt = std::max(pending.dueAt, sent_);
            return true;
        }
        const auto due = std::find_if(walks_.begin(), walks_.end(), [&](const PendingWalk& pending) { return pending.dueAt <= sent_; });
        if (due == walks_.end()) return true;
        std::string steps;
        const auto outcome = monkey::takeWalk(world_, due->walk, steps);
        if (outcome == monkey::WalkOutcome::NotNow && sent_ < due->dueAt + kWalkWindow) return true;
        eventLog_ << "# walk, " << monkey::describe(due->walk) << ": "
                  << (outcome == monkey::WalkOutcome::NotNow && steps.empty() ? "no library screen or side menu to start from" : steps) << "\n";
        if (outcome == monkey::WalkOutcome::Failed) app_.capture("walk-failed-" + std::to_string(sent_));
        lastAnswer_ = Clock::now();
        if (due->walk == monkey::Walk::SignInAgain && outcome == monkey::WalkOutcome::Failed && ++due->attempts < kSignInAttempts)
            due->dueAt = sent_ + kWalkAfter;
        else
            walks_.erase(due);
        return checked();
    }

    // A report written to the log since it was last read up to the offset, which moves on.
    static std::string reportIn(const std::string& path, std::size_t& scanned) {
        std::ifstream in(path, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(scanned));
        std::stringstream fresh;
        fresh << in.rdbuf();
        const std::string text = fresh.str();
        // A line cut at the end is read again next time.
        const std::size_t complete = text.rfind('\n');
        if (complete == std::string::npos) return {};
        scanned += complete + 1;
        for (const char* report : kReports)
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

    void taps(CGPoint point, int count, std::chrono::milliseconds between, std::chrono::milliseconds held) {
        for (int i = 0; i < count; ++i) {
            if (i > 0) std::this_thread::sleep_for(between);
            app_.press(point);
            std::this_thread::sleep_for(held);
            app_.release();
        }
    }

    bool perform(const monkey::Event& event) {
        const auto& n = event.numbers;
        const auto number = [&](std::size_t i) { return i < n.size() ? n[i] : 0.0; };
        const auto milliseconds = [&](std::size_t i) { return std::chrono::milliseconds(static_cast<long>(number(i))); };
        const UIRenderedPicture before = app_.picture();
        switch (event.kind) {
        case monkey::EventKind::Tap:
            app_.tap({number(0), number(1)});
            break;
        case monkey::EventKind::Taps:
            taps({number(0), number(1)}, static_cast<int>(number(2)), milliseconds(3), n.size() > 4 ? milliseconds(4) : 40ms);
            break;
        case monkey::EventKind::LongPress:
            app_.press({number(0), number(1)});
            std::this_thread::sleep_for(milliseconds(2));
            app_.release();
            break;
        case monkey::EventKind::InterruptedPress: {
            app_.press({number(0), number(1)});
            std::this_thread::sleep_for(milliseconds(2));
            const int how = static_cast<int>(number(3));
            if (how == 0) {
                const bool portrait = before.height >= before.width;
                app_.resizeWindow(portrait ? kJourneyScreenHeight : kJourneyScreenWidth, portrait ? kJourneyScreenWidth : kJourneyScreenHeight);
            } else if (how == 1) {
                app_.key("Escape");
            } else {
                app_.moveTo({number(0) > 160 ? 2.0 : 318.0, number(1) > 284 ? 22.0 : 566.0});
            }
            std::this_thread::sleep_for(100ms);
            app_.release();
            break;
        }
        case monkey::EventKind::TapTurn:
            app_.tap({number(0), number(1)});
            std::this_thread::sleep_for(milliseconds(2));
            app_.resizeWindow(number(3), number(4));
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
            app_.type(event.text, milliseconds(0));
            break;
        case monkey::EventKind::Key:
            app_.key(event.text);
            break;
        case monkey::EventKind::Turn:
            app_.resizeWindow(number(0), number(1));
            break;
        case monkey::EventKind::Relaunch:
            return relaunch(static_cast<int>(number(0)));
        case monkey::EventKind::Fault:
            return fault(static_cast<int>(number(0)), static_cast<int>(number(1)));
        case monkey::EventKind::Network:
            network(number(0) != 0);
            return true;
        }
        settle(before);
        return true;
    }

    bool fault(int peer, int kind) {
        world_.setFault(peer, static_cast<LoopbackPeerFault>(kind));
        // How often the program asked the peer meanwhile: a client that asks again at once, without end,
        // shows as a high rate.
        const std::size_t requests = world_.requestCount(peer);
        eventLog_ << "# " << world_.peerName(peer);
        misbehaving_ = kind != 0;
        if (kind != 0) {
            eventLog_ << " misbehaves: " << kFaultNames[static_cast<std::size_t>(kind) % 6] << "\n";
            faultStarted_ = Clock::now();
            faultRequests_ = requests;
            return true;
        }
        const double seconds = std::max(0.1, std::chrono::duration<double>(Clock::now() - faultStarted_).count());
        probeDueAt_ = std::min(probeDueAt_, sent_);
        if (world_.signInAgainDue()) schedule(monkey::Walk::SignInAgain, sent_ + kWalkAfter);
        eventLog_ << " behaves again, after " << (requests - faultRequests_) << " requests in " << static_cast<long>(seconds) << " s ("
                  << static_cast<long>(static_cast<double>(requests - faultRequests_) / seconds) << " a second)";
        if (const auto [request, count] = world_.mostAskedSince(peer, faultRequests_); count > 0)
            eventLog_ << ", most often " << request << " (" << count << ")";
        eventLog_ << "\n";
        return true;
    }

    // The network goes or comes back; the log tells how many requests the peers took while it was away,
    // which only a network not cut at all lets through.
    void network(bool online) {
        world_.setOnline(online);
        eventLog_ << "# the network " << (online ? "comes back" : "goes");
        if (online) {
            eventLog_ << ", after the peers took " << (allRequests() - requestsOffline_) << " requests without it";
            probeDueAt_ = std::min(probeDueAt_, sent_);
        }
        requestsOffline_ = allRequests();
        eventLog_ << "\n";
    }

    std::size_t allRequests() {
        std::size_t all = 0;
        for (int peer = 0; peer < world_.peerCount(); ++peer) all += world_.requestCount(peer);
        return all;
    }

    bool relaunch(int how) {
        if (how == 0) app_.closeAndExpectCleanExit();
        else if (how == 1) app_.terminateAndExpectCleanExit();
        else app_.killNow();
        if (testing::Test::HasFailure()) return fail("the program did not end as asked");
        if (!app_.launch()) return fail("the program did not start again");
        bounds_.launched();
        lastAnswer_ = Clock::now();
        return true;
    }

    monkey::World& world_;
    JourneyApp& app_;
    std::uint64_t seed_;
    std::filesystem::path eventLogPath_;
    std::ofstream eventLog_;
    std::filesystem::path coreFolder_;
    monkey::StretchBounds bounds_;
    monkey::RequestRates rates_;
    monkey::LivenessProbe liveness_;
    std::size_t probeDueAt_ = std::numeric_limits<std::size_t>::max();
    std::string programLog_;
    std::size_t logScanned_ = 0;
    std::size_t hubLogScanned_ = 0;
    bool misbehaving_ = false;
    Clock::time_point faultStarted_;
    std::size_t faultRequests_ = 0;
    std::size_t requestsOffline_ = 0;
    struct PendingWalk {
        monkey::Walk walk;
        std::size_t dueAt;
        int attempts;
    };
    std::vector<PendingWalk> walks_;
    int probesWhileCasting_ = 0;
    Clock::time_point started_;
    Clock::time_point lastAnswer_;
    std::size_t sent_ = 0;
    std::deque<std::string> recent_;
};

// The events of an event log in order, each input with the screen recorded before it (faults and the
// network's changes with none).
struct LoggedEvent {
    monkey::Event event;
    std::string screen;
};
std::vector<LoggedEvent> eventsOfLog(const std::string& path) {
    std::vector<LoggedEvent> events;
    std::ifstream in(path);
    std::string screen;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# screen ", 0) == 0) screen = line.substr(9);
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string index, milliseconds, rest;
        fields >> index >> milliseconds;
        std::getline(fields, rest);
        if (auto event = monkey::parse(rest.substr(rest.find_first_not_of(' ') == std::string::npos ? 0 : rest.find_first_not_of(' ')))) {
            events.push_back({*event, monkey::isInput(*event) ? std::exchange(screen, {}) : std::string()});
        }
    }
    return events;
}

class Monkey : public testing::TestWithParam<std::uint64_t> {};

TEST_P(Monkey, Seed) {
    const std::uint64_t seed = GetParam();
    const auto eventLog = outputFolder() / (currentTestName() + ".events");
    if (!AvahiNamespace::inside()) {
        // Checked here too, so that a machine that refuses the namespaces shows the run skipped, not passed.
        if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
        std::cout << "monkey seed " << seed << " for " << secondsToRun() << " s, starting " << monkey::describe(monkey::startFor(seed))
                  << ", event log " << eventLog.string() << std::endl;
        AvahiNamespace::rerunCurrentTestInside();
        std::ifstream in(eventLog);
        std::string last;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("# monkey seed", 0) == 0) last = line.substr(2);
        std::cout << (last.empty() ? "monkey seed " + std::to_string(seed) + ": no summary" : last) << std::endl;
        return;
    }
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    // A program that crashes leaves its core in a folder of the run's own (the processes started here work
    // in it), for the debugger to read its stacks from.
    const auto coreFolder = outputFolder() / (currentTestName() + ".cores");
    std::filesystem::remove_all(coreFolder);
    std::filesystem::create_directories(coreFolder);
    ASSERT_EQ(::chdir(coreFolder.c_str()), 0);
    const rlimit cores{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_CORE, &cores);
    // A log replayed is read before this run's log (which may be the same file) is written.
    const char* replay = std::getenv("MIROVO_MONKEY_REPLAY");
    const std::vector<LoggedEvent> replayed = replay && *replay ? eventsOfLog(replay) : std::vector<LoggedEvent>{};
    if (replay && *replay && replayed.empty()) FAIL() << "no events in " << replay;
    monkey::World world;
    ASSERT_NO_FATAL_FAILURE(world.setUp(monkey::startFor(seed)));
    MonkeyRun run(world, seed, eventLog, coreFolder);
    bool failed = false;
    if (!replayed.empty()) {
        for (const auto& [event, screen] : replayed)
            if ((failed = !run.send({event}, run.picture(), screen))) break;
    } else {
        monkey::EventSource source(seed, monkey::vocabulary(world.words()), {world.peerCount(), 6}, monkey::offlineEvents(seed));
        while (!failed && run.elapsedSeconds() < secondsToRun()) {
            const UIRenderedPicture picture = run.picture();
            failed = !run.send(source.next(picture), picture);
        }
    }
    std::cout << run.finish(failed) << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Run, Monkey, testing::ValuesIn(seedsToRun()),
                         [](const testing::TestParamInfo<std::uint64_t>& info) { return std::to_string(info.param); });

}  // namespace
