#pragma once

// Other devices of the person's home network as the journeys put them there, inside the private network
// (DESIGN.md section 8): a desktop server ("Den") and another phone of the same person ("Ann's phone"),
// each announced over Avahi, with the loopback cloud the program signs in to, and the home and program
// of the journey; a storage drive that answers the drive discovery's broadcast; and the steps that bring
// a person to their items.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Before the X headers, whose None would stand for a name of its own.
#include "tests/support/avahi_namespace.h"

#include "platform/dispatch/queue.h"
#include "platform/network/async_udp_socket.h"
#include "platform/network/digest.h"
#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/loopback_cloud_service.h"
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/loopback_media_server_peer.h"
#include "tests/support/media_api_signature_check.h"
#include "tests/support/media_fixtures.h"

namespace journey_network_peers {

using namespace journey_screens;

// The "View your devices" tile of a signed-in person's empty library, beside Capture and share.
inline constexpr CGPoint kSignedInRecentDevicesTile{238, 333};
// The first device of the devices screen's category list, below its four categories.
inline constexpr CGPoint kDeviceListFirstDevice{160, 301};

// The requests a peer took, one a line, for a failure's message.
inline std::string requestsOf(const LoopbackMediaAPIPeer& peer) {
    std::string made;
    for (const auto& request : peer.requests()) made += request.method + " " + request.target + "\n";
    return made;
}

// A desktop server on the private network at an address of its own ("Den", one user library of one
// item), which the program finds once the person signed in to the loopback cloud. The program takes the
// other link's address for its own, so the server is announced at the first link's.
struct DesktopServerOnTheNetwork {
    DesktopServerOnTheNetwork() {
        cloud.addAccount("pat@example.org", {"secret", "guid-pat", "Pat", "Cue"});
        server.setLibraries({{"user-a", "Ann", "/users/ann/", 1}});
        journeyPassFirstRun(home);
        home.writeDefaults({{"isBonjourEnabled", Value(true)}, {"kz.cloud.environment", Value(cloud.baseHostAndPort())}});
        app.trustCertificate(LoopbackMediaAPIPeer::tlsCertificateFile());
    }
    bool announced() const { return address.running() && published.running(); }

    // Launches, signs in and waits until the server's library was asked for its items.
    void launchSignedIn() {
        ASSERT_TRUE(app.launch());
        ASSERT_TRUE(app.waitForStill());
        ASSERT_NO_FATAL_FAILURE(journeySignIn(app, "pat@example.org", "secret"));
        ASSERT_TRUE(app.waitFor("the library's listing", [&] { return !server.listings("/users/ann/").empty(); },
                                std::chrono::seconds(30)))
            << server.peer().requestCount() << " requests reached the server\n" << app.log();
        ASSERT_TRUE(app.waitForStill());
        app.capture("listed");
    }
    // From Recent to the sheet of the library's item: the devices list, the library (whose page tells once
    // whose videos it shows), its folder and the item's "..." button.
    void openTheItemsSheet() {
        ASSERT_TRUE(app.tapAndSettle(kSignedInRecentDevicesTile, "devices"));
        ASSERT_TRUE(app.tapAndSettle(kDeviceListFirstDevice, "the-library"));
        ASSERT_TRUE(app.waitForPicture("the library's notice", showsAlert));
        ASSERT_TRUE(app.tapAndSettle({kAlertSingleButton, alertButtonRow(app.picture())}, "notice-answered"));
        ASSERT_TRUE(app.tapAndSettle(kCollectionsFirstTile, "the-folder"));
        ASSERT_TRUE(app.tapAndSettle(kCollectionItemMore, "the-items-sheet"));
    }
    // Whether Downloads holds the item's file byte for byte.
    bool downloaded() const { return journeyDownloadsHolding(home, LoopbackMediaServerPeer::fileBytes("user-a-0")) > 0; }
    bool served(const std::string& path) {
        for (const auto& request : server.peer().requests())
            if (request.method == "GET" && request.path == path) return true;
        return false;
    }

    std::string requestsMade() { return requestsOf(server.peer()); }

    static constexpr const char* kAddressPath = "/users/ann/media_info/user-a-0/url";
    static constexpr const char* kFilePath = "/users/ann/files/user-a-0.mp4";
    LoopbackCloudService cloud;
    LoopbackMediaServerPeer server{"desktop", "server-1", "Den", "0.0.0.0"};
    AvahiPublishProcess address{{"-a", "-R", "den-journey.local", "10.78.0.1"}};
    AvahiPublishProcess published{{"-s", "-H", "den-journey.local", "Den", "_kz-media._tcp", std::to_string(server.peer().port()),
                                   "device_id=server-1"}};
    JourneyHome home;
    JourneyApp app{home};
};

// The selection bar's "transfer", and the Send button of the list of devices to send to.
inline constexpr CGPoint kSelectionBarTransfer{245, 546};
inline constexpr CGPoint kTransferOptionsSend{290, 42};

// Selects Recent's first video with a long press beside its Play button and chooses "transfer" on the
// selection bar, which the bar enables while another device of the home network is connected: the list of
// those devices comes up with the one device chosen, where Send sends the video there.
inline void chooseTheTransferOfTheFirstRecentVideo(JourneyApp& app) {
    const UIRenderedPicture before = app.picture();
    ASSERT_TRUE(app.longPress(kRecentFirstTileBeside, "the selection bar", [&](const UIRenderedPicture& picture) {
        return journey_picture::differingFraction(before, picture, kSelectionBar) > 0.05;
    }));
    ASSERT_TRUE(app.waitForStill());
    app.capture("selected");
    ASSERT_TRUE(app.tapAndSettle(kSelectionBarTransfer, "the-devices-to-send-to"));
}
inline void transferTheFirstRecentVideo(JourneyApp& app) {
    ASSERT_NO_FATAL_FAILURE(chooseTheTransferOfTheFirstRecentVideo(app));
    ASSERT_TRUE(app.tapAndSettle(kTransferOptionsSend, "sent"));
}

// At a relaunch the program tells that the transfers went on, and asks whether they may run in the
// background: no.
inline void declineTheResumedTransfersInTheBackground(JourneyApp& app) {
    ASSERT_TRUE(app.waitForPicture("the resumed transfers' question", showsAlert));
    // A connection banner fading in changes the picture whether or not the tap was taken: the question is
    // answered when it is gone, and tapped again, as a person would, while it stays.
    for (int tries = 0; tries < 3 && showsAlert(app.picture()); ++tries) {
        ASSERT_TRUE(app.waitForStill());
        app.tapAndSettle({kAlertLeftButton, alertButtonRow(app.picture())}, "resumed");
    }
    ASSERT_FALSE(showsAlert(app.picture())) << "the resumed transfers' question stayed after three taps";
}

// The defaults of a home that finds Pat's other phones on the private network through their hubs'
// announcements and signs in to the loopback cloud given.
inline void journeyFindPatsPhonesFrom(const JourneyHome& home, const LoopbackCloudService& cloud, const std::string& hubSecret) {
    home.writeDefaults({{"isBonjourEnabled", Value(true)},
                        {"kz.cloud.environment", Value(cloud.baseHostAndPort())},
                        {"kz.cloud.baseDomain", Value("localhost")},
                        {"kz.hub.clientSecret", Value(hubSecret)}});
}

// Another phone of Pat's on the private network ("Ann's phone", at the first link's address), announced
// as its hub announces itself: its kind, its device and the hash of the cloud user signed in there. The
// program, with a video of its own and signed in as Pat, finds it and may send the video to it; the phone
// takes the chunked upload as its hub does.
struct PhoneOnTheNetwork {
    PhoneOnTheNetwork() {
        cloud.addAccount(kUser, {"secret", kUserGUID, "Pat", "Cue"});
        phone.setLibraries({{kPhoneID, "Ann's phone", "/", 0}});
        journeyPassFirstRun(home);
        home.writeDefaults({{"isBonjourEnabled", Value(true)},
                            {"kz.cloud.environment", Value(cloud.baseHostAndPort())},
                            {"kz.hub.clientSecret", Value(kHubSecret)}});
        app.trustCertificate(LoopbackMediaAPIPeer::tlsCertificateFile());
    }
    static std::string hashedUser() {
        const std::string user = kUser;
        return hexString(md5Digest(user.data(), user.size()), true);
    }
    bool announced() const { return address.running() && published.running(); }

    // Launches (with the video imported, or an empty library), signs in and waits until the phone's library
    // was asked for its items.
    void launchSignedIn(bool withVideo = true) {
        if (withVideo) ASSERT_TRUE(journeyLaunchWith(app, home, {{video, "holiday.mp4"}}));
        else ASSERT_TRUE(app.launch() && app.waitForStill());
        ASSERT_NO_FATAL_FAILURE(journeySignIn(app, kUser, "secret"));
        ASSERT_TRUE(app.waitFor("the phone's listing", [&] { return asked("/media_info"); }, std::chrono::seconds(30)))
            << requestsMade() << app.log();
        ASSERT_TRUE(app.waitForStill());
    }
    // Sends the video to the phone from the selection bar.
    void transferTheVideoToThePhone() { transferTheFirstRecentVideo(app); }
    // Whether the phone committed an upload of every byte of the video.
    bool received() {
        const std::string bytes = journeyFileBytes(video);
        for (const auto& upload : phone.uploads().uploads())
            if (upload.committed && upload.bytes == bytes) return true;
        return false;
    }
    // The upload's requests carry the hub token of Pat's cloud identity, which the phone's hub checks.
    void expectUploadRequestsSignedForTheUser() {
        std::size_t uploads = 0;
        for (const auto& request : phone.peer().requests()) {
            if (request.path.rfind("/media_files", 0) != 0) continue;
            ++uploads;
            EXPECT_EQ(request.header("authorization"), peerExpectedHubToken(request, kUserGUID, kHubSecret)) << request.target;
        }
        EXPECT_GE(uploads, 3u) << "init, a chunk and the commit";
    }
    // From Recent to the sheet of the phone's own video: the devices list, the phone's page (which tells
    // once, over the video's tile, whose videos it shows) and the video's "..." button.
    void openItsVideosSheet() {
        ASSERT_TRUE(app.tapAndSettle(kSignedInRecentDevicesTile, "devices"));
        ASSERT_TRUE(app.tapAndSettle(kDeviceListFirstDevice, "the-phone"));
        ASSERT_TRUE(app.waitForPicture("the phone's notice", showsAlert));
        ASSERT_TRUE(app.waitForStill());
        ASSERT_TRUE(app.tapAndSettle({kAlertSingleButton, alertButtonRow(app.picture())}, "notice-answered"));
        ASSERT_TRUE(app.tapAndSettle(kCollectionItemMore, "the-items-sheet"));
    }
    bool asked(const std::string& path) {
        for (const auto& request : phone.peer().requests())
            if (request.path == path) return true;
        return false;
    }
    std::string requestsMade() { return requestsOf(phone.peer()); }

    static constexpr const char* kUser = "pat@example.org";
    static constexpr const char* kUserGUID = "guid-pat";
    static constexpr const char* kHubSecret = "journey-hub-secret";
    static constexpr const char* kPhoneID = "phone-2";
    const std::string video = mediaFixturePath(MediaFixture::MP4WithTags);
    LoopbackCloudService cloud;
    LoopbackMediaServerPeer phone{"mobile", kPhoneID, "Ann's phone", "0.0.0.0"};
    AvahiPublishProcess address{{"-a", "-R", "phone-journey.local", "10.78.0.1"}};
    AvahiPublishProcess published{{"-s", "-H", "phone-journey.local", "Ann's phone", "_kz-media._tcp", std::to_string(phone.peer().port()),
                                   "type=mobile", "device_id=" + std::string(kPhoneID), "device_name=Ann's phone", "model=Test model",
                                   "user=" + hashedUser()}};
    JourneyHome home;
    JourneyApp app{home};
};

// The drive's side of the broadcast: every request is answered with the drive's identifier and a
// document, from the drive's own address, which lies outside the network the request went out on. A
// drive switched off answers nothing.
class BroadcastDrive : public AsyncUDPSocketDelegate, public std::enable_shared_from_this<BroadcastDrive> {
public:
    bool start(int port) {
        socket = std::make_shared<AsyncUDPSocket>(weak_from_this(), DispatchQueue::create("broadcast-drive"));
        return socket->bindToPort(port) && socket->beginReceiving();
    }
    void setAnswering(bool answers) { answering = answers; }
    void udpSocketDidReceiveData(AsyncUDPSocket&, const NSData&, const std::string& host, int port) override {
        if (!answering) return;
        const std::string reply = "NsId1!DRIVE-7<?xml version=\"1.0\"?><drive/>";
        const int replier = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, host.c_str(), &to.sin_addr);
        if (::bind(replier, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0)
            ::sendto(replier, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        ::close(replier);
    }
    std::shared_ptr<AsyncUDPSocket> socket;
    std::atomic<bool> answering = true;
};

// The drive's XML API at port 80: its info, and the files at its top (name and size).
inline std::optional<LoopbackMediaAPIAnswer> driveAnswer(const LoopbackMediaAPIRequest& request,
                                                         const std::vector<std::pair<std::string, std::size_t>>& files) {
    if (request.method != "POST") return std::nullopt;
    LoopbackMediaAPIAnswer answer;
    answer.headers.emplace_back("Content-Type", "text/xml");
    if (request.body.find("operation=\"getInfo\"") != std::string::npos) {
        answer.body = "<?xml version=\"1.0\"?><ruzizo errcode=\"0\"><info><name>DRIVE-7</name></info></ruzizo>";
        return answer;
    }
    answer.body = "<?xml version=\"1.0\"?><ruzizo errcode=\"0\">";
    for (const auto& [name, size] : files)
        answer.body += "<entry><path>" + name + "</path><bytes>" + std::to_string(size) +
                       "</bytes><is_dir>false</is_dir><modified>1700000000</modified></entry>";
    answer.body += "</ruzizo>";
    return answer;
}

inline bool drivePeerListed(const LoopbackMediaAPIPeer& drive) {
    for (const auto& request : drive.requests())
        if (request.body.find("operation=\"getDir\"") != std::string::npos) return true;
    return false;
}

}  // namespace journey_network_peers
