// Copy to another phone through that phone's own hub server: the program's hub listens on loopback over a
// library, and this program's phone device for it (found as discovery makes it, signed in as the same
// cloud user) sends a video there with the chunked upload. The copy lands in the hub's downloads byte for
// byte, whatever cloud environment the sender's cloud host names; an upload stopped in the middle and
// kept across a relaunch goes on from the byte the hub holds, as one upload, even when the hub took a
// chunk the kept upload never heard of; an upload the hub no longer knows (the other phone relaunched,
// its kept uploads gone) starts anew without failing; a commit whose answer is lost after the hub committed,
// or that the program stopped waiting for, ends done, with one copy.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/ApplicationSupport/KZReachability.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/Device/KZMobileDevice.h"
#include "app/Device/KZUploadTransfer.h"
#include "app/HubServer/KZHubServer.h"
#include "app/HubServer/KZMediaAPIHubResponse.h"
#include "app/UploadManager/KZZozOzivaz.h"
#include "app/UploadManager/KZZozOzivazPhases.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/child_checks.h"
#include "tests/support/media_api_test_devices.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/transfers/transfer_test_world.h"

namespace {

constexpr std::size_t kChunk = 1048576;

// A relay on 127.0.0.1 in front of the hub that passes bytes both ways, except the answer to the first
// commit: once the hub begins to answer it (so it has committed), the sender's connection is cut, or held
// open with nothing more passed either way.
class CommitAnswerRelay {
public:
    enum class Loss { Cut, Hold };
    CommitAnswerRelay(int hubPort, Loss loss) : hubPort_(hubPort), loss_(loss) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address = loopback(0);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { relay(); });
    }
    ~CommitAnswerRelay() {
        stop_ = true;
        thread_.join();
        for (Pair& pair : pairs_) cut(pair);
        ::close(listener_);
    }
    CommitAnswerRelay(const CommitAnswerRelay&) = delete;
    CommitAnswerRelay& operator=(const CommitAnswerRelay&) = delete;

    int port() const { return port_; }
    bool lostACommitAnswer() const { return lost_; }

private:
    struct Pair {
        int client = -1;
        int hub = -1;
        std::string sent;  // the end of what the client sent, where a commit's request line is looked for
        bool commitAsked = false;
        bool held = false;
    };
    static sockaddr_in loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return address;
    }
    static void cut(Pair& pair) {
        for (int* fd : {&pair.client, &pair.hub}) {
            if (*fd < 0) continue;
            linger hard{1, 0};
            ::setsockopt(*fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            ::close(*fd);
            *fd = -1;
        }
    }
    static bool sendAll(int fd, const char* bytes, std::size_t size) {
        while (size > 0) {
            const ssize_t put = ::send(fd, bytes, size, MSG_NOSIGNAL);
            if (put <= 0) return false;
            bytes += put;
            size -= static_cast<std::size_t>(put);
        }
        return true;
    }
    void relay() {
        while (!stop_) {
            std::vector<pollfd> watched{{listener_, POLLIN, 0}};
            for (const Pair& pair : pairs_) {
                watched.push_back({pair.held ? -1 : pair.client, POLLIN, 0});
                watched.push_back({pair.held ? -1 : pair.hub, POLLIN, 0});
            }
            if (::poll(watched.data(), watched.size(), 50) <= 0) continue;
            // A pair accepted now was not watched: it is looked at in the next round.
            const std::size_t watchedPairs = pairs_.size();
            if (watched[0].revents & POLLIN) accept();
            for (std::size_t i = 0; i < watchedPairs; ++i) {
                Pair& pair = pairs_[i];
                if (watched[1 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) fromClient(pair);
                if (pair.hub >= 0 && watched[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) fromHub(pair);
            }
            std::erase_if(pairs_, [](const Pair& pair) { return pair.client < 0; });
        }
    }
    void accept() {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        const int hub = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in target = loopback(hubPort_);
        if (::connect(hub, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
            ::close(hub);
            ::close(client);
            return;
        }
        pairs_.push_back({client, hub, {}, false, false});
    }
    void fromClient(Pair& pair) {
        char bytes[65536];
        const ssize_t got = ::recv(pair.client, bytes, sizeof bytes, 0);
        if (got <= 0 || !sendAll(pair.hub, bytes, static_cast<std::size_t>(got))) return cut(pair);
        pair.sent.append(bytes, static_cast<std::size_t>(got));
        if (pair.sent.find("/media_files/commit?upload_id=") != std::string::npos) pair.commitAsked = true;
        if (pair.sent.size() > 256) pair.sent.erase(0, pair.sent.size() - 256);
    }
    void fromHub(Pair& pair) {
        char bytes[65536];
        const ssize_t got = ::recv(pair.hub, bytes, sizeof bytes, 0);
        if (got > 0 && pair.commitAsked && !lost_) {
            lost_ = true;
            if (loss_ == Loss::Cut) cut(pair);
            pair.held = loss_ == Loss::Hold;
            return;
        }
        if (got <= 0 || !sendAll(pair.client, bytes, static_cast<std::size_t>(got))) cut(pair);
    }

    const int hubPort_;
    const Loss loss_;
    int listener_ = -1;
    int port_ = 0;
    std::vector<Pair> pairs_;
    std::atomic<bool> stop_ = false;
    std::atomic<bool> lost_ = false;
    std::thread thread_;
};

// The other phone's side: its hub server on 127.0.0.1 over the world's library, in the foreground on
// Wi-Fi, and the sender's device for it, connected. Each case runs in a process of its own, whose home
// the folders of the program are computed under once.
class HubUploadRoad {
public:
    // With a loss, the sender reaches the hub through a CommitAnswerRelay that loses the first commit's answer so.
    explicit HubUploadRoad(int environment, std::optional<CommitAnswerRelay::Loss> commitAnswerLoss = std::nullopt) {
        KZReachability::setSharedMonitors(standInNetworkReachability(Reachability::Kind::Internet, [] { return StandInNetwork::WiFi; }),
                                          standInNetworkReachability(Reachability::Kind::LocalWiFi, [] { return StandInNetwork::WiFi; }));
        UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
        NSUserDefaults::standardUserDefaults()->setObject(Value("127.0.0.1"), KZHubServerInterfaceSetting);
        cloud = std::make_unique<RegisteredTestCloud>("cloud.localhost:1", environment, "road-user-guid", "road-token");
        // The transfers are kept for the signed-in user.
        world.restart();
        KZMediaAPIHubResponse::setMediaLibrary(world.library);
        hub = std::make_shared<KZHubServer>();
        KZHubServer::Conditions conditions;
        conditions.isAppInForeground = [] { return true; };
        conditions.hasWifiConnectivity = [] { return true; };
        hub->setConditions(conditions);
        NSErrorPtr error;
        if (!hub->start(&error)) checks.exit("the hub did not start");
        if (commitAnswerLoss) relay = std::make_unique<CommitAnswerRelay>(hub->listeningPort(), *commitAnswerLoss);
        const int port = relay ? relay->port() : hub->listeningPort();
        phone = KZMediaServerDevice::make<KZMobileDevice>("127.0.0.1:" + std::to_string(port), "Ann's phone",
                                                          hub->uiDeviceId(), "Test model");
        phone->setMediaLibrary(world.library);
        world.registerDevice(phone);
        phone->connectWithOptions({}, nullptr);
        if (!runMainRunLoopUntil([&] { return phone->state() == KZDeviceState_Connected; })) checks.exit("the hub never answered");
    }

    // The files the hub committed into its downloads, and those its uploads still hold.
    static std::vector<std::string> filesIn(const std::string& folder) {
        std::vector<std::string> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.is_regular_file()) files.push_back(entry.path().string());
        return files;
    }
    static std::vector<std::string> committed() { return filesIn(sandboxDocumentsDownloadsHubDirectoryURL().path()); }
    static std::vector<std::string> unfinished() { return filesIn(KZHubServer::temporaryUploadDirectory()); }
    static std::uint64_t held() {
        std::uint64_t bytes = 0;
        for (const auto& file : unfinished()) bytes = std::max<std::uint64_t>(bytes, std::filesystem::file_size(file));
        return bytes;
    }
    static std::string describe(const KZDeviceMediaTransferPtr& transfer) {
        return "state " + std::to_string(transfer->state()) +
               (transfer->error() ? " " + transfer->error()->localizedDescription() + " " + std::to_string(transfer->error()->code())
                                  : std::string());
    }
    // Whether the hub holds the one copy of the video, whole, and no upload left unfinished.
    void expectOneWholeCopyOf(const KZMediaItemPtr& video) {
        const auto files = committed();
        checks.check(files.size() == 1, std::to_string(files.size()) + " copies committed");
        checks.check(!files.empty() && TransferTestWorld::contents(files[0]) == TransferTestWorld::contents(video->assetURL().path()),
                     "the copy differs from the video");
        checks.check(unfinished().empty(), std::to_string(unfinished().size()) + " uploads left unfinished");
    }

    struct Checks : ChildChecks {
        [[noreturn]] void exit(const std::string& why) {
            check(false, why);
            ChildChecks::exit();
        }
        using ChildChecks::exit;
    } checks;
    TransferTestWorld world{"hub-upload-road"};
    std::unique_ptr<RegisteredTestCloud> cloud;
    std::shared_ptr<KZHubServer> hub;
    std::unique_ptr<CommitAnswerRelay> relay;
    std::shared_ptr<KZMobileDevice> phone;
};

[[noreturn]] void sendAVideo(int environment) {
    HubUploadRoad road(environment);
    auto video = road.world.phoneVideo("sent-video", 2 * kChunk + 4321);
    auto transfer = road.phone->queueTransferForMediaItem(video);
    if (!std::dynamic_pointer_cast<KZUploadTransfer>(transfer)) road.checks.exit("no upload");
    if (!runMainRunLoopUntil([&] { return transfer->hasEnded(); }, std::chrono::seconds(30))) road.checks.exit(road.describe(transfer));
    road.checks.check(transfer->state() == KZDeviceMediaTransferStateDone, road.describe(transfer));
    road.expectOneWholeCopyOf(video);
    road.checks.exit();
}

// The hub committed the copy, but its answer never reached the sender: the commit sent again is answered
// as the first was, and the copy is done, once, without an alert.
[[noreturn]] void sendAVideoWhoseCommitAnswerIsLost(int environment) {
    HubUploadRoad road(environment, CommitAnswerRelay::Loss::Cut);
    auto video = road.world.phoneVideo("unanswered-video", 2 * kChunk + 4321);
    auto transfer = road.phone->queueTransferForMediaItem(video);
    if (!transfer) road.checks.exit("no upload");
    if (!runMainRunLoopUntil([&] { return transfer->hasEnded(); }, std::chrono::seconds(30))) road.checks.exit(road.describe(transfer));
    road.checks.check(road.relay->lostACommitAnswer(), "no commit answer was lost");
    road.checks.check(transfer->state() == KZDeviceMediaTransferStateDone, road.describe(transfer));
    road.checks.check(!road.world.manager->alertView(), "an alert was shown");
    road.expectOneWholeCopyOf(video);
    road.checks.exit();
}

// The program stops while it waits for the answer of a commit the hub made. The next launch asks the
// upload's status, hears that the hub holds every byte, commits again and is done, with one copy.
[[noreturn]] void sendAVideoWhoseCommitAnswerOutlivesTheProgram(int environment) {
    HubUploadRoad road(environment, CommitAnswerRelay::Loss::Hold);
    auto video = road.world.phoneVideo("committed-video", 2 * kChunk + 4321);
    auto transfer = road.phone->queueTransferForMediaItem(video);
    if (!transfer) road.checks.exit("no upload");
    runMainRunLoopUntil([&] { return road.relay->lostACommitAnswer() || transfer->hasEnded(); }, std::chrono::seconds(30));
    if (transfer->hasEnded()) road.checks.exit("ended before the relaunch: " + road.describe(transfer));

    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationWillTerminateNotification);
    transfer.reset();
    road.world.restart();
    road.world.manager->handleTransferDeserializeWithGUINotification();
    const auto all = road.world.manager->allTransfers();
    if (all.size() != 1) road.checks.exit(std::to_string(all.size()) + " transfers kept");
    const auto restored = all[0];
    if (!runMainRunLoopUntil([&] { return restored->hasEnded(); }, std::chrono::seconds(30))) road.checks.exit(road.describe(restored));
    road.checks.check(restored->state() == KZDeviceMediaTransferStateDone, road.describe(restored));
    road.checks.check(!road.world.manager->alertView(), "an alert was shown");
    road.expectOneWholeCopyOf(video);
    road.checks.exit();
}

[[noreturn]] void sendAVideoAcrossARelaunch(int environment) {
    HubUploadRoad road(environment);
    auto video = road.world.phoneVideo("kept-video", 6 * kChunk + 777);
    auto transfer = road.phone->queueTransferForMediaItem(video);
    if (!transfer) road.checks.exit("no upload");
    runMainRunLoopUntil([&] { return road.held() >= 2 * kChunk || transfer->hasEnded(); }, std::chrono::seconds(30));
    if (transfer->hasEnded()) road.checks.exit("ended before the relaunch: " + road.describe(transfer));

    // The program stops in the middle; the next launch brings the kept transfer back.
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationWillTerminateNotification);
    transfer.reset();
    road.world.restart();
    road.world.manager->handleTransferDeserializeWithGUINotification();
    const auto all = road.world.manager->allTransfers();
    if (all.size() != 1) road.checks.exit(std::to_string(all.size()) + " transfers kept");
    const auto restored = all[0];
    if (!runMainRunLoopUntil([&] { return restored->hasEnded(); }, std::chrono::seconds(30))) road.checks.exit(road.describe(restored));
    road.checks.check(restored->state() == KZDeviceMediaTransferStateDone, road.describe(restored));
    // One upload, continued: nothing is left half-received.
    road.expectOneWholeCopyOf(video);
    road.checks.exit();
}

// The hub took a chunk that the kept upload was not told of: the request for it ended there after the
// program stopped, or its answer was lost. The continuation sends that chunk again, the hub refuses it
// (plain text, no offset), and the upload goes on from the offset the hub holds.
[[noreturn]] void continueAnUploadTheHubIsAheadOf(int environment) {
    HubUploadRoad road(environment);
    auto video = road.world.phoneVideo("ahead-video", 3 * kChunk + 777);
    const std::string bytes = TransferTestWorld::contents(video->assetURL().path());
    std::optional<std::string> uploadID;
    auto init = KZZozOzivazPhaseInit::initWithMediaItem(
        video, road.phone, "INIT", DispatchQueue::main(), false, bytes.size(), {},
        [&](const NSErrorPtr&) { road.checks.exit("the hub gave no upload id"); }, [&](const std::string& id) { uploadID = id; },
        nullptr);
    init->start();
    if (!runMainRunLoopUntil([&] { return uploadID.has_value(); })) road.checks.exit("the hub never answered the init");
    bool taken = false;
    auto first = KZZozOzivazPhaseChunkUpload::initWithUploadID(
        *uploadID, std::make_shared<const NSData>(bytes.begin(), bytes.begin() + kChunk), 0, road.phone, "CHUNK",
        DispatchQueue::main(), [&](std::uint64_t) { road.checks.exit("the first chunk was refused"); },
        [&](const NSErrorPtr&) { road.checks.exit("the first chunk failed"); }, [&] { taken = true; }, nullptr);
    first->start();
    if (!runMainRunLoopUntil([&] { return taken; })) road.checks.exit("the hub never took the first chunk");

    // The kept record names the upload, but none of its bytes: the upload goes on at 0.
    const ValueDictionary record{{"deviceID", Value(road.phone->identifier())},
                                 {"uploadID", Value(*uploadID)},
                                 {"uploadURL", Value(road.phone->resolvedUploadURL())},
                                 {"triedToUploadThumbnailImage", Value(true)},
                                 {"bytesTotal", Value(static_cast<long long>(bytes.size()))},
                                 {"calculatedChecksum", Value(0LL)},
                                 {"checksumOffset", Value(0LL)}};
    auto upload = KZZozOzivaz::uploadWithDeviceProperties(
        video, nullptr, {{KZDeviceUploadPropertyResumeData, Value(record)}, {KZDeviceUploadPropertyStartOffset, Value(0LL)}},
        road.phone->resolvedUploadURL(), road.phone);
    if (!upload->queue()) road.checks.exit("the continuation did not start");
    if (!runMainRunLoopUntil([&] { return upload->isFinished(); }, std::chrono::seconds(30))) road.checks.exit("the continuation never ended");
    road.checks.check(upload->state() == KZUploadStateFinished,
                      "state " + std::to_string(upload->state()) + (upload->error() ? " " + upload->error()->localizedDescription() : ""));
    road.expectOneWholeCopyOf(video);
    road.checks.exit();
}

[[noreturn]] void sendAVideoToAPhoneThatForgotTheUpload(int environment) {
    HubUploadRoad road(environment);
    auto video = road.world.phoneVideo("forgotten-video", 6 * kChunk + 777);
    auto transfer = road.phone->queueTransferForMediaItem(video);
    if (!transfer) road.checks.exit("no upload");
    runMainRunLoopUntil([&] { return road.held() >= 2 * kChunk || transfer->hasEnded(); }, std::chrono::seconds(30));
    if (transfer->hasEnded()) road.checks.exit("ended before the hub forgot the upload: " + road.describe(transfer));

    // The other phone is relaunched: the uploads it kept are gone, and it refuses the next chunk's id.
    NSUserDefaults::standardUserDefaults()->setObject(Value(60), KZHubServerUploadMaxIdleSetting);
    const double ahead = NSDate::date().timeIntervalSince1970() + 120;
    const double started = NSDate::date().timeIntervalSince1970();
    road.hub->setClock([ahead, started] {
        return NSDate::dateWithTimeIntervalSince1970(ahead + NSDate::date().timeIntervalSince1970() - started);
    });
    if (!runMainRunLoopUntil([&] { return transfer->hasEnded(); }, std::chrono::seconds(30))) road.checks.exit(road.describe(transfer));
    road.checks.check(transfer->state() == KZDeviceMediaTransferStateDone, road.describe(transfer));
    road.checks.check(!road.world.manager->alertView(), "an alert was shown");
    road.expectOneWholeCopyOf(video);
    road.checks.exit();
}

class HubUploadRoadTest : public testing::TestWithParam<int> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(HubUploadRoadTest, AVideoSentToThePhoneLandsInItsDownloads) {
    EXPECT_EXIT(sendAVideo(GetParam()), testing::ExitedWithCode(0), "");
}

TEST_P(HubUploadRoadTest, ACopyWhoseCommitAnswerIsLostIsDoneOnce) {
    EXPECT_EXIT(sendAVideoWhoseCommitAnswerIsLost(GetParam()), testing::ExitedWithCode(0), "");
}

TEST_P(HubUploadRoadTest, ACopyWhoseCommitAnswerOutlivesTheProgramIsDoneOnce) {
    EXPECT_EXIT(sendAVideoWhoseCommitAnswerOutlivesTheProgram(GetParam()), testing::ExitedWithCode(0), "");
}

TEST_P(HubUploadRoadTest, AnUploadKeptAcrossARelaunchGoesOnFromWhatThePhoneHolds) {
    EXPECT_EXIT(sendAVideoAcrossARelaunch(GetParam()), testing::ExitedWithCode(0), "");
}

TEST(HubUploadRoad, AContinuationTheHubIsAheadOfGoesOnFromWhatTheHubHolds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(continueAnUploadTheHubIsAheadOf(KZCloudEnvironmentProduction), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(CloudEnvironments, HubUploadRoadTest,
                         testing::Values(KZCloudEnvironmentProduction, KZCloudEnvironmentNone),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == KZCloudEnvironmentNone ? std::string("None") : std::string("Production");
                         });

// The hub's refusals wait out the chunk's retries (5 s each) before the status is asked: one environment.
TEST(HubUploadRoad, AnUploadThePhoneNoLongerKnowsStartsAnewWithoutAnAlert) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(sendAVideoToAPhoneThatForgotTheUpload(KZCloudEnvironmentProduction), testing::ExitedWithCode(0), "");
}

}  // namespace
