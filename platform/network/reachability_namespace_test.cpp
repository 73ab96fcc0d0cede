// Reachability against the kernel: runs the monitor inside a private network namespace
// (`unshare --net`), where the test may add links and routes without touching the machine's own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/network/reachability.h"
#include "tests/support/process_temporary_paths.h"

namespace {

// Set only for the child process; it tells the test to run its body instead of starting yet
// another copy.
const char* const kInsideNamespace = "MIROVO_INSIDE_NETNS";

// Status receives what pclose returns: 0 when the command succeeded, otherwise an encoded wait
// status, or -1 when no pipe could be opened.
std::string run(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        *status = -1;
        return output;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    *status = pclose(pipe);
    return output;
}

// Records the failing command with its output, and also returns the result so that callers can
// stop through ASSERT_TRUE.
bool shell(const std::string& command) {
    int status = 0;
    std::string output = run(command, &status);
    EXPECT_EQ(status, 0) << command << ": " << output;
    return status == 0;
}

void runInsideNamespace() {
    // A fresh home keeps the machine user's interface settings from replacing the automatic
    // choice.
    const std::string home = processTemporaryFolder("mirovo-home-netns").string();
    NSSetHomeDirectory(home);
    NSUserDefaults::resetStandardUserDefaults();
    ASSERT_TRUE(shell("ip link set lo up"));

    auto internet = Reachability::reachabilityForInternetConnection();
    auto wifi = Reachability::reachabilityForLocalWiFi();
    EXPECT_EQ(internet->currentReachabilityStatus(), NotReachable);
    EXPECT_EQ(wifi->currentReachabilityStatus(), NotReachable);
    // Counts posts per monitor. The observer has no object filter, so it hears both monitors and
    // tells them apart by the note's object.
    std::map<Reachability*, int> posts;
    auto token = NSNotificationCenter::defaultCenter().addObserverForName(
        kNetworkReachabilityChangedNotification, Value(), nullptr, [&](const NSNotification& note) {
            ++posts[note.object.asObjectOf<Reachability>().get()];
        });
    ASSERT_TRUE(internet->startNotifier());
    ASSERT_TRUE(wifi->startNotifier());

    ASSERT_TRUE(shell("ip link add mv0 type veth peer name mv1 && ip addr add 10.77.0.2/24 dev mv0 && "
                      "ip link set mv1 up && ip link set mv0 up && ip route add default via 10.77.0.1 dev mv0"));
    EXPECT_TRUE(runMainRunLoopUntil([&] {
        return posts[internet.get()] >= 1 && posts[wifi.get()] >= 1 && internet->currentReachabilityStatus() == ReachableViaWiFi;
    }));
    EXPECT_EQ(wifi->currentReachabilityStatus(), ReachableViaWiFi);

    // Without the gateway the link's own network is still there.
    ASSERT_TRUE(shell("ip route del default"));
    EXPECT_EQ(internet->currentReachabilityStatus(), ReachableViaWiFi);
    // Taken before the address goes, so the wait below needs a post beyond those already counted.
    int before = posts[internet.get()];
    ASSERT_TRUE(shell("ip addr del 10.77.0.2/24 dev mv0"));
    EXPECT_TRUE(runMainRunLoopUntil([&] { return posts[internet.get()] > before; }));
    EXPECT_EQ(internet->currentReachabilityStatus(), NotReachable);

    internet->stopNotifier();
    wifi->stopNotifier();
    NSNotificationCenter::defaultCenter().removeObserver(token.get());
    NSUserDefaults::resetStandardUserDefaults();
    std::filesystem::remove_all(home);
}

}  // namespace

// Runs twice: the outer process checks that namespaces work and starts its own binary inside one,
// and the inner process, marked by the environment variable, does the real work.
TEST(ReachabilityNamespace, MonitorsPostWhenTheNetworkComesAndGoes) {
    if (std::getenv(kInsideNamespace)) {
        runInsideNamespace();
        return;
    }
    int status = 0;
    std::string refusal = run("unshare --net true", &status);
    if (status != 0) {
        GTEST_SKIP() << "no private network namespace here (unshare --net needs root or user namespaces): " << refusal;
    }
    // Creating links can fail even where namespaces work. This trial has a namespace of its own,
    // which ends with the command, so the names mv0 and mv1 are free again for the real run.
    refusal = run("unshare --net ip link add mv0 type veth peer name mv1", &status);
    if (status != 0) GTEST_SKIP() << "no virtual Ethernet links in a private network namespace here: " << refusal;
    // readlink writes no terminator; the zeroed buffer and the byte held back provide it.
    char self[PATH_MAX] = {};
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    std::string output = run(std::string(kInsideNamespace) + "=1 unshare --net " + self +
                                 " --gtest_filter=ReachabilityNamespace.MonitorsPostWhenTheNetworkComesAndGoes",
                             &status);
    EXPECT_EQ(status, 0) << output;
    // A filter that matches nothing and a skipped test both exit with 0, so the output must show
    // that one test really passed.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}
