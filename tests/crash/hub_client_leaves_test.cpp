// The real program's hub, signed in on a fresh home, against the hostile clients: downloads (one without a
// token and a cast receiver's) and the listing left at every phase of the exchange, closed or reset. The program lives
// through every one and answers the next client with the right bytes. It starts
// with SIGPIPE at its default, as from a shell, so that what ignores the signal is the program itself.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/Categories/NSDate+KZ.h"
#include "app/Device/KZAuthHelper.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZUser.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_coder.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/property_list.h"
#include "platform/network/network_interfaces.h"
#include "tests/support/headless_program.h"
#include "tests/support/hostile_http_client.h"
#include "tests/support/media_api_test_devices.h"
#include "tests/support/process_temporary_paths.h"

namespace {

using Clock = std::chrono::steady_clock;

bool hubLeavesWaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The TCP ports the process listens on: its sockets' inodes looked up in the system's table.
std::vector<int> hubLeavesListeningPorts(pid_t pid) {
    std::set<std::string> inodes;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
        if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
    }
    std::vector<int> ports;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (state == "0A" && inodes.count(inode)) ports.push_back(std::stoi(local.substr(local.find(':') + 1), nullptr, 16));
    }
    return ports;
}

class HubClientLeaves : public testing::Test {
protected:
    void SetUp() override {
        home_ = processTemporaryPath("hub-client-leaves").string();
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_ + "/Documents");
        std::filesystem::create_directories(home_ + "/Library/Preferences");
        // A video larger than every buffer between the two ends: noise does not compress.
        movie_ = home_ + "/Documents/noise.mp4";
        const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i 'nullsrc=size=640x360:rate=25,geq=random(1)*255:128:128' "
                                 "-t 2 -c:v mpeg4 -q:v 2 -pix_fmt yuv420p '" + movie_ + "'";
        ASSERT_EQ(std::system(make.c_str()), 0);
        std::ifstream in(movie_, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), {});
        ASSERT_GT(bytes_.size(), 8u * 1024 * 1024);
        // Signed in, sharing on, the hub on loopback (its local network), no announcement, and every peer the
        // program may call on a loopback port nobody answers.
        KZUser user(kUserGUID);
        user.setToken("token");
        user.setUsername("pat@example.org");
        NSCoder coder;
        user.encodeWithCoder(coder);
        const std::string identifier = NSBundle::mainBundle().bundleIdentifier();
        const ValueDictionary defaults{{KZCloudDeviceCurrentUserKey, Value(coder.values())},
                                       {"networkSharingEnabled", Value(true)},
                                       {"isBonjourEnabled", Value(false)},
                                       {"kzHubServerInterface", Value("127.0.0.1")},
                                       {NetworkLocalInterfaceKey, Value("lo")},
                                       {"kz.cloud.environment", Value("cloud.localhost:39")},
                                       {"webservice.hostname", Value("webvideo.localhost:39")},
                                       {"kz.youtube.videoinfo.hostname", Value("videoinfo.localhost:39")},
                                       {"kz.twitter.apibaseurl", Value("http://twitter.localhost:39")}};
        ASSERT_TRUE(writePropertyListFile(Value(defaults), home_ + "/Library/Preferences/" +
                                                               (identifier.empty() ? "mirovo" : identifier) + ".plist"));
        start();
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        // The program's output is kept where the test failed.
        if (HasFailure())
            std::cout << "the program's output: " << home_ << ".log" << std::endl;
        else
            std::filesystem::remove(home_ + ".log");
    }

    void start() {
        const std::string exe = MIROVO_EXECUTABLE, log = home_ + ".log";
        pid_ = spawnHeadlessProgram(exe, home_, log, false);
        ASSERT_GT(pid_, 0) << exe;
    }
    // Whether the program still runs; once it ended, how.
    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        ended_ = WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status)) : "exited with " + std::to_string(WEXITSTATUS(status));
        pid_ = -1;
        return false;
    }

    // The same user signed in here: the tokens of signed requests and of cast URLs hold the user's GUID.
    void signInHere() {
        if (!cloud_) cloud_ = std::make_unique<RegisteredTestCloud>("cloud.localhost:39", 0, kUserGUID, "token");
    }
    std::string signedFields(const std::string& uri) {
        signInHere();
        const std::string date = *RFC1123StringFromDate(NSDate::date());
        const std::string url = "http://127.0.0.1:" + std::to_string(port_) + uri;
        return "\r\nAuthorization: " + KZAuthHelper::generateAuthTokenForURL(NSURL::URLWithString(url), date, serverID_) +
               "\r\nDate: " + date + "\r\nServerID: " + serverID_;
    }

    static constexpr const char* kUserGUID = "guid-hub-client-leaves";
    std::unique_ptr<RegisteredTestCloud> cloud_;
    // The URL a cast receiver is given: a token of the signed-in user and a stamp in its query.
    std::string castURI(const std::string& uri) {
        signInHere();
        const std::string ts = std::to_string(static_cast<long long>(NSDate::date().timeIntervalSince1970() * 1000.0));
        const std::string url = "http://127.0.0.1:" + std::to_string(port_) + uri;
        const std::string tk = KZAuthHelper::generateAuthTokenParamForURL(NSURL::URLWithString(url), "127.0.0.1", ts, serverID_, false);
        std::string escaped;
        for (const char c : tk) escaped += c == '+' ? "%2B" : c == '/' ? "%2F" : c == '=' ? "%3D" : std::string(1, c);
        return uri + "&ts=" + ts + "&tk=" + escaped;
    }

    std::string home_;
    std::string movie_;
    std::string bytes_;
    pid_t pid_ = -1;
    std::string ended_;
    int port_ = 0;
    std::string serverID_;
};

TEST_F(HubClientLeaves, ClientsLeavingAtEachPhaseLeaveTheProgramServing) {
    // The hub is the listening port whose open status names a phone.
    ASSERT_TRUE(hubLeavesWaitUntil([&] {
        for (const int port : hubLeavesListeningPorts(pid_)) {
            const HostileAnswer status = fetchPolitely(port, {"status", "GET /status HTTP/1.1", ""});
            const Value answer = NSJSONSerialization::JSONObjectWithString(status.body);
            if (status.status == 200 && answer["instance_type"].stringValue() == "mobile") {
                port_ = port;
                serverID_ = answer["instance_id"].stringValue();
                return true;
            }
        }
        return !running();
    }, std::chrono::seconds(60)) && port_ > 0) << "no hub; the program " << (running() ? "runs" : ended_);
    // The video, once imported, is listed.
    std::string id;
    const std::string listing = "/webapi/media_info";
    HostileAnswer answer;
    ASSERT_TRUE(hubLeavesWaitUntil([&] {
        answer = fetchPolitely(port_, {"listing", "GET " + listing + " HTTP/1.1" + signedFields(listing), ""});
        const Value items = NSJSONSerialization::JSONObjectWithString(answer.body)["results"];
        if (const auto* list = items.asArray(); list && !list->empty()) id = (*list)[0]["id"].stringValue();
        return !id.empty() || !running();
    }, std::chrono::seconds(60)) && !id.empty()) << "the video was not listed (" << answer.status << " " << answer.body << "); the program "
                                                  << (running() ? "runs" : ended_);

    // A download without a token, a cast receiver's (its token in the URL) and the listing.
    const std::string download = "/download?id=" + id;
    const std::string range = "\r\nRange: bytes=6000000-6000099";
    forEachHostileCase(3, [&](const HostileCase& hostile) {
        // A connection from loopback without a token of its own gets no file: every user of the machine shares
        // the address.
        const std::vector<HostileRequest> requests{{"a download without a token", "GET " + download + " HTTP/1.1", "", 401},
                                                   {"a cast receiver's download", "GET " + castURI(download) + " HTTP/1.1", ""},
                                                   {"the listing", "GET " + listing + " HTTP/1.1" + signedFields(listing), ""}};
        const std::string seen = playHostileCase(port_, requests, hostile);
        const HostileAnswer part = fetchPolitely(port_, {"a range", "GET " + castURI(download) + " HTTP/1.1" + range, "", 206});
        // A program that ended may not be reaped the moment its port stopped answering.
        if (part.status != 206) hubLeavesWaitUntil([&] { return !running(); }, std::chrono::seconds(5));
        ASSERT_EQ(part.status, 206) << "the client saw " << seen << "; the program " << (running() ? "runs" : ended_);
        ASSERT_EQ(part.body, bytes_.substr(6000000, 100));
        // A device's range, on the connection of its signed request.
        const auto device = fetchPolitelyInTurn(port_, {{"listing", "GET " + listing + " HTTP/1.1" + signedFields(listing), ""},
                                                        {"a device's range", "GET " + download + " HTTP/1.1" + range, "", 206}});
        ASSERT_EQ(device.size(), 2u) << "the program " << (running() ? "runs" : ended_);
        ASSERT_EQ(device[1].status, 206);
        ASSERT_EQ(device[1].body, bytes_.substr(6000000, 100));
        ASSERT_TRUE(running()) << "the program " << ended_;
    });
    // Nor did the sanitizer build's checks report anything on the way.
    std::ifstream in(home_ + ".log");
    const std::string log(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error:"), std::string::npos) << log;
}

}  // namespace
