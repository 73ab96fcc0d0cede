/*
 * Prepares a home folder on disk and runs the program on it as a headless child process that can
 * be paused, ended and started again. The constructor only writes the home; start() spawns the
 * child. The methods share pid_, which is above 0 from a successful spawn until the child has been
 * reaped, and paused_, which says whether it was last sent SIGSTOP. How a child ended badly is
 * kept as text in ended_ for endedByItself() to hand out.
 */
#include "tests/journeys/journey_hub_program.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZUser.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_coder.h"
#include "platform/foundation/property_list.h"
#include "platform/network/network_interfaces.h"
#include "tests/support/headless_program.h"
#include "tests/support/process_temporary_paths.h"

namespace {
// Expects a status that waitpid() filled for a child that has ended: the exit code is read only
// when no signal killed it.
std::string describe(int status) {
    return WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status)) : "exited with status " + std::to_string(WEXITSTATUS(status));
}
}  // namespace

JourneyHubProgram::JourneyHubProgram(std::string email, std::string guid, std::string clientSecret,
                                     const std::vector<std::pair<std::string, std::string>>& documents)
    : home_(processTemporaryPath("hub-program").string()) {
    // Leftovers have to go first, since copy_file() below throws when its target already exists.
    std::filesystem::remove_all(home_);
    for (const char* folder : {"Documents", "Library/Preferences", "tmp"}) std::filesystem::create_directories(home_ + "/" + folder);
    KZUser user(std::move(guid));
    user.setToken("hub-token");
    user.setUsername(std::move(email));
    NSCoder coder;
    // The token and the name must be set before this, as the defaults below store the values
    // encoded here.
    user.encodeWithCoder(coder);
    // Its hub on the namespace's first link, announced there; the cloud and every other peer on a loopback
    // port nobody answers, so that only the journey's program talks to it.
    const ValueDictionary defaults{{KZCloudDeviceCurrentUserKey, Value(coder.values())},
                                   {"firstRunSequencePassed", Value(true)},
                                   {"networkSharingEnabled", Value(true)},
                                   {"isBonjourEnabled", Value(true)},
                                   {NetworkLocalInterfaceKey, Value("mv0")},
                                   {"kz.hub.clientSecret", Value(std::move(clientSecret))},
                                   {"kz.cloud.environment", Value("cloud.localhost:39")},
                                   {"webservice.hostname", Value("webvideo.localhost:39")},
                                   {"kz.youtube.videoinfo.hostname", Value("videoinfo.localhost:39")},
                                   {"kz.twitter.apibaseurl", Value("http://twitter.localhost:39")}};
    const std::string identifier = NSBundle::mainBundle().bundleIdentifier();
    EXPECT_TRUE(writePropertyListFile(Value(defaults), home_ + "/Library/Preferences/" + (identifier.empty() ? "mirovo" : identifier) + ".plist"));
    for (const auto& [source, name] : documents)
        if (!source.empty()) std::filesystem::copy_file(source, home_ + "/Documents/" + name);
    removeAtProcessExit(home_);
}

JourneyHubProgram::~JourneyHubProgram() {
    // The check matters beyond saving work: kill() with pid -1 would signal every process the
    // caller may signal.
    if (pid_ <= 0) return;
    if (paused_) ::kill(pid_, SIGCONT);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

void JourneyHubProgram::start() {
    if (pid_ > 0) return;
    // Three steps up from the test executable give the build's root: /b/tests/journeys/t leads to
    // /b, and so to /b/app/UI/Application/mirovo.
    const std::string exe = (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path() / "app" / "UI" /
                             "Application" / "mirovo").string();
    const std::string log = logPath();
    pid_ = spawnHeadlessProgram(exe, home_, log, true);
    paused_ = false;
}

bool JourneyHubProgram::stop() {
    if (pid_ <= 0) return true;
    // A stopped process acts on SIGTERM only once it is continued, so without this a paused child
    // would sit out the whole limit.
    pause(false);
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    // With WNOHANG the call returns 0 while the child still runs, so the loop looks again every 50
    // ms until the deadline.
    while (::waitpid(pid_, &status, WNOHANG) != pid_) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
            ended_ = "did not end within 30 s of SIGTERM";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pid_ = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    ended_ = describe(status) + " on SIGTERM";
    return false;
}

void JourneyHubProgram::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    if (paused_) ::kill(pid_, SIGCONT);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    paused_ = false;
}

void JourneyHubProgram::pause(bool paused) {
    // A repeated request sends no signal.
    if (pid_ <= 0 || paused == paused_) return;
    ::kill(pid_, paused ? SIGSTOP : SIGCONT);
    paused_ = paused;
}

std::string JourneyHubProgram::endedByItself() {
    int status = 0;
    // This also reaps the child, so pid_ is cleared at once: the system may give the number to
    // another process.
    if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        ended_ = describe(status);
    }
    return ended_;
}
