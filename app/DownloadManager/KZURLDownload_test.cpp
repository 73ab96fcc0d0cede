/*
 * Runs downloads against a scripted loopback server and compares three things with the expected
 * outcome: what the delegate heard, what requests the server received and which bytes ended up on
 * disk. A typical test puts a starting file into a scratch folder, starts the server, creates the
 * download and then turns the main run loop until the delegate reports an end. Callbacks arrive on
 * that loop, so the code between creating a download and running the loop can still configure it.
 * The range parser and the naming helpers are called directly, without a server.
 */
#include "app/DownloadManager/KZURLDownload.h"

#include <gtest/gtest.h>

#include "app/DownloadManager/KZContentRange.h"
#include "app/DownloadManager/download_test_support.h"
#include "platform/foundation/ns_keyed_archiver.h"
#include "platform/foundation/ns_path_utilities.h"
#include "tests/support/loopback_scripted_server.h"

using namespace download_test;

namespace {

// Packs a resume record as a keyed archive, the form initWithResumeData is given. The entries of
// extra are assigned last, so they add keys such as "validator" or "bytesTotal" and would replace
// one of the two basic keys if they named it.
NSData recordFor(const std::string& url, const std::string& destination, const ValueDictionary& extra = {}) {
    ValueDictionary record{{"downloadPath", Value(url)}, {"destinationPath", Value(destination)}};
    for (const auto& [key, value] : extra) record[key] = value;
    return NSKeyedArchiver::archivedDataWithRootObject(Value(record));
}

TEST(KZContentRange, AcceptsTheUnitInAnyCaseAndNothingBeforeIt) {
    struct Case {
        const char* header;
        bool accepted;
        std::int64_t first, total;
    };
    // For accepted rows the first byte and the total after the slash are compared; the zeros of
    // rejected rows are placeholders. Refused are text or even a space before the unit, "*" in
    // place of a range, a missing total, and a twenty-digit first byte, which is past the 64-bit
    // maximum of 9223372036854775807.
    const Case cases[] = {
        {"bytes 100-199/200", true, 100, 200},
        {"BYTES 0-9/10", true, 0, 10},
        {"Bytes 5000000-9999999/10000000", true, 5000000, 10000000},
        {"x bytes 0-9/10", false, 0, 0},
        {" bytes 0-9/10", false, 0, 0},
        {"bytes */10", false, 0, 0},
        {"bytes 0-9", false, 0, 0},
        {"bytes 99999999999999999999-1/2", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        const auto range = KZParseContentRange(c.header);
        // A wrong verdict ends the test here, so further down a range is present exactly when the
        // row expects one.
        ASSERT_EQ(range.has_value(), c.accepted) << c.header;
        if (range) {
            EXPECT_EQ(range->first, c.first) << c.header;
            EXPECT_EQ(range->total, c.total) << c.header;
        }
    }
}

TEST(KZURLDownload, FreeNamesCountUpAndServerNamesStayPlainFileNames) {
    ScratchFolder folder("url-names");
    std::filesystem::create_directories(folder.file("a/b"));
    writeFile(folder.file("a/b/movie.mp4"), "x");
    // Numbering starts at 2: with movie.mp4 taken, the first candidate is movie-2.mp4.
    EXPECT_EQ(KZURLDownload::nextAvailableFilePath(folder.file("a/b/movie"), "mp4"), folder.file("a/b/movie-2.mp4"));
    writeFile(folder.file("a/b/movie-2.mp4"), "x");
    writeFile(folder.file("a/b/movie-3.mp4"), "x");
    // With 2 and 3 taken as well, the search moves on to 4.
    EXPECT_EQ(KZURLDownload::nextAvailableFilePath(folder.file("a/b/movie"), "mp4"), folder.file("a/b/movie-4.mp4"));
    // A free name comes back unchanged, and an empty extension must not leave a trailing dot.
    EXPECT_EQ(KZURLDownload::nextAvailableFilePath(folder.file("a/b/none"), ""), folder.file("a/b/none"));

    // Separators of both kinds become "_", while "..", a leading dot and control characters
    // vanish. So "../../etc/passwd" turns into ".._.._etc_passwd" and, without the dots, into
    // "__etc_passwd". A name that is empty from the start or after this becomes "download", and
    // 300 characters are cut to 255.
    const std::pair<std::string, std::string> names[] = {
        {"poster.jpg", "poster.jpg"},      {"../../etc/passwd", "__etc_passwd"}, {"..", "download"},
        {".hidden", "hidden"},             {"a\\b.mp4", "a_b.mp4"},             {"line\nbreak\x7f.txt", "linebreak.txt"},
        {"", "download"},                  {std::string(300, 'n'), std::string(255, 'n')},
    };
    for (const auto& [given, expected] : names) EXPECT_EQ(KZURLDownload::safeFileName(given), expected) << given;

    // A percent-encoded separator in the URL still lands inside the temporary folder.
    for (const char* url : {"http://127.0.0.1/x/..%2F..%2Fescape.mp4", "http://127.0.0.1/x/%2e%2e", "http://127.0.0.1/"}) {
        // The second URL decodes to ".." and the third has no last path component at all, so both
        // need a substitute name.
        NSHTTPURLResponse response(NSURL::URLWithString(url), 200, {{"Content-Type", "video/mp4"}});
        const std::string path = KZURLDownload::defaultDestinationURLFromResponse(response).path();
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        // parent_path() drops the trailing slash that NSTemporaryDirectory() carries, so it is put
        // back for the comparison. Equality, rather than a common prefix, also rules out a
        // subfolder.
        EXPECT_EQ(parent.string() + "/", NSTemporaryDirectory()) << url << " -> " << path;
        EXPECT_NE(std::filesystem::path(path).filename().string().front(), '.') << path;
    }
}

TEST(KZURLDownload, RequestedDestinationTakesAFreeNameAndAnExtensionFromTheMIMEType) {
    ScratchFolder folder("url-destination");
    std::filesystem::create_directories(folder.file("a/b"));
    writeFile(folder.file("a/b/movie.mp4"), "old");
    LoopbackScriptedServer server([](LoopbackScriptedServer::Connection& connection, int) {
        const std::string request = connection.ReadRequest();
        const std::string type = request.find("/poster") != std::string::npos ? "image/jpeg" : "video/mp4";
        connection.Send(head(200, {"Content-Type: " + type, "Content-Length: 4"}) + "body");
    });
    struct Case {
        std::string path, url, expected;
    };
    const Case cases[] = {
        {folder.file("a/b/movie.mp4"), "/movie.mp4", folder.file("a/b/movie-2.mp4")},
        {folder.file("a/b/movie.mp4"), "/movie.mp4", folder.file("a/b/movie-3.mp4")},
        {folder.file("c/poster"), "/poster", folder.file("c/poster.jpg")},
    };
    for (const auto& c : cases) {
        // The download holds its delegate weakly, so this local pointer is what keeps the delegate
        // alive until the end of the row.
        auto delegate = std::make_shared<RecordingURLDelegate>();
        auto download = KZURLDownload::initWithRequest(NSURLRequest(NSURL::URLWithString(server.urlFor(c.url))), delegate);
        // Setting the destination after the download has started is in time, because no answer is
        // delivered until the run loop turns below.
        download->setDestination(c.path, false);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return delegate->ended(); }));
        EXPECT_TRUE(delegate->finished);
        // Comparing the whole vector also proves that the destination was announced exactly once.
        EXPECT_EQ(delegate->created, std::vector<std::string>{c.expected});
        EXPECT_EQ(readFile(c.expected), "body");
    }
    // The file that held the requested name at the start must be untouched after all rows.
    EXPECT_EQ(readFile(folder.file("a/b/movie.mp4")), "old");
}

// A 100-byte partial file of a 200-byte file, resumed against each answer the server may give.
TEST(KZURLDownload, ResumeChecksTheAnsweredRangeBeforeWritingOnThePartialFile) {
    const std::string whole = patternBytes(200);
    struct Case {
        const char* name;
        std::string firstAnswer;  // to the ranged request
        ValueDictionary recorded;
        std::vector<std::int64_t> resumedFrom;
        bool restarts;  // a second request without a Range
        int responses;
        std::string expected;
    };
    // Builds a 206 whose body starts at from, while the claimed range is passed separately so that
    // the two can disagree. With from 150 the body is the last 50 bytes and Content-Length is 50.
    auto partial = [&](std::size_t from, const std::string& range) {
        return head(206, {"Content-Range: " + range, "Content-Length: " + std::to_string(200 - from)}) + whole.substr(from);
    };
    // Differs from the first 100 bytes of whole at every position, so appending the answered tail
    // to it could not produce the expected file.
    const std::string stale = patternBytes(100, 9);
    // In the rows that restart, the unusable 206 is reported neither as a response nor as a
    // resume; the one response counted is the 200 to the second request. A 200 to the ranged
    // request needs no second one, since its body is already the whole file. With a lower start,
    // 50 instead of 100, writing goes back to byte 50 and the overlap is written again.
    const Case cases[] = {
        {"continues", partial(100, "bytes 100-199/200"), {}, {100}, false, 0, whole},
        {"upper-case unit", partial(100, "BYTES 100-199/200"), {}, {100}, false, 0, whole},
        {"lower start truncates", partial(50, "bytes 50-199/200"), {}, {50}, false, 0, whole},
        {"higher start restarts", partial(150, "bytes 150-199/200"), {}, {}, true, 1, whole},
        {"text before the unit restarts", partial(100, "x bytes 100-199/200"), {}, {}, true, 1, whole},
        {"no Content-Range restarts", head(206, {"Content-Length: 100"}) + whole.substr(100), {}, {}, true, 1, whole},
        {"200 rewrites from zero", head(200, {"Content-Length: 200"}) + whole, {}, {}, false, 1, whole},
        {"changed total restarts", partial(100, "bytes 100-199/200"), {{"bytesTotal", Value(300)}}, {}, true, 1, whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder("url-resume");
        const std::string path = folder.file("movie.mp4");
        // The std::string makes this a comparison of text; two char pointers would be compared by
        // address.
        writeFile(path, c.name == std::string("changed total restarts") ? stale : whole.substr(0, 100));
        LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int index) {
            connection.ReadRequest();
            // Every answer closes its connection, so a restart arrives as a new connection with
            // index 1 and gets the complete file.
            connection.Send(index == 0 ? c.firstAnswer : head(200, {"Content-Length: 200"}) + whole);
        });
        ValueDictionary recorded = c.recorded;
        // Present in all rows, so that the If-Range check below applies to each of them.
        recorded["validator"] = Value("\"v1\"");
        auto delegate = std::make_shared<RecordingURLDelegate>();
        auto download = KZURLDownload::initWithResumeData(recordFor(server.urlFor("/movie.mp4"), path, recorded), delegate, path);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return delegate->ended(); }));
        EXPECT_TRUE(delegate->finished);
        EXPECT_EQ(delegate->resumedFrom, c.resumedFrom);
        EXPECT_EQ(delegate->responses, c.responses);
        EXPECT_TRUE(readFile(path) == c.expected);
        const auto requests = server.Requests();
        // Asserted before the indexing below, which needs at least one request, or two for a
        // restart.
        ASSERT_EQ(requests.size(), c.restarts ? 2u : 1u);
        // The offset comes from the 100 bytes on disk, as the record holds no byte count of what
        // was received.
        EXPECT_NE(requests[0].find("Range: bytes=100-\r\n"), std::string::npos) << requests[0];
        EXPECT_NE(requests[0].find("If-Range: \"v1\"\r\n"), std::string::npos) << requests[0];
        if (c.restarts) {
            // "Range:" is also part of "If-Range:", so this shows that a restart sends neither
            // header.
            EXPECT_EQ(requests[1].find("Range:"), std::string::npos) << requests[1];
        }
    }
}

// The file on disk has 4000 bytes and the header is 1000. An announced length of 4000 allows the
// overwrite to stop early; 5000, or no length at all, means the old remainder cannot be kept and
// the whole body has to replace it.
TEST(KZURLDownload, HeaderOverwriteRewritesTheFirstBytesOrFetchesTheWholeFile) {
    const std::string fresh = patternBytes(4000, 3);
    struct Case {
        const char* name;
        std::string lengthHeader;
        bool wholeFetched;
    };
    const Case cases[] = {
        {"length no larger than the file", "Content-Length: 4000", false},
        {"larger length", "Content-Length: 5000", true},
        {"no length", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder("url-header");
        const std::string path = folder.file("movie.mp4");
        const std::string old = patternBytes(4000, 1);
        writeFile(path, old);
        // Only the row announcing 5000 needs a longer body; the row without a length sends 4000
        // bytes and marks their end by closing the connection.
        const std::string body = c.lengthHeader == "Content-Length: 5000" ? patternBytes(5000, 3) : fresh;
        // A failed Send ends the handler, since a client that has its header may hang up before
        // the remaining pieces are sent.
        LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
            connection.ReadRequest();
            std::vector<std::string> headers;
            if (!c.lengthHeader.empty()) headers.push_back(c.lengthHeader);
            connection.Send(head(200, headers));
            // In pieces, so the overwrite ends before the body does.
            for (std::size_t at = 0; at < body.size(); at += 500)
                if (!connection.Send(body.substr(at, 500))) return;
        });
        auto delegate = std::make_shared<RecordingURLDelegate>();
        auto download = KZURLDownload::initForHeaderOverwrite(NSURLRequest(NSURL::URLWithString(server.urlFor("/movie.mp4"))), delegate,
                                                              path, 1000);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return delegate->ended(); }));
        ASSERT_TRUE(delegate->finished);
        const std::string onDisk = readFile(path);
        if (c.wholeFetched) {
            EXPECT_TRUE(onDisk == body);
        } else {
            // The header is fresh; past it lie fresh bytes of the last piece, then the old file.
            ASSERT_EQ(onDisk.size(), 4000u);
            // The size check above shows that the overwrite neither truncated nor extended the
            // file; this one covers the requested header itself.
            EXPECT_TRUE(onDisk.compare(0, 1000, fresh, 0, 1000) == 0);
            // How far fresh data reaches past byte 1000 depends on how the pieces arrive, so the
            // border is searched for. Seeds 1 and 3 give different bytes at every position, so the
            // scan stops exactly where the old file begins.
            std::size_t fresher = 1000;
            while (fresher < 4000 && onDisk[fresher] == fresh[fresher]) ++fresher;
            EXPECT_TRUE(onDisk.compare(fresher, std::string::npos, old, fresher, std::string::npos) == 0);
        }
    }
}

// The server sends 100 of 1000 announced bytes and then holds the connection open, so the download
// is certainly unfinished when it is cancelled.
TEST(KZURLDownload, StoppingDeletesOrKeepsThePartialFileWithARecord) {
    for (const bool deletes : {true, false}) {
        ScratchFolder folder("url-cancel");
        // Atomic because the handler waits on it while the test's thread goes on. Declared before
        // the server, it is also destroyed after it.
        std::atomic<bool> release{false};
        LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
            connection.ReadRequest();
            connection.Send(head(200, {"Content-Length: 1000", "ETag: \"e\""}) + std::string(100, 'a'));
            while (!release && !connection.Stopping()) std::this_thread::yield();
        });
        // Received data is the signal to cancel: by then the response has been handled, so the
        // file exists and the validator and total are known.
        struct BeganDelegate : RecordingURLDelegate {
            bool began = false;
            void downloadDidReceiveDataOfLength(KZURLDownload&, std::uint32_t) override { began = true; }
        };
        auto delegate = std::make_shared<BeganDelegate>();
        auto download = KZURLDownload::initWithRequest(NSURLRequest(NSURL::URLWithString(server.urlFor("/movie.mp4"))), delegate);
        download->setDestination(folder.file("movie.mp4"), false);
        download->setDeletesFileUponFailure(deletes);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return delegate->began; }));
        download->cancel();
        release = true;
        // Checked without turning the run loop again, so cancel() must have dealt with the file by
        // the time it returns.
        EXPECT_EQ(std::filesystem::exists(folder.file("movie.mp4")), !deletes);
        // The record is expected to be complete in both rounds, even when the partial file was
        // deleted. The validator is the ETag with its quotes, and the total is the Content-Length
        // of 1000, not the 100 bytes received.
        const Value record = NSKeyedUnarchiver::unarchiveObjectWithData(download->resumeData());
        EXPECT_EQ(record["downloadPath"].stringValue(), server.urlFor("/movie.mp4"));
        EXPECT_EQ(record["destinationPath"].stringValue(), folder.file("movie.mp4"));
        EXPECT_EQ(record["validator"].stringValue(), "\"e\"");
        EXPECT_EQ(record["bytesTotal"].integerValue(), 1000);

        // Moving a record to a new address replaces its "downloadPath"; an empty record stays
        // empty rather than becoming one with just a URL.
        const NSData moved = KZURLDownload::resumeDataFromResumeData(download->resumeData(), NSURL::URLWithString("http://127.0.0.1/new"));
        EXPECT_EQ(NSKeyedUnarchiver::unarchiveObjectWithData(moved)["downloadPath"].stringValue(), "http://127.0.0.1/new");
        EXPECT_TRUE(KZURLDownload::resumeDataFromResumeData({}, NSURL::URLWithString("http://127.0.0.1/new")).empty());
    }
}

// With neither a recorded destination nor a path there is nothing to continue, so the request must
// carry no Range and the file goes to the temporary folder.
TEST(KZURLDownload, ARecordWithoutDestinationStartsAFreshDownload) {
    LoopbackScriptedServer server([](LoopbackScriptedServer::Connection& connection, int) {
        connection.ReadRequest();
        connection.Send(head(200, {"Content-Length: 3", "Content-Type: video/mp4"}) + "abc");
    });
    auto delegate = std::make_shared<RecordingURLDelegate>();
    const NSData record = NSKeyedArchiver::archivedDataWithRootObject(Value(ValueDictionary{{"downloadPath", Value(server.urlFor("/fresh.mp4"))}}));
    auto download = KZURLDownload::initWithResumeData(record, delegate, "");
    ASSERT_TRUE(runMainRunLoopUntil([&] { return delegate->ended(); }));
    ASSERT_TRUE(delegate->finished);
    ASSERT_EQ(delegate->created.size(), 1u);
    // Just the folder is compared, because the file name can get a number if fresh.mp4 is already
    // there.
    EXPECT_EQ(std::filesystem::path(delegate->created[0]).parent_path().string() + "/", NSTemporaryDirectory());
    EXPECT_EQ(readFile(delegate->created[0]), "abc");
    EXPECT_EQ(server.Requests()[0].find("Range:"), std::string::npos);
    // This file lies outside any scratch folder, so the test removes it itself.
    std::filesystem::remove(delegate->created[0]);
}

}  // namespace

namespace {

// A peer that asks for Basic credentials (ann, secret) in the realm "den" before it sends the film.
class ChallengingFilmPeer {
public:
    // Keeps no state between connections: each request is judged by its own Authorization header,
    // and one without the exact expected value gets the 401 again. That is how a wrong password
    // leads to a second challenge.
    ChallengingFilmPeer()
        : server_([](LoopbackScriptedServer::Connection& connection, int) {
              const std::string request = connection.ReadRequest();
              if (request.find("Authorization: Basic YW5uOnNlY3JldA==") != std::string::npos) {
                  connection.Send(head(200, {"Content-Type: video/mp4", "Content-Length: 8"}) + "the film");
              } else {
                  connection.Send(head(401, {"WWW-Authenticate: Basic realm=\"den\"", "Content-Length: 11"}) + "who are you");
              }
          }) {}
    std::string urlFor(const std::string& path) const { return server_.urlFor(path); }

private:
    LoopbackScriptedServer server_;
};

// Hears the authentication questions and answers each challenge with the next password (none: cancel).
struct AuthenticatingURLDelegate : RecordingURLDelegate {
    // Accepting the space is what makes the challenge come to this delegate. The realm and method
    // are joined into one string for a simple comparison.
    bool downloadCanAuthenticateAgainstProtectionSpace(KZURLDownload&, const NSURLProtectionSpace& space) override {
        spaces.push_back(space.realm + " " + space.authenticationMethod);
        return true;
    }
    void downloadDidReceiveAuthenticationChallenge(KZURLDownload&, const NSURLAuthenticationChallengePtr& challenge) override {
        // Noted before answering, so a challenge that is then cancelled is counted too.
        failureCounts.push_back(challenge->previousFailureCount());
        if (passwords.empty()) return challenge->cancel();
        challenge->useCredential({"ann", passwords.front()});
        passwords.erase(passwords.begin());
    }
    // Refusing stored credentials keeps the rows independent: a password accepted in one row
    // cannot silently answer the next.
    bool downloadShouldUseCredentialStorage(KZURLDownload&) override {
        ++storageAsked;
        return false;
    }
    std::vector<std::string> passwords;
    std::vector<std::string> spaces;
    std::vector<long> failureCounts;
    int storageAsked = 0;
};

TEST(KZURLDownload, AChallengingServerIsAnsweredThroughTheDelegate) {
    ScratchFolder folder("url-challenge");
    ChallengingFilmPeer peer;
    const std::string basic = std::string("den ") + NSURLAuthenticationMethodHTTPBasic;
    // In the last row "guess" answers the first challenge, with failure count 0. The server
    // refuses it, the second challenge arrives with count 1, the list is empty and the delegate
    // cancels, which ends the download with the cancelled-authentication error.
    struct Case {
        const char* name;
        std::vector<std::string> passwords;
        std::vector<long> failureCounts;
        bool finished;
        long errorCode;
    } cases[] = {
        {"the right password", {"secret"}, {0}, true, 0},
        {"a wrong one first", {"guess", "secret"}, {0, 1}, true, 0},
        {"given up", {"guess"}, {0, 1}, false, NSURLErrorUserCancelledAuthentication},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto delegate = std::make_shared<AuthenticatingURLDelegate>();
        delegate->passwords = c.passwords;
        const std::string path = folder.file("film-" + std::to_string(++n) + ".mp4");
        auto download = KZURLDownload::initWithRequest(NSURLRequest(NSURL::URLWithString(peer.urlFor("/film.mp4"))), delegate);
        download->setDestination(path, false);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return delegate->ended(); }));
        EXPECT_EQ(delegate->finished, c.finished);
        EXPECT_EQ(delegate->failureCounts, c.failureCounts);
        // The number of challenges doubles as the expected number of questions: the protection
        // space and the credential storage are each asked about once per challenge.
        EXPECT_EQ(delegate->spaces, std::vector<std::string>(c.failureCounts.size(), basic));
        EXPECT_EQ(delegate->storageAsked, static_cast<int>(c.failureCounts.size()));
        // A missing failure reads as 0, the value used by the rows that finish.
        EXPECT_EQ(delegate->failure ? delegate->failure->code() : 0, c.errorCode);
        if (c.finished) {
            EXPECT_EQ(readFile(path), "the film");
        }
    }

    // A listener that does not take part gets the server's refusal, as before.
    auto plain = std::make_shared<RecordingURLDelegate>();
    // The default delegate declines the protection space, so the 401 counts as the final answer
    // and its status becomes the error code.
    auto download = KZURLDownload::initWithRequest(NSURLRequest(NSURL::URLWithString(peer.urlFor("/film.mp4"))), plain);
    download->setDestination(folder.file("plain.mp4"), false);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return plain->ended(); }));
    ASSERT_TRUE(plain->failure);
    EXPECT_EQ(plain->failure->code(), 401);
}

}  // namespace
