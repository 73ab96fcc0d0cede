#include "tests/support/avahi_namespace.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/support/avahi_namespace_holder.h"

extern char** environ;

namespace {

const char* const kAvahiNamespaceMarker = "MIROVO_INSIDE_AVAHI_NAMESPACE";
// What the harness allows a test's announcements to take to leave the links once its process has ended:
// a withdrawn service stays in the daemon's cache for a second after its goodbye.
const auto kAvahiNamespaceQuietLimit = std::chrono::seconds(20);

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

// Why this machine cannot run the namespace tests; empty where it can. Asked once per executable.
std::string avahiNamespaceRefusal() {
    int status = 0;
    std::string refusal = avahiNamespaceRun("unshare --net --mount --pid --fork true", &status);
    if (status != 0) return "no private network namespace here (unshare needs root or user namespaces): " + refusal;
    refusal = avahiNamespaceRun("unshare --net ip link add mv0 type veth peer name mv1", &status);
    if (status != 0) return "no virtual Ethernet links in a private network namespace here: " + refusal;
    avahiNamespaceRun("command -v avahi-daemon dbus-daemon avahi-browse avahi-publish gdbus nsenter setpriv stdbuf", &status);
    if (status != 0) return "avahi-daemon, dbus-daemon, avahi-browse, avahi-publish, gdbus, nsenter, setpriv or stdbuf missing (scripts/setup installs them)";
    return "";
}

}  // namespace

bool AvahiNamespace::inside() { return std::getenv(kAvahiNamespaceMarker) != nullptr; }

void AvahiNamespace::rerunCurrentTestInside(Daemons daemons) {
    static const std::string refusal = avahiNamespaceRefusal();
    if (!refusal.empty()) GTEST_SKIP() << refusal;
    AvahiNamespaceHolder& holder = AvahiNamespaceHolder::of(daemons);
    ASSERT_TRUE(holder.error().empty()) << holder.error();
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    int status = 0;
    const std::string output = avahiNamespaceRun(holder.enter() + kAvahiNamespaceMarker + "=1 " + AvahiNamespaceHolder::quoted(self) +
                                                     " --gtest_filter=" + filter + " --gtest_repeat=1",
                                                 &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    if (daemons == Daemons::None) return;
    // The next test starts on links that carry nothing of this one.
    std::string left;
    EXPECT_TRUE(holder.waitUntilQuiet(kAvahiNamespaceQuietLimit, &left)) << "still announced after the test: " << left;
}

std::vector<AvahiNamespace::BrowsedService> AvahiNamespace::browse(const std::string& type) {
    int status = 0;
    // avahi-browse waits on and on for the resolution of a service withdrawn while it resolves; a pass
    // bounded well above the second a full pass takes returns the lines it printed, every service that
    // resolved among them. Callers browse again until what they wait for holds.
    const std::string output = avahiNamespaceRun(
        "timeout -k 2 6 stdbuf -oL avahi-browse --resolve --terminate --parsable --no-db-lookup " + type, &status);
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
    // The publication ends with the test's process, however it ends.
    arguments.insert(arguments.begin(), {"setpriv", "--pdeathsig", "TERM", "avahi-publish"});
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "setpriv", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
}

void AvahiPublishProcess::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}
