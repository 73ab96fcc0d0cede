// The hub server against clients that leave at each phase of an exchange, stop reading until its writes
// block, or send garbage: a device's download, a cast receiver's download (URL token), the listing and an
// upload's chunk. After each the hub lives and answers the next client rightly.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSDate+KZ.h"
#include "app/Device/KZAuthHelper.h"
#include "app/HubServer/KZHubConnection.h"
#include "app/HubServer/KZHubServer.h"
#include "app/HubServer/KZMediaAPIHubResponse.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/hostile_http_client.h"
#include "tests/support/media_api_test_devices.h"
#include "tests/support/temporary_home.h"

namespace {

// Larger than every buffer between the two ends, so that a client that stops reading blocks the hub.
constexpr std::size_t hostileHubMovieSize = 12 * 1024 * 1024;
// 524288 bytes, also the offset an upload reports once this chunk has been taken whole.
constexpr std::size_t hostileHubChunkSize = 512 * 1024;

// The product repeats every 256 bytes and the shifted part changes every 2048, so bytes from a
// wrong place in the file show up: byte 0 is 0, byte 2048 is 1.
char hostileHubByte(std::size_t i) { return static_cast<char>((i * 167) ^ (i >> 11)); }

// One server, library and movie serve the whole suite, so damage done by one hostile client would
// show in the cases after it. What a case creates, it has to end itself.
class KZHubServerHostileClientsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        DispatchQueue::markMainThread();
        // Comes before the defaults, the library and the server, so that what they store lands in
        // the temporary home.
        home_ = std::make_unique<TemporaryHome>("hub-hostile");
        // Keeps the server on loopback, the address that base() and the cast tokens name.
        NSUserDefaults::standardUserDefaults()->setObject(Value("127.0.0.1"), KZHubServerInterfaceSetting);
        library_ = KZMediaLibrary::init();
        ASSERT_TRUE(library_);
        const std::string folder = home_->path() + "/Documents/Downloads/Hub";
        std::filesystem::create_directories(folder);
        movie_.resize(hostileHubMovieSize);
        // The same bytes stay in memory and go to disk, so answers can be compared with movie_
        // directly.
        for (std::size_t i = 0; i < movie_.size(); ++i) movie_[i] = hostileHubByte(i);
        std::ofstream(folder + "/large.mp4", std::ios::binary) << movie_;
        // The only item in the library, which is why the listing's total must be 1.
        auto object = library_->mainQueueContext()->insertNewObjectForEntityForName("MediaItem");
        KZMediaItemCD::setPropertiesInManagedObject({{KZMediaItemPropertyPersistentID, "large"},
                                                     {KZMediaItemPropertyDeviceID, "KZLocalDeviceIdentifier"},
                                                     {KZMediaItemPropertyMediaType, 0x100},
                                                     {KZMediaItemPropertyTitle, "Large"},
                                                     {KZMediaItemPropertyLocalFileLocation, 2},
                                                     {KZMediaItemPropertyAssetFileName, "large.mp4"},
                                                     {KZMediaItemPropertyAssetURL, "file://" + folder + "/large.mp4"}},
                                                    object);
        ASSERT_TRUE(library_->mainQueueContext()->save());
        KZMediaAPIHubResponse::setMediaLibrary(library_);
        cloud_ = std::make_unique<RegisteredTestCloud>("cloud.localhost:1", 0, "hub-hostile-guid", "token");
        server_ = std::make_shared<KZHubServer>();
        // The server and the signing helpers below read the same clock, so no request is refused
        // for the age of its stamp however long the suite runs.
        server_->setClock([] { return mediaAPITestClockDate(); });
        // start() returns false unless shouldStartHubServer agrees, so foreground and Wi-Fi are
        // answered here rather than read from the machine.
        KZHubServer::Conditions conditions;
        conditions.isAppInForeground = [] { return true; };
        conditions.hasWifiConnectivity = [] { return true; };
        server_->setConditions(conditions);
        // Code that asks for sharedServer() must get this server; otherwise the call would create
        // a second one that never listens.
        KZHubServer::setSharedServer(server_);
        // Does nothing, and stands in for the whole suite; the teardown takes it out again.
        KZHubConnection::setReverseConnector([](const std::optional<std::string>&, const std::string&) {});
        NSErrorPtr error;
        // The system picks the port here, so port() and base() are of use only from now on.
        ASSERT_TRUE(server_->start(&error));
    }
    static void TearDownTestSuite() {
        // The server stops while the library and the home still exist; the home goes last because
        // the others keep their files in it.
        server_->stop();
        KZHubConnection::setReverseConnector(nullptr);
        KZHubServer::setSharedServer(nullptr);
        KZMediaAPIHubResponse::setMediaLibrary(nullptr);
        server_.reset();
        cloud_.reset();
        library_.reset();
        home_.reset();
    }

    static int port() { return server_->listeningPort(); }
    static std::string base() { return "http://127.0.0.1:" + std::to_string(port()); }
    // The header lines a signed-in device of the same account sends.
    static std::string signedFields(const std::string& uri) {
        // The token is computed from the URL, this date and the ID, and the same date and ID are
        // sent beside it; a difference in any of them would make the signature fail.
        const std::string date = *RFC1123StringFromDate(mediaAPITestClockDate());
        const std::string id = server_->uiDeviceId();
        // Begins with a line break and ends without one, so it can follow a request line directly
        // and further fields can follow it.
        return "\r\nAuthorization: " + KZAuthHelper::generateAuthTokenForURL(NSURL::URLWithString(base() + uri), date, id) +
               "\r\nDate: " + date + "\r\nServerID: " + id;
    }
    // The URL a cast receiver is given: its token and stamp in the query.
    static std::string castURI(const std::string& uri) {
        // In milliseconds, cut to a whole number: 1.5 seconds becomes "1500".
        const std::string ts = std::to_string(static_cast<long long>(mediaAPITestClockDate().timeIntervalSince1970() * 1000.0));
        // Signed over the URI as it is before "ts" and "tk" are added to it.
        const std::string tk = KZAuthHelper::generateAuthTokenParamForURL(NSURL::URLWithString(base() + uri), "127.0.0.1", ts,
                                                                          server_->uiDeviceId(), true);
        std::string escaped;
        // These three characters have meanings of their own in a URL, and a plus in a query may be
        // read as a space: "a+b/c=" becomes "a%2Bb%2Fc%3D".
        for (const char c : tk) escaped += c == '+' ? "%2B" : c == '/' ? "%2F" : c == '=' ? "%3D" : std::string(1, c);
        // Joined with an ampersand, so the URI passed in must already have a query.
        return uri + "&ts=" + ts + "&tk=" + escaped;
    }
    static HostileRequest signedRequest(const std::string& name, const std::string& method, const std::string& uri,
                                        const std::string& fields = "", std::string body = "") {
        // The same URI goes into the request line and the signature. Extra fields must begin with
        // a line break, like those of signedFields.
        return {name, method + " " + uri + " HTTP/1.1" + signedFields(uri) + fields, std::move(body)};
    }
    static std::string beginUpload() {
        // The content type matches, letter for letter, the one the server accepts as JSON, and
        // "{}" meets its minimum of one byte.
        const HostileAnswer answer = fetchPolitely(
            port(), signedRequest("upload init", "POST", "/webapi/media_files/init?chunked=1", "\r\nContent-Type: application/json;charset=UTF-8", "{}"));
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(answer.status, 200) << answer.body;
        return NSJSONSerialization::JSONObjectWithString(answer.body)["upload_id"].stringValue();
    }
    static HostileRequest chunk(const std::string& upload, std::uint64_t offset, std::string bytes) {
        // A content type other than JSON sends the body down the upload path, where "upload_id"
        // and "offset" from the query decide its place.
        return signedRequest("an upload's chunk", "POST", "/webapi/media_files?upload_id=" + upload + "&offset=" + std::to_string(offset),
                             "\r\nContent-Type: application/octet-stream", std::move(bytes));
    }
    // Asks the hub how far it has got, so the test goes on from the hub's count and not from what
    // the client believes it sent.
    static std::uint64_t uploadOffset(const std::string& upload) {
        const HostileAnswer answer = fetchPolitely(port(), signedRequest("upload status", "GET", "/webapi/media_files/upload_status?upload_id=" + upload));
        EXPECT_EQ(answer.status, 200) << answer.body;
        return static_cast<std::uint64_t>(NSJSONSerialization::JSONObjectWithString(answer.body)["offset"].integerValue());
    }

    static inline std::unique_ptr<TemporaryHome> home_;
    static inline std::shared_ptr<KZMediaLibrary> library_;
    static inline std::unique_ptr<RegisteredTestCloud> cloud_;
    static inline std::shared_ptr<KZHubServer> server_;
    static inline std::string movie_;
};

TEST_F(KZHubServerHostileClientsTest, ClientsThatLeaveAtEachPhaseLeaveTheHubServing) {
    // 100 bytes, both ends included, from the middle of the movie. They cross a 2048-byte boundary
    // of the pattern at 7000064.
    const std::string range = "\r\nRange: bytes=7000000-7000099";
    // The 4 is the number of requests listed below and has to change with them.
    forEachHostileCase(4, [&](const HostileCase& hostile) {
        // Each case gets an upload of its own, so a chunk cut short in one cannot shift the
        // offsets of the next.
        const std::string upload = beginUpload();
        const std::string sent(hostileHubChunkSize, 'c');
        const std::vector<HostileRequest> requests{
            // A connection from loopback without a token of its own gets no file.
            {"a download without a token", "GET /download?id=large HTTP/1.1", "", 401},
            {"a cast receiver's download", "GET " + castURI("/download?id=large") + " HTTP/1.1", ""},
            signedRequest("the listing", "GET", "/webapi/media_info"),
            chunk(upload, 0, sent),
        };
        const std::string seen = playHostileCase(port(), requests, hostile);
        SCOPED_TRACE("the hostile client saw: " + seen);
        // Its connection ends. (Until then a chunk cut short may still be read: what was sent before the close.)
        ASSERT_TRUE(runMainRunLoopUntil([&] { return server_->numberOfConnections() == 0; }));

        // A device's range, on the connection of its signed request.
        const auto answers = fetchPolitelyInTurn(
            port(), {signedRequest("the status", "GET", "/webapi/status"), {"a range", "GET /download?id=large HTTP/1.1" + range, ""}});
        // The range request carries no signature: it is let in by the signed status request before
        // it on the same connection.
        ASSERT_EQ(answers.size(), 2u);
        ASSERT_EQ(answers[1].status, 206);
        ASSERT_EQ(answers[1].body, movie_.substr(7000000, 100));
        // A new connection without signed headers, so the token in the URL alone has to let it in.
        const HostileAnswer cast = fetchPolitely(port(), {"a cast range", "GET " + castURI("/download?id=large") + " HTTP/1.1" + range, ""});
        ASSERT_EQ(cast.status, 206);
        ASSERT_EQ(cast.body, movie_.substr(7000000, 100));
        const HostileAnswer listing = fetchPolitely(port(), signedRequest("the listing", "GET", "/webapi/media_info"));
        ASSERT_EQ(listing.status, 200);
        ASSERT_EQ(NSJSONSerialization::JSONObjectWithString(listing.body)["total"].integerValue(), 1);
        // A chunk cut short is not taken in part: the upload goes on from where the last whole chunk ended.
        const std::uint64_t offset = uploadOffset(upload);
        // Zero when the chunk was not sent or was cut short, 524288 when all of it arrived before
        // the client left; a value between would mean a partial chunk was counted.
        ASSERT_TRUE(offset == 0 || offset == sent.size()) << offset;
        const HostileAnswer next = fetchPolitely(port(), chunk(upload, offset, "the next chunk"));
        ASSERT_EQ(next.status, 200) << next.body;
        // "the next chunk" has 14 bytes, so the new offset is 14 or 524302.
        ASSERT_EQ(NSJSONSerialization::JSONObjectWithString(next.body)["offset"].integerValue(),
                  static_cast<long long>(offset + 14));
        // All clients here share one address, and it may hold only 8 unfinished uploads; without
        // this, later cases would get none.
        server_->endUploadForUploadID(upload);
    });
}

}  // namespace
