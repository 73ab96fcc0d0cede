/*
 * Drives KZDownloadTransfer from queueing to its end against loopback HTTP servers, and checks the
 * final state, the library item and the requests the servers saw. A fixture plugs a downloadMaker
 * into a test device, the queued transfer gets its KZFileDownload from it, and the server decides
 * whether that download finishes, breaks off or is refused. The scripted fixture also sets a
 * resolver, which hands out the URL for another try, and the device's resolutions counter shows
 * how often it was asked. Notices reach the transfer through the main run loop, so the tests turn
 * it while they wait, or keep it still where the order of two notices matters.
 */
#include "app/Device/KZDownloadTransfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

#include "app/Categories/NSURL+KZ.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/Device/KZFacebookDevice.h"
#include "app/Device/KZResolvedURLInfo.h"
#include "app/DownloadManager/KZFileDownload.h"
#include "app/MediaPlayer/KZAVITestFixture.h"
#include "app/MediaPlayer/KZPlaybackPreparator.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/loopback_scripted_server.h"
#include "tests/support/transfers/transfer_test_world.h"

namespace {

// Answers one request for `body`, from the asked offset when it carries a Range, and closes the
// connection after `cut` bytes of the answer's body (the whole answer when cut is npos).
void serveBody(LoopbackScriptedServer::Connection& connection, const std::string& body, std::size_t cut = std::string::npos) {
    const std::string request = connection.ReadRequest();
    std::smatch range;
    // The Range header decides both the status and the first byte sent: "Range: bytes=70000-"
    // gives the offset 70000, a request without it starts at 0. The match refers into request, so
    // request must stay alive while range is read.
    const bool ranged = std::regex_search(request, range, std::regex("Range: bytes=(\\d+)-"));
    const std::size_t from = ranged ? std::stoul(range[1]) : 0;
    // For a body of 200000 bytes asked from 70000 the head says 206 and "bytes
    // 70000-199999/200000". The last position is inclusive, hence the size minus one.
    std::string head = ranged ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                                    std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) + "\r\n"
                              : std::string("HTTP/1.1 200 OK\r\n");
    // The length announces the whole rest of the body even when cut sends less. That mismatch is
    // what lets the client tell a lost connection from a short but complete file.
    head += "Content-Length: " + std::to_string(body.size() - from) + "\r\nConnection: close\r\n\r\n";
    // cut counts from the asked offset, not from the start of the body: offset 1000 with cut 1000
    // sends bytes 1000 to 1999. With npos, substr stops at the end of the body.
    connection.Send(head + body.substr(from, cut));
}

// A desktop-type source whose downloads read the named file of a loopback server.
class DownloadTransferTest : public testing::Test {
protected:
    DownloadTransferTest() {
        source = world.device("download-desktop", KZDeviceType_PC);
        // The maker reads served when the transfer asks for its download, not when the fixture is
        // built, so one maker does for whatever name queued() was given.
        source->downloadMaker = [this](const std::shared_ptr<KZMediaItem>&, const NSOutputStreamPtr&, const ValueDictionary&,
                                       KZDevice::DownloadHandler handler) {
            const NSURL remote = NSURL::URLWithString(server.urlFor(served));
            // The "download-" prefix keeps the target apart from the served file, which lies in
            // the same home folder. Without it the download would write over its own source.
            const NSURL local = NSURL::fileURLWithPath(world.homePath() + "/download-" + served);
            handler(KZFileDownload::initWithName(served, remote, local),
                    KZResolvedDownloadURLInfo::infoWithResolvedURL(remote, false, 2, 0, 0, 0), nullptr);
        };
    }
    std::shared_ptr<KZDownloadTransfer> queued(const std::string& name) {
        // Must be set before the transfer is queued, since the maker builds the remote and local
        // URLs from it.
        served = name;
        auto item = world.storedItem("remote-" + name, source->identifier());
        auto transfer = KZDownloadTransfer::initWithSourceItem(item, KZDeviceManager::deviceManager()->localDevice(), {});
        // A null transfer is handed back unqueued, so that the test's own ASSERT_TRUE reports it.
        if (transfer) transfer->queue();
        return transfer;
    }

    // The server serves the world's home folder, so world has to be declared first: members are
    // built in the order of their declaration.
    TransferTestWorld world{"download-transfer"};
    LoopbackFileServer server{world.homePath()};
    std::shared_ptr<TransferTestDevice> source;
    std::string served;
};

TEST(DownloadTransferNames, APeersTitleBecomesAPlainFileName) {
    // The separators go first and the leading dots after them: "../../etc/passwd" becomes
    // "....etcpasswd" and then "etcpasswd". The NUL case passes its length, 7, because a plain
    // literal would end at the NUL, and "\x01" stands apart from "control" because the c would be
    // read as another hex digit. The last title has 201 bytes; a cut at 200 would leave half of
    // the two-byte character, so 199 remain.
    const struct {
        std::string title;
        std::string name;
    } cases[] = {
        {"Holiday 2026", "Holiday 2026"},
        {"../../etc/passwd", "etcpasswd"},
        {"a/b\\c", "abc"},
        {std::string("nul\0and", 7) + "\x01" "control\x7f", "nulandcontrol"},
        {".hidden", "hidden"},
        {" . ..", ""},
        {"", ""},
        {std::string(199, 'x') + "\xC3\xA9", std::string(199, 'x')},  // a cut never splits a character
    };
    for (const auto& c : cases) EXPECT_EQ(KZDownloadTransfer::fileNameFromTitle(c.title), c.name) << c.title;
}

TEST(DownloadTransferNames, AFacebookVideoTakesTheOriginOfItsGroup) {
    // The first case lists the shared group before the liked one and still expects the liked
    // origin, so the rank of the groups decides and not their order in the item. A group outside
    // the three known ones gives 0, just as no group does.
    const struct {
        ValueArray groups;
        std::int64_t origin;
    } cases[] = {
        {{Value(KZFacebookMediaGroupSharedVideos), Value(KZFacebookMediaGroupLikedVideos)}, KZMediaLocalFileOriginFacebookLiked},
        {{Value(KZFacebookMediaGroupSharedVideos)}, KZMediaLocalFileOriginFacebookShared},
        {{Value(KZFacebookMediaGroupUploadedVideos)}, KZMediaLocalFileOriginFacebook},
        {{Value("KZGroupNameBookmarked")}, 0},
        {{}, 0},
    };
    for (const auto& c : cases) {
        auto item = KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyGroupNames, Value(c.groups)}});
        EXPECT_EQ(KZDownloadTransfer::localOriginForSourceMediaItem(*item, KZDeviceType_Facebook), c.origin);
    }
    // The same shared group on an item from a PC source yields the PC origin, which shows that the
    // device type is looked at before the groups.
    auto shared = KZMediaItem::mediaItemWithProperties(
        {{KZMediaItemPropertyGroupNames, Value(ValueArray{Value(KZFacebookMediaGroupSharedVideos)})}});
    EXPECT_EQ(KZDownloadTransfer::localOriginForSourceMediaItem(*shared, KZDeviceType_PC), KZMediaLocalFileOriginPC)
        << "the groups count only for Facebook";
}

TEST_F(DownloadTransferTest, AnErrorPageIsNoMediaFileAndTheTransferFails) {
    auto transfer = queued("missing.mp4");
    ASSERT_TRUE(transfer);
    // No file of this name was made in the served folder, so the server has only an error page to
    // give. The wait ends on any final state, and the next check tells which one it was.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return transfer->hasEnded(); }, std::chrono::seconds(20)));
    EXPECT_EQ(transfer->state(), KZDeviceMediaTransferStateFailed);
    EXPECT_FALSE(transfer->createdMediaItem()) << "no library item for a 404 page";
    // A failed transfer must also leave the manager's list, not just change its state.
    EXPECT_TRUE(world.manager->allTransfers().empty());
}

TEST_F(DownloadTransferTest, AFinishedDownloadBecomesALibraryItemWithTheFile) {
    // The bytes are read before the transfer starts, so the comparison at the end is with what was
    // served and not with a file the transfer could have touched.
    const std::string original = TransferTestWorld::contents(world.file("served.mp4", 300000));
    auto transfer = queued("served.mp4");
    ASSERT_TRUE(transfer);
    // Waits for the item as well as the end, since the state alone does not show that the library
    // item has been made.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return transfer->hasEnded() && transfer->createdMediaItem(); }, std::chrono::seconds(20)));
    EXPECT_EQ(transfer->state(), KZDeviceMediaTransferStateDone);
    auto made = transfer->createdMediaItem();
    EXPECT_EQ(TransferTestWorld::contents(made->assetURL().path()), original);
    EXPECT_DOUBLE_EQ(transfer->progressValue(), 1.0);
}

// A source whose downloads read from a scripted server, and whose URL resolution answers `resolvedURL`.
class ScriptedDownloadTransferTest : public testing::Test {
protected:
    void useSource(unsigned type, LoopbackScriptedServer& first, std::string resolvedURL) {
        source = world.device("scripted-source", type);
        // The server is captured by reference and must be alive whenever a download is made; the
        // tests declare it before they queue the transfer.
        source->downloadMaker = [this, &first](const std::shared_ptr<KZMediaItem>&, const NSOutputStreamPtr&, const ValueDictionary&,
                                               KZDevice::DownloadHandler handler) {
            const NSURL remote = NSURL::URLWithString(first.urlFor("/clip.mp4"));
            const NSURL local = NSURL::fileURLWithPath(world.homePath() + "/download-clip.mp4");
            handler(KZFileDownload::initWithName("clip.mp4", remote, local),
                    KZResolvedDownloadURLInfo::infoWithResolvedURL(remote, false, 2, 0, 0, 0), nullptr);
        };
        // Used only when the transfer asks for a URL again, never for the first download, which
        // gets its URL from the maker. The first server and the resolved one can therefore differ,
        // as in the expired link test.
        source->resolver = [resolvedURL](const std::shared_ptr<KZMediaItem>&, unsigned, KZDevice::ResolveDownloadHandler handler) {
            handler(KZResolvedDownloadURLInfo::infoWithResolvedURL(NSURL::URLWithString(resolvedURL), false, 2, 0, 0, 0), nullptr);
        };
    }
    std::shared_ptr<KZDownloadTransfer> queued(ValueDictionary properties = {}) {
        auto item = world.storedItem("remote-clip", source->identifier(), std::move(properties));
        auto transfer = KZDownloadTransfer::initWithSourceItem(item, KZDeviceManager::deviceManager()->localDevice(), {});
        if (transfer) transfer->queue();
        return transfer;
    }
    bool ends(const std::shared_ptr<KZDownloadTransfer>& transfer) {
        // A transfer that is done counts as ended only once its item exists, while a failed one
        // counts at once, because no item will follow and waiting for it would use up the 30
        // seconds.
        return runMainRunLoopUntil([&] { return transfer->hasEnded() && (transfer->state() != KZDeviceMediaTransferStateDone ||
                                                                         transfer->createdMediaItem()); },
                                   std::chrono::seconds(30));
    }

    TransferTestWorld world{"scripted-download-transfer"};
    // Built from a file in the world's home folder, so it must stay declared after world. Its
    // size, 200000, comes back in the resumed ranges and in the file names expected below.
    std::string body = TransferTestWorld::contents(world.file("clip-source.bin", 200000));
    std::shared_ptr<TransferTestDevice> source;
};

TEST_F(ScriptedDownloadTransferTest, AConnectionLostMidwayIsResumedWhereItStopped) {
    LoopbackScriptedServer server([this](LoopbackScriptedServer::Connection& connection, int index) {
        // The first connection gives 70000 of the announced 200000 bytes and closes; later ones
        // serve everything from the offset they are asked for.
        serveBody(connection, body, index == 0 ? 70000 : std::string::npos);
    });
    useSource(KZDeviceType_PC, server, server.urlFor("/clip.mp4"));
    auto transfer = queued();
    ASSERT_TRUE(transfer);
    ASSERT_TRUE(ends(transfer));
    ASSERT_EQ(transfer->state(), KZDeviceMediaTransferStateDone)
        << (transfer->error() ? transfer->error()->localizedDescription() : std::string("no error"));
    // One lost connection costs one resolution: the URL is asked for again before the download
    // goes on.
    EXPECT_EQ(source->resolutions, 1);
    const auto requests = server.Requests();
    // An assertion rather than an expectation, because the next check reads the second request and
    // would run past the end of a shorter list.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].find("Range: bytes=70000-"), std::string::npos) << requests[1];
    // Equal contents show that the 130000 bytes of the second answer were joined to the 70000 kept
    // from the first, with no gap or overlap.
    EXPECT_EQ(TransferTestWorld::contents(transfer->createdMediaItem()->assetURL().path()), body);
}

TEST_F(ScriptedDownloadTransferTest, AConnectionThatKeepsFailingEndsTheTransferAfterThreeTries) {
    // Each answer stops after 1000 bytes, so three tries bring at most 3000 of the 200000 bytes
    // and the download cannot finish by adding up its parts.
    LoopbackScriptedServer server([this](LoopbackScriptedServer::Connection& connection, int) { serveBody(connection, body, 1000); });
    useSource(KZDeviceType_PC, server, server.urlFor("/clip.mp4"));
    auto transfer = queued();
    ASSERT_TRUE(transfer);
    ASSERT_TRUE(ends(transfer));
    EXPECT_EQ(transfer->state(), KZDeviceMediaTransferStateFailed);
    // Three connections in all, the first one included, not three more after it. The first takes
    // its URL from the maker and the other two resolve it again, which makes the two resolutions
    // checked next.
    EXPECT_EQ(server.Connections(), 3);
    EXPECT_EQ(source->resolutions, 2);
    EXPECT_TRUE(transfer->error()) << "the last failure is kept";
    EXPECT_FALSE(transfer->createdMediaItem());
}

TEST_F(ScriptedDownloadTransferTest, AnExpiredCloudLinkIsResolvedAgainAndTheNewOneServes) {
    LoopbackScriptedServer expired([](LoopbackScriptedServer::Connection& connection, int) {
        // The request is taken in before the answer, since closing a socket with unread input can
        // reset the connection and lose the 401.
        connection.ReadRequest();
        connection.Send("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    LoopbackScriptedServer fresh([this](LoopbackScriptedServer::Connection& connection, int) { serveBody(connection, body); });
    // The device type is what makes a 401 count as an expired link here. The resolver points to
    // the second server, so the file can arrive only if the new URL is really used.
    useSource(KZDeviceType_Cloud, expired, fresh.urlFor("/clip.mp4"));
    auto transfer = queued();
    ASSERT_TRUE(transfer);
    ASSERT_TRUE(ends(transfer));
    EXPECT_EQ(transfer->state(), KZDeviceMediaTransferStateDone);
    EXPECT_EQ(source->resolutions, 1);
    // One connection is enough for the fresh link: the file comes whole in a single answer.
    EXPECT_EQ(fresh.Connections(), 1);
    EXPECT_EQ(TransferTestWorld::contents(transfer->createdMediaItem()->assetURL().path()), body);
}

TEST_F(ScriptedDownloadTransferTest, A401FromAnythingButTheCloudIsNoReasonToTryAgain) {
    LoopbackScriptedServer refused([](LoopbackScriptedServer::Connection& connection, int) {
        connection.ReadRequest();
        connection.Send("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    // The answer is the same 401 as for the cloud source and only the device type differs. With no
    // resolution counted, the transfer has failed on the first refusal.
    useSource(KZDeviceType_PC, refused, refused.urlFor("/clip.mp4"));
    auto transfer = queued();
    ASSERT_TRUE(transfer);
    ASSERT_TRUE(ends(transfer));
    EXPECT_EQ(transfer->state(), KZDeviceMediaTransferStateFailed);
    EXPECT_EQ(source->resolutions, 0);
}

TEST_F(ScriptedDownloadTransferTest, AFacebookVideoIsNamedForItsTitleInsideTheDownloadsFolder) {
    LoopbackScriptedServer server([this](LoopbackScriptedServer::Connection& connection, int) { serveBody(connection, body); });
    useSource(KZDeviceType_Facebook, server, server.urlFor("/clip.mp4"));
    // The title tries to climb out of the folder and carries a control character. It comes down to
    // "Beachday", and the file name adds the size of the body: "Beachday_200000.mp4".
    auto transfer = queued({{KZMediaItemPropertyTitle, Value("../../Beach/\x01" "day")}});
    ASSERT_TRUE(transfer);
    ASSERT_TRUE(ends(transfer));
    ASSERT_EQ(transfer->state(), KZDeviceMediaTransferStateDone);
    const std::filesystem::path made = transfer->createdMediaItem()->assetURL().path();
    // The parent folder is checked by itself, because a right file name in a wrong folder would
    // pass the next line.
    EXPECT_EQ(made.parent_path(), std::filesystem::path(world.homePath()));
    EXPECT_EQ(made.filename(), "Beachday_200000.mp4");
    EXPECT_EQ(TransferTestWorld::contents(made.string()), body);
}

TEST_F(ScriptedDownloadTransferTest, ARenameNeverReplacesAFileAlreadyThere) {
    LoopbackScriptedServer server([this](LoopbackScriptedServer::Connection& connection, int) { serveBody(connection, body); });
    useSource(KZDeviceType_Facebook, server, server.urlFor("/clip.mp4"));
    const std::string taken = world.homePath() + "/Beach_200000.mp4";
    // Takes the very name the transfer would choose, title plus body size. Its 10 bytes tell it
    // apart from the 200000 downloaded ones.
    world.file("Beach_200000.mp4", 10);
    auto transfer = queued({{KZMediaItemPropertyTitle, Value("Beach")}});
    ASSERT_TRUE(transfer);
    ASSERT_TRUE(ends(transfer));
    ASSERT_EQ(transfer->state(), KZDeviceMediaTransferStateDone);
    // With the wanted name taken, the item keeps the name the download was written under, and the
    // transfer still ends as done.
    EXPECT_EQ(std::filesystem::path(transfer->createdMediaItem()->assetURL().path()).filename(), "download-clip.mp4");
    EXPECT_EQ(std::filesystem::file_size(taken), 10u) << "the file already there is kept";
}

// Waits without turning the main run loop, so that the notices posted meanwhile stay queued in the order
// they were posted.
bool holdsWithinSeconds(const std::function<bool()>& condition, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The condition is tried before the clock, so one that already holds succeeds at once. It is
    // polled from this thread while other threads change what it reads.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// An AVI of MPEG-4 video and MP3 sound is prepared for playback while it arrives, and the preparation may
// end before the download does: the server holds the connection open after the last byte until the test
// lets it close. Either order of the two notices completes the transfer with its library item.
TEST(PreparedDownloadTransferTest, ThePreparationAndTheDownloadEndInEitherOrder) {
    const auto avi = kz_avi_test::readFile(kz_avi_test::aviPath());
    // An empty fixture would make an empty download and fail much later for no visible reason, so
    // the test stops here.
    ASSERT_FALSE(avi.empty());
    const struct {
        const char* order;
        bool preparationNoticeFirst;  // else both end before either notice is handled
    } cases[] = {
        {"the preparation's notice is handled before the download ends", true},
        {"both end before their notices are handled", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        TransferTestWorld world("prepared-download-transfer");
        // The lock, the condition and the flag are declared before the server whose handler refers
        // to them, so they are destroyed after it.
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
        LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
            connection.ReadRequest();
            // There is no Content-Length, so the body ends only when the connection closes. The
            // client has every byte long before it can know that the download is over, which gives
            // the preparation time to finish first.
            connection.Send("HTTP/1.1 200 OK\r\nContent-Type: video/x-msvideo\r\nConnection: close\r\n\r\n" +
                            std::string(avi.begin(), avi.end()));
            std::unique_lock lock(mutex);
            // The predicate covers a release that came before the wait and wakeups without cause;
            // the 30 seconds keep a failed case from holding the server for good.
            released.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
        });
        // Sets the flag under the lock and wakes the handler afterwards; the handler then returns
        // and lets the connection close.
        auto letTheDownloadEnd = [&] {
            {
                std::lock_guard lock(mutex);
                release = true;
            }
            released.notify_all();
        };
        // Files are prepared only inside the app's documents, where the devices put their downloads.
        const std::string folder = sandboxDocumentsDirectoryURL().path() + "/Downloads/Hub";
        std::filesystem::create_directories(folder);
        const NSURL local = NSURL::fileURLWithPath(folder + "/prepared-clip.avi");
        // Both cases use the same path, so what the first one left must go before the second
        // starts. Removing a file that is not there is no error.
        std::filesystem::remove(local.path());
        std::shared_ptr<KZFileDownload> download;
        auto source = world.device("prepared-source", KZDeviceType_PC);
        source->downloadMaker = [&](const std::shared_ptr<KZMediaItem>&, const NSOutputStreamPtr&, const ValueDictionary&,
                                    KZDevice::DownloadHandler handler) {
            const NSURL remote = NSURL::URLWithString(server.urlFor("/clip.avi"));
            // Kept outside the maker as well, so that the test can watch the download's own state
            // without waiting for its notices.
            download = KZFileDownload::initWithName("clip.avi", remote, local);
            handler(download,
                    KZResolvedDownloadURLInfo::infoWithResolvedURL(remote, false, KZContainerFileTypeAVI, KZVideoCodecMPEG4,
                                                                   KZAudioCodecMP3, 0),
                    nullptr);
        };
        // The transfer finds this preparator registered for the file; its waits between attempts return at once.
        auto preparator = KZPlaybackPreparator::playbackPreparatorWithSourceURL(sbsURL(local));
        preparator->setSleeper([](double) {});
        bool preparedNotice = false;
        // Only its address is used, as the identity of the observer; the value is never read.
        int token;
        NSNotificationCenter::defaultCenter().addObserver(&token, KZPlaybackPreparatorDidFinishNotification, Value(preparator),
                                                          [&](const NSNotification&) { preparedNotice = true; });

        auto item = world.storedItem("remote-clip", source->identifier());
        auto transfer = KZDownloadTransfer::initWithSourceItem(item, KZDeviceManager::deviceManager()->localDevice(), {});
        transfer->queue();
        bool ordered;
        if (c.preparationNoticeFirst) {
            // The notice can arrive only while the main loop turns. An ended transfer stops the
            // wait too, so an early failure does not cost the full 30 seconds.
            ordered = runMainRunLoopUntil([&] { return preparedNotice || transfer->hasEnded(); }, std::chrono::seconds(30));
            letTheDownloadEnd();
        } else {
            // The main loop has to turn until the preparator has been started. From then on it
            // stands still, so the notice of the finished preparation stays queued while its state
            // is polled.
            ordered = runMainRunLoopUntil([&] { return preparator->state() != KZPlaybackPreparatorStateNotStarted; },
                                          std::chrono::seconds(30)) &&
                      holdsWithinSeconds([&] { return preparator->state() == KZPlaybackPreparatorStateDone; }, 30);
            letTheDownloadEnd();
            // The connection is released even if the step before failed, so the server need not
            // wait out its limit. The download's end is again watched without the main loop, which
            // leaves both notices waiting together.
            ordered = ordered && holdsWithinSeconds([&] { return download && download->state() == KZDownloadStateFinished; }, 30);
        }
        EXPECT_TRUE(ordered);
        EXPECT_FALSE(preparator->error());
        // Only here does the main loop turn again in the second case and deliver both notices, the
        // preparation's first.
        EXPECT_TRUE(runMainRunLoopUntil([&] { return transfer->hasEnded() && transfer->createdMediaItem(); }, std::chrono::seconds(30)))
            << "state " << transfer->state();
        // The observer refers to locals of this pass of the loop, so it has to go before they do.
        NSNotificationCenter::defaultCenter().removeObserver(&token);
        EXPECT_EQ(transfer->state(), KZDeviceMediaTransferStateDone);
        // The state check above does not stop the test, so the item is tested for null before its
        // URL is read.
        if (transfer->createdMediaItem()) EXPECT_EQ(transfer->createdMediaItem()->assetURL(), sbsURL(local)) << "the library plays the prepared form";
    }
}

}  // namespace
