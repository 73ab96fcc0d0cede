#include "tests/support/rtsp/private_network.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace rtsp_test {

namespace {

constexpr const char* kInsideMarker = "MIROVO_INSIDE_PRIVATE_NETWORK";

std::string RunCommand(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    status = pclose(pipe);
    return output;
}

} // namespace

bool InsidePrivateNetwork() { return std::getenv(kInsideMarker) != nullptr; }

void RerunCurrentTestInPrivateNetwork()
{
    int status = 0;
    const std::string refusal = RunCommand("unshare --net true", status);
    if (status != 0)
        GTEST_SKIP() << "no private network namespace here (unshare --net needs root or user namespaces): "
                     << refusal;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The running executable through its process entry: no path to quote, and still there when the
    // file has been rebuilt meanwhile.
    const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
    const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    const std::string output = RunCommand(
        std::string(kInsideMarker) + "=1 unshare --net " + self + " --gtest_filter='" + filter + "'", status);
    if (output.find("[  SKIPPED ] 1 test") != std::string::npos)
        GTEST_SKIP() << "skipped inside the private network namespace: " << output;
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

bool LinkToNamespaceOfThread(pid_t tid, std::string& why)
{
    if (!InsidePrivateNetwork()) {
        why = "not inside the private network namespace";
        return false;
    }
    const std::string peer = "/proc/" + std::to_string(getpid()) + "/task/" + std::to_string(tid) + "/ns/net";
    int status = 0;
    why = RunCommand("ip link set lo up && ip link add rtspc type veth peer name rtsps && ip link set rtsps netns " +
                         std::to_string(tid) + " && ip addr add " + kOwnNetworkAddress +
                         "/24 dev rtspc && ip link set rtspc multicast on && ip link set rtspc up && "
                         "ip route add 224.0.0.0/4 dev rtspc",
                     status);
    if (status != 0)
        return false;
    why = RunCommand("nsenter --net=" + peer + " sh -c 'ip link set lo up && ip addr add " + kPeerNetworkAddress +
                         "/24 dev rtsps && ip link set rtsps multicast on && ip link set rtsps up && "
                         "ip route add 224.0.0.0/4 dev rtsps'",
                     status);
    return status == 0;
}

} // namespace rtsp_test
