#include "tests/support/avahi_namespace.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/foundation/ns_run_loop.h"

extern char** environ;

namespace {

const char* const kAvahiNamespaceMarker = "MIROVO_INSIDE_AVAHI_NAMESPACE";
const char* const kAvahiNamespaceBusSocket = "/run/dbus/system_bus_socket";

std::string avahiNamespaceRun(const std::string& command, int* status) {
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

// avahi-browse's parsable output escapes a name's spaces and dots as "\032" and "\."; and quotes each
// TXT string.
std::string avahiNamespaceUnescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(text[i + 2])) && std::isdigit(static_cast<unsigned char>(text[i + 3]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 3)));
            i += 3;
        } else if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[++i];
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string> avahiNamespaceTXT(const std::string& field) {
    std::vector<std::string> strings;
    std::size_t at = 0;
    while ((at = field.find('"', at)) != std::string::npos) {
        const std::size_t end = field.find('"', at + 1);
        if (end == std::string::npos) break;
        strings.push_back(field.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return strings;
}

}  // namespace

bool AvahiNamespace::inside() { return std::getenv(kAvahiNamespaceMarker) != nullptr; }

void AvahiNamespace::rerunCurrentTestInside() {
    int status = 0;
    std::string refusal = avahiNamespaceRun("unshare --net --mount true", &status);
    if (status != 0) GTEST_SKIP() << "no private network namespace here (unshare needs root or user namespaces): " << refusal;
    refusal = avahiNamespaceRun("unshare --net ip link add mv0 type veth peer name mv1", &status);
    if (status != 0) GTEST_SKIP() << "no virtual Ethernet links in a private network namespace here: " << refusal;
    refusal = avahiNamespaceRun("command -v avahi-daemon dbus-daemon avahi-browse", &status);
    if (status != 0) GTEST_SKIP() << "avahi-daemon, dbus-daemon or avahi-browse missing (scripts/setup installs them)";
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    const std::string output = avahiNamespaceRun(
        std::string(kAvahiNamespaceMarker) + "=1 unshare --net --mount " + self + " --gtest_filter=" + filter, &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

AvahiNamespace::~AvahiNamespace() {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        kill(*it, SIGTERM);
        waitpid(*it, nullptr, 0);
    }
    if (!folder_.empty()) umount2("/run", MNT_DETACH);
}

pid_t AvahiNamespace::spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The daemons end with the test, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (pid > 0) children_.push_back(pid);
    return pid;
}

bool AvahiNamespace::start(Daemons daemons) {
    if (!inside()) {
        error_ = "not inside the private namespace";
        return false;
    }
    if (mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0) {
        error_ = "cannot mount a tmpfs over /run";
        return false;
    }
    folder_ = "/run/mirovo-avahi";
    std::filesystem::create_directories("/run/dbus");
    std::filesystem::create_directories("/run/avahi-daemon");
    std::filesystem::create_directories(folder_);
    int status = 0;
    const std::string links = avahiNamespaceRun(
        "ip link set lo up && ip link add mv0 type veth peer name mv1 && ip addr add 10.78.0.1/24 dev mv0 && "
        "ip addr add 10.78.0.2/24 dev mv1 && ip link set mv0 multicast on && ip link set mv1 multicast on && "
        "ip link set mv0 up && ip link set mv1 up",
        &status);
    if (status != 0) {
        error_ = "links: " + links;
        return false;
    }
    if (daemons == Daemons::None) return true;
    // Only the namespace's own links; nothing but what the test publishes.
    const std::string configuration = folder_ + "/avahi-daemon.conf";
    std::ofstream(configuration) << "[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=mv0,mv1\n"
                                    "ratelimit-interval-usec=0\nenable-dbus=yes\n[wide-area]\nenable-wide-area=no\n"
                                    "[publish]\npublish-hinfo=no\npublish-workstation=no\n";
    if (spawn({"dbus-daemon", "--system", "--nofork", "--nopidfile"}) <= 0) {
        error_ = "cannot start dbus-daemon";
        return false;
    }
    if (!runMainRunLoopUntil([] { return std::filesystem::exists(kAvahiNamespaceBusSocket); })) {
        error_ = "the private system bus did not come up";
        return false;
    }
    setenv("DBUS_SYSTEM_BUS_ADDRESS", (std::string("unix:path=") + kAvahiNamespaceBusSocket).c_str(), 1);
    if (spawn({"avahi-daemon", "--no-chroot", "--no-rlimits", "--no-proc-title", "-f", configuration}) <= 0) {
        error_ = "cannot start avahi-daemon";
        return false;
    }
    return true;
}

std::vector<AvahiNamespace::BrowsedService> AvahiNamespace::browse(const std::string& type) const {
    int status = 0;
    // avahi-browse can wait on a resolution that never ends; a bounded pass returns the lines it printed.
    const std::string output = avahiNamespaceRun(
        "timeout -k 5 30 stdbuf -oL avahi-browse --resolve --terminate --parsable --no-db-lookup " + type, &status);
    std::vector<BrowsedService> services;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("=;", 0) != 0) continue;
        std::vector<std::string> fields;
        std::size_t at = 0;
        // "=;link;protocol;name;type;domain;host;address;port;txt": the TXT field may hold ';'.
        for (int i = 0; i < 9; ++i) {
            const std::size_t end = line.find(';', at);
            fields.push_back(line.substr(at, end - at));
            at = end == std::string::npos ? line.size() : end + 1;
        }
        BrowsedService service;
        service.name = avahiNamespaceUnescape(fields[3]);
        service.type = fields[4];
        service.address = fields[7];
        service.port = std::atoi(fields[8].c_str());
        service.txt = avahiNamespaceTXT(line.substr(at));
        services.push_back(std::move(service));
    }
    return services;
}

AvahiPublishProcess::AvahiPublishProcess(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "avahi-publish");
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "avahi-publish", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
}

void AvahiPublishProcess::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}
