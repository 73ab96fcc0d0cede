/*
 * Builds the surroundings in which the monkey runs the program, and breaks and mends them during a
 * run. The constructor fills the peers with content, announces them and writes their addresses
 * into the program's defaults; setUp then prepares the phone's state for the chosen start and
 * launches the program. From then on a peer is named by its number, which setFault, requestCount
 * and mostAskedSince share. What changes over a run is kept in a few members: whether the links
 * are up, whether the cloud has refused the program, the hub's first failure, and the fetches
 * started for cast videos. The destructor mends the network and the peers and ends those fetches.
 */
#include "tests/journeys/monkey_world.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include "platform/services/cast_protocol.h"
#include "tests/journeys/journey_cloud.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_media.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/kaldor_writer.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/vistrel/numbered_kaldor_movie.h"

extern char** environ;

namespace monkey {

namespace {

using namespace journey_screens;
using journey_network_peers::PhoneOnTheNetwork;

// The order counts: the values index kPeerNames and the table in httpPeer, so a new peer needs its
// place in both. kPeers stays last, as it is their number.
enum Peer { kCloud, kDen, kPhone, kDrive, kWeb, kTwitter, kFacebook, kReceiver, kHub, kPeers };
constexpr const char* kPeerNames[kPeers] = {"cloud",   "desktop-server", "phone",         "drive",
                                            "web-video", "twitter",      "facebook",      "cast-receiver", "hub-program"};

// The drive discovery's ports: the drive's, and the one the program broadcasts from.
constexpr int kDrivePort = 2650;
constexpr int kDriveDiscoveryPort = 2651;

// Four seconds of grey pictures in a Kaldor movie, the framework's own format.
std::string makeKaldorMovie() {
    KaldorFileWriter writer;
    writer.prop.duration = 4000;
    writer.content = std::vector<std::string>{"Grey Ramp", "Mirovo", "", ""};
    // The 40 pictures at 100 each make up the duration of 4000 set above. The greys run from 40 to
    // 40 + 4 * 39 = 196 and so fit a byte.
    addNumberedVistrelStream(writer, 40, 100, [](int n) { return static_cast<std::uint8_t>(40 + 4 * n); });
    const KaldorByteVector bytes = writer.Write();
    const std::string path = (processTemporaryFolder("monkey_media") / "grey-ramp.kd").string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // An empty path tells that writing failed; importLocalMedia stops on it with the file's name.
    return out ? path : std::string();
}

// A video large enough that its download or upload is still running when a person goes on, made once per
// process; empty (with a test failure) when it could not be made.
const std::string& largeVideo() {
    static const std::string path = makeJourneyLargeSegmentsMKV("monkey-large.mkv");
    return path;
}

// A file named as a video that holds no video: the start of an MP4 and then noise.
std::string makeBrokenVideo() {
    const std::string path = (processTemporaryFolder("monkey_media") / "broken.mp4").string();
    std::ofstream out(path, std::ios::binary);
    // The lengths are given because the text holds zero bytes, at which a plain literal would end:
    // 4 + 8 + 4 + 8 = 24, and 4 + 4 = 8. The first literal is split after \x18, since the f of
    // ftyp would otherwise be read as one more hex digit.
    out << std::string("\0\0\0\x18" "ftypmp42\0\0\0\0mp42isom", 24) << std::string("\0\0\x10\0moov", 8);
    // The noise is computed, not random, so the file is the same in every run.
    for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((i * 7919) & 0xFF));
    return path;
}

// Every link of this network namespace up or down; false when one of them could not be set so.
bool setLinksUp(bool up) {
    // The socket carries no data; the interface requests below just need one to be made on. It is
    // closed on exec, so programs started meanwhile do not inherit it.
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (control < 0) return false;
    bool all = true;
    if (struct if_nameindex* const links = ::if_nameindex()) {
        for (const struct if_nameindex* link = links; link->if_index != 0; ++link) {
            ifreq request{};
            // One byte less than the field is copied into the zeroed request, so the name stays
            // terminated.
            std::strncpy(request.ifr_name, link->if_name, IFNAMSIZ - 1);
            if (::ioctl(control, SIOCGIFFLAGS, &request) != 0) {
                all = false;
                continue;
            }
            // The flags were read first so that IFF_UP alone changes and the link's other flags
            // are written back as they were.
            request.ifr_flags = static_cast<short>(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
            // The request stands before "&& all" so that it is still made after an earlier link
            // failed; the other way round, the first failure would leave the remaining links as
            // they were.
            all = ::ioctl(control, SIOCSIFFLAGS, &request) == 0 && all;
        }
        ::if_freenameindex(links);
    } else {
        all = false;
    }
    ::close(control);
    return all;
}

}  // namespace

Start startFor(std::uint64_t seed) {
    // Half the seeds signed in, as most of the peers need; seeds 1, 2 and 3 (CI's) start in three of the ways.
    constexpr Start kStarts[] = {Start::SignedIn, Start::SignedIn, Start::NeverSignedIn, Start::FirstRun, Start::Offline, Start::NeverSignedIn};
    // Seed 1 starts signed in, 2 never signed in, 3 on the first run and 4 offline. Offline is
    // signed in as well, which makes the half.
    return kStarts[seed % 6];
}

const char* describe(Start start) {
    switch (start) {
    case Start::SignedIn: return "signed in";
    case Start::NeverSignedIn: return "never signed in";
    case Start::FirstRun: return "on the first run's forms";
    case Start::Offline: return "signed in, without network until it comes back";
    }
    return "?";
}

// The division comes first, then the remainder: seed 4 gives 30 events, seed 10 gives 31, seed 538
// gives 119, and seed 544 starts over at 30. Seeds with another start give 0.
std::size_t offlineEvents(std::uint64_t seed) { return startFor(seed) == Start::Offline ? 30 + seed / 6 % 90 : 0; }

World::World()
    : hub(PhoneOnTheNetwork::kUser, PhoneOnTheNetwork::kUserGUID, PhoneOnTheNetwork::kHubSecret,
          {{makeJourneyMP4("monkey-hub-video.mp4", 4), "hub-video.mp4"}, {largeVideo(), "hub-long-walk.mkv"}}) {
    // The sign-in walk types this account's name and password into the cloud's form, so a change
    // here needs the same change there.
    cloud.addAccount(PhoneOnTheNetwork::kUser, {"secret", PhoneOnTheNetwork::kUserGUID, "Pat", "Cue"});
    // Long runs make many requests: the peers keep no bodies of them.
    for (LoopbackMediaAPIPeer* peer : {&cloud.peer(), &den.peer(), &phone.peer(), &web.peer(), &social.twitter, &social.facebook.peer()})
        peer->setRecordsBodies(false);
    den.setLibraries({{"user-a", "Ann", "/users/ann/", 3}});
    phone.setLibraries({{PhoneOnTheNetwork::kPhoneID, "Ann's phone", "/", 2}});
    drive.setResponder([](const LoopbackMediaAPIRequest& request) {
        return journey_network_peers::driveAnswer(request, {{"beach.mp4", 4096}, {"notes.txt", 12}});
    });
    // Both probe videos are made here, before the program runs, so that a later call finds them
    // ready and does not hold up the run.
    EXPECT_FALSE(probeVideo(true).empty() || probeVideo(false).empty());
    EXPECT_TRUE(broadcast->start(kDrivePort));
    for (int peer : {kDen, kPhone, kReceiver}) announce(peer, true);
    hub.start();

    web.setSearchResults("[" + LoopbackWebVideoService::record("s1", web.pageURL("v1"), "Kittens", R"("host_id":"h1")") + "]");
    web.setUserRecord(R"({"id":"bookmark-user","updated_at":"2026-01-01T00:00:00Z"})");
    web.setChannel("BestOfWeb", {"[" + LoopbackWebVideoService::record("d1", web.pageURL("v1"), "Kittens", R"("host_id":"h1")") + "]"});
    web.setPage("v1", LoopbackWebVideoService::pageWithVideoHostURL("http://www.youtube.com/watch?v=yt_ID-01"));
    web.setPage("clip.mp4", journeyFileBytes(mediaFixturePath(MediaFixture::MP4WithTags)));

    // The ports come from peers that exist by now, and the program is to find them at its first
    // launch, so this stands before anything that setUp launches.
    home.writeDefaults({{"isBonjourEnabled", Value(true)},
                        {"kz.cloud.environment", Value(cloud.baseHostAndPort())},
                        {"kz.hub.clientSecret", Value(PhoneOnTheNetwork::kHubSecret)},
                        {"isRuzizoUDPDiscoveryEnabled", Value(true)},
                        {"ruzizoUDPLocalPort", Value(kDriveDiscoveryPort)},
                        {"chromecastReceiver", Value(1)},
                        {"chromecastDevicePort", Value(receiver.httpPort())},
                        {"webservice.hostname", Value(web.hostAndPort())},
                        {"kz.facebook.cdndomain", Value("webvideo.localhost")}});
    social.setUp(home, app);
    app.trustCertificate(LoopbackMediaAPIPeer::tlsCertificateFile());
}

World::~World() {
    // The links belong to the network namespace and not to this object; left down, they would stay
    // down for whatever runs there next.
    setOnline(true);
    // Healthy also announces the discovered peers again and lets a paused hub go on.
    for (int peer = 0; peer < kPeers; ++peer) setFault(peer, LoopbackPeerFault::Healthy);
    for (const pid_t fetch : castFetches_) {
        ::kill(fetch, SIGKILL);
        ::waitpid(fetch, nullptr, 0);
    }
}

// Fetches the videos the receiver was told to load, as a real receiver would, and returns the
// addresses taken up by this call. The fetches run on in the background.
std::vector<std::string> World::fetchCastLoads() {
    std::vector<std::string> fetched;
    // With WNOHANG, waitpid gives the pid of a fetch that has ended and 0 for one still running,
    // so the ended ones are reaped and leave the list.
    castFetches_.erase(std::remove_if(castFetches_.begin(), castFetches_.end(),
                                      [](pid_t fetch) { return ::waitpid(fetch, nullptr, WNOHANG) == fetch; }),
                       castFetches_.end());
    const auto loads = receiver.receivedOfType("LOAD");
    // The position is kept between calls, so each load is taken once: after 2 loads handled, a
    // third one alone is fetched. Loads without a web address are passed over but counted as well.
    for (; castLoadsFetched_ < loads.size(); ++castLoadsFetched_) {
        std::string url = loads[castLoadsFetched_].message["media"]["contentId"].stringValue();
        if (url.rfind("http", 0) != 0) continue;
        // At 256k a second for at most 4 s, a fetch reads about 1 MB: enough for the program to
        // serve a video for a while without the whole of a large one being pulled.
        std::vector<std::string> words{"curl", "-s", "-o", "/dev/null", "--max-time", "4", "--limit-rate", "256k", url};
        std::vector<char*> argv;
        // The pointers lead into words, which must stay unchanged until the spawn is done. The
        // list has to end with a null pointer.
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t fetch = -1;
        if (posix_spawnp(&fetch, "curl", nullptr, nullptr, argv.data(), environ) == 0) castFetches_.push_back(fetch);
        fetched.push_back(url);
    }
    return fetched;
}

void World::announce(int peer, bool shown) {
    const auto publish = [shown](std::optional<AvahiPublishProcess>& address, std::optional<AvahiPublishProcess>& service,
                                 std::vector<std::string> addressArguments, std::vector<std::string> serviceArguments) {
        // What was published before is ended first, so announcing a peer that is shown already
        // publishes it anew. The service goes before the address whose host name it refers to, and
        // comes after it when shown.
        service.reset();
        address.reset();
        if (!shown) return;
        address.emplace(std::move(addressArguments));
        service.emplace(std::move(serviceArguments));
    };
    // The program takes the other link's address for its own, so the peers are announced at the first link's.
    if (peer == kDen)
        publish(denAddress, denService, {"-a", "-R", "den-monkey.local", "10.78.0.1"},
                {"-s", "-H", "den-monkey.local", "Den", "_kz-media._tcp", std::to_string(den.peer().port()), "device_id=server-1"});
    // The phone and the desktop server share an address under different host names; -R publishes
    // them without a reverse entry, which one address could not hold for both.
    if (peer == kPhone)
        publish(phoneAddress, phoneService, {"-a", "-R", "phone-monkey.local", "10.78.0.1"},
                {"-s", "-H", "phone-monkey.local", "Ann's phone", "_kz-media._tcp", std::to_string(phone.peer().port()), "type=mobile",
                 "device_id=" + std::string(PhoneOnTheNetwork::kPhoneID), "device_name=Ann's phone", "model=Test model",
                 "user=" + PhoneOnTheNetwork::hashedUser()});
    // Unlike the two above, the receiver is announced at the loopback address.
    if (peer == kReceiver)
        publish(receiverAddress, receiverService, {"-a", "-R", "receiver-monkey.local", "127.0.0.1"},
                {"-s", "-H", "receiver-monkey.local", "Den receiver", castServiceType(), std::to_string(receiver.port()), "id=5e1f",
                 "fn=Den", "md=Box 3"});
}

void World::setOnline(bool online) {
    if (online == online_) return;
    EXPECT_TRUE(setLinksUp(online)) << "the network's links could not be brought " << (online ? "up" : "down");
    // The new state is noted even when a link failed, so the next opposite call does its work
    // instead of returning early.
    online_ = online;
}

bool World::casting() const {
    if (receiver.connectionCount() == 0) return false;
    const auto messages = receiver.received();
    // The newest message that starts or ends a cast decides, and others are passed over: LAUNCH,
    // LOAD, STOP gives false, and a LOAD after them gives true again.
    for (auto message = messages.rbegin(); message != messages.rend(); ++message) {
        const std::string type = message->message["type"].stringValue();
        if (type == "DISCONNECT_INTENT" || type == "STOP") return false;
        if (type == "LAUNCH" || type == "LOAD") return true;
    }
    return false;
}

int World::peerCount() const { return kPeers; }

std::string World::peerName(int peer) const { return peer >= 0 && peer < kPeers ? kPeerNames[peer] : "?"; }

LoopbackMediaAPIPeer* World::httpPeer(int peer) {
    // In the order of Peer. The last two, the receiver and the hub, are null because they are no
    // HTTP peers; callers must check for that.
    LoopbackMediaAPIPeer* peers[kPeers] = {&cloud.peer(), &den.peer(), &phone.peer(), &drive, &web.peer(), &social.twitter,
                                           &social.facebook.peer(), nullptr, nullptr};
    return peer >= 0 && peer < kPeers ? peers[peer] : nullptr;
}

std::size_t World::requestCount(int peer) {
    // The receiver's loads stand for its requests. The hub has no count and gives 0.
    if (peer == kReceiver) return receiver.receivedOfType("LOAD").size();
    const LoopbackMediaAPIPeer* http = httpPeer(peer);
    return http ? http->requestCount() : 0;
}

std::pair<std::string, std::size_t> World::mostAskedSince(int peer, std::size_t first) {
    const LoopbackMediaAPIPeer* http = httpPeer(peer);
    if (!http) return {};
    std::map<std::string, std::size_t> counts;
    const auto requests = http->requests();
    // "first" is a position in the peer's list of requests, such as an earlier count of them. At
    // or past the end nothing is counted, and the result is an empty name with 0.
    for (std::size_t i = first; i < requests.size(); ++i) ++counts[requests[i].method + " " + requests[i].path];
    std::pair<std::string, std::size_t> most;
    // The map is sorted and a later entry must have more to win, so of two requests made equally
    // often the one first in the alphabet is returned.
    for (const auto& [request, count] : counts)
        if (count > most.second) most = {request, count};
    return most;
}

void World::setFault(int peer, LoopbackPeerFault fault) {
    if (peer < 0 || peer >= kPeers) return;
    LoopbackMediaAPIPeer* http = httpPeer(peer);
    const bool gone = fault == LoopbackPeerFault::Gone;
    if (http) http->setFault(fault);
    // The mark stays when the cloud turns healthy again, because the end of the fault does not
    // sign the program in.
    if (peer == kCloud && fault == LoopbackPeerFault::Unauthorized) cloudRefused_ = true;
    // Gone takes these peers out of the network's discovery as well. With any other fault they
    // stay announced, so the program still finds them and meets the fault when it asks.
    if (peer == kDen || peer == kPhone || peer == kReceiver) announce(peer, !gone);
    if (peer == kDrive) broadcast->setAnswering(!gone);
    // The receiver's connections drop whatever it does wrong; it speaks its own protocol.
    if (peer == kReceiver && fault != LoopbackPeerFault::Healthy) receiver.dropConnections();
    // The other phone's program stops for a while, or ends and starts again.
    if (peer == kHub) {
        // The first failure is kept, and a later one does not replace it.
        if (gone && !hub.stop() && hubFailure_.empty()) hubFailure_ = hub.endedByItself();
        if (!gone) hub.start();
        // A fault between Healthy and Gone pauses the hub, after the start above so that there is
        // a program to pause. Healthy lets it go on, and Gone has stopped it already.
        hub.pause(fault != LoopbackPeerFault::Healthy && !gone);
    }
}

const std::string& World::probeVideo(bool dark) const {
    // Both videos are made at the first call, whichever is asked for, and the paths last as long
    // as the process, so the reference returned stays valid.
    static const std::string pattern = makeJourneyMP4("monkey-probe.mp4", 30);
    static const std::string steps = makeJourneySecondStepsVideo("monkey-probe-steps.mp4", 30);
    return dark ? steps : pattern;
}

std::string World::hubFailure() {
    // The hub is asked only while no failure is known. The log's path is added to the returned
    // text and not to the member, so repeated calls do not lengthen it.
    if (hubFailure_.empty()) hubFailure_ = hub.endedByItself();
    return hubFailure_.empty() ? std::string() : hubFailure_ + " (its standard error: " + hub.logPath() + ")";
}

std::vector<std::string> World::words() const {
    return {web.pageURL("v1"), web.pageURL("clip.mp4"), "http://" + web.hostAndPort() + "/", cloud.streamURL("/streams/item-0.mp4"),
            "Clip item-1", "Sam", "Lee", "Grey Ramp"};
}

void World::importLocalMedia() {
    std::vector<std::pair<std::string, std::string>> files;
    const std::pair<MediaFixture, const char*> fixtures[] = {
        {MediaFixture::MP4WithTags, "holiday.mp4"},  {MediaFixture::M4A, "song.m4a"},
        {MediaFixture::MP3WithID3, "tune.mp3"},      {MediaFixture::RotatedMP4, "turned.mp4"},
        {MediaFixture::AVIMPEG4MP3, "old.avi"},      {MediaFixture::AVIMJPEGPCM, "camera.avi"},
        {MediaFixture::MKVH264AAC, "movie.mkv"},     {MediaFixture::FLV1, "clip.flv"},
        {MediaFixture::MPEGPS, "disc.mpg"},          {MediaFixture::MP4NoExtension, "no-extension"},
        {MediaFixture::WAV, "voice.wav"},            {MediaFixture::MOV, "phone.mov"},
        {MediaFixture::StreamedMKV, "streamed.mkv"}, {MediaFixture::MP3WithArtwork, "cover.mp3"},
        {MediaFixture::M4AWithCover, "cover.m4a"},   {MediaFixture::M4VWithCover, "cover.m4v"},
        {MediaFixture::WMV2WMAV2, "win.wmv"},        {MediaFixture::WMV1WMAV1, "win7.asf"},
        {MediaFixture::ASFMSMPEG4V3, "v3.asf"},      {MediaFixture::ASFMSMPEG4V2, "v2.asf"},
        {MediaFixture::WMAV2, "sound.wma"},          {MediaFixture::StreamedASF, "streamed.asf"}};
    for (const auto& [fixture, name] : fixtures) files.emplace_back(mediaFixturePath(fixture), name);
    files.emplace_back(largeVideo(), "long-walk.mkv");
    files.emplace_back(makeKaldorMovie(), "grey-ramp.kd");
    files.emplace_back(makeBrokenVideo(), "broken.mp4");
    for (const auto& [source, name] : files) {
        // Stops with the name of a file that could not be made, before the copy would throw on an
        // empty path. The assertion returns from this function alone; setUp checks for it.
        ASSERT_FALSE(source.empty()) << name;
        std::filesystem::copy_file(source, home.documents() + "/" + name, std::filesystem::copy_options::overwrite_existing);
    }
}

void World::setUp(Start start) {
    const std::string video = mediaFixturePath(MediaFixture::MP4WithTags);
    cloud.addCollection("collection-1", "Trips", {"item-0"});
    // On the first run the forms are left in place for the monkey to meet.
    if (start != Start::FirstRun) journeyPassFirstRun(home);
    // An offline start signs in too. That needs the network, so the links go down just before the
    // last launch.
    signedInAtStart_ = start == Start::SignedIn || start == Start::Offline;
    if (signedInAtStart_) {
        // The cloud's video downloaded to the phone is on both.
        ASSERT_NO_FATAL_FAILURE(journeyLaunchSignedInWithACloudVideo(app, cloud, video));
        ASSERT_TRUE(journeyOpenItemSheet(app));
        // The row is named for the upload, but on this sheet, for a video in the cloud, it starts
        // the download awaited below.
        app.tap(kSignedInSheetUpload);
        ASSERT_TRUE(app.waitFor("the cloud's video downloaded", [&] { return journeyDownloadsHolding(home, journeyFileBytes(video)) > 0; },
                                std::chrono::seconds(60)));
        ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1000)));
        // The program is closed so that the rest of the content is laid out while it is not
        // running; the launch at the end then finds all of it.
        app.closeAndExpectCleanExit();
    } else {
        // Signing in (on the first run's forms or from the side menu) finds the cloud's video there.
        cloud.setLibrary(1, 5);
        cloud.setItemFile("item-0", video, "Beach");
    }

    // Then the rest: videos only in the cloud, one shared with Pat, the web bookmarks and the local media.
    cloud.setItemFile("item-1", mediaFixturePath(MediaFixture::MKVH264AAC), "Harbour");
    cloud.setItemFile("item-2", makeJourneyMP4("monkey-item-2.mp4", 6), "Clip item-2");
    cloud.setItemFile("shared-0", video, "Sam's party");
    cloud.addItemSharedToMe("shared-0", {"guid-sam", "sam@example.org", "Sam", "Lee"});
    cloud.changeLibrary({"item-1", "item-2", "shared-0"}, {}, 6);
    web.setBookmarks("[" + LoopbackWebVideoService::record("b7", web.pageURL("v1"), "Kittens", R"("host_id":"h1")") + "," +
                     LoopbackWebVideoService::record("b8", web.pageURL("clip.mp4"), "Clip", R"("host_id":"h2")") + "]");
    // A failed assertion inside the import would end just the import; this check ends setUp as
    // well.
    ASSERT_NO_FATAL_FAILURE(importLocalMedia());
    if (start == Start::Offline) setOnline(false);
    ASSERT_TRUE(app.launch());
    app.capture("set-up");
}

}  // namespace monkey
