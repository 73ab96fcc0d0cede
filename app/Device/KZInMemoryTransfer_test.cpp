/*
 * Runs whole copies on the main run loop between loopback peers: a local server plays the source,
 * and a chunked upload receiver records what reaches the destination. The fixture's two devices
 * build the real download and upload objects, so the memory queue, its marks and the hand-over of
 * the length work as in the program. The cases cover a file too big for memory, a source without a
 * length, and a restart in mid-copy.
 */
#include "app/Device/KZInMemoryTransfer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/DownloadManager/KZStreamDownload.h"
#include "app/UploadManager/KZZozOzivaz.h"
#include "tests/support/loopback_chunked_upload_receiver.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/loopback_scripted_server.h"
#include "tests/support/transfers/transfer_test_world.h"

namespace {

// A copy from a desktop-type source, read by a stream download, to a cloud-type destination that
// takes it as a chunked upload, through the phone's memory only.
class InMemoryTransferTest : public testing::Test {
protected:
    InMemoryTransferTest() {
        destination = world.device("memory-cloud", KZDeviceType_Cloud);
        destination->uploadURL = NSURL::URLWithString(receiver.uploadURL());
        // The maker is stored in the device itself, so a shared pointer captured in it would keep
        // the device alive forever.
        std::weak_ptr<TransferTestDevice> weakDestination = destination;
        destination->uploadMaker = [weakDestination](const std::shared_ptr<KZMediaItem>& item, const NSInputStreamPtr& stream,
                                                     const ValueDictionary& properties) -> NSObjectPtr {
            auto device = weakDestination.lock();
            return KZZozOzivaz::uploadWithDeviceProperties(item, stream, properties, device->resolvedUploadURL(), device);
        };
        source = world.device("memory-desktop", KZDeviceType_PC);
    }
    void serveFrom(std::string url) {
        // As the devices do: the stream download starts at the offset the copy asks for.
        source->downloadMaker = [url](const std::shared_ptr<KZMediaItem>&, const NSOutputStreamPtr& stream,
                                      const ValueDictionary& properties, KZDevice::DownloadHandler handler) {
            const auto offset = properties.find(KZDeviceDownloadPropertyStartOffset);
            const auto start = offset == properties.end() ? 0 : static_cast<std::uint64_t>(offset->second.integerValue());
            // The handler is called before the maker returns, which exercises the case of an
            // answer that comes inside the copy's start.
            handler(KZStreamDownload::initWithName("clip.mp4", NSURL::URLWithString(url), stream, start), nullptr, nullptr);
        };
    }
    // May return null, so each test asserts the pointer before waiting on it.
    std::shared_ptr<KZInMemoryTransfer> queued() {
        auto item = world.storedItem("memory-clip", source->identifier());
        auto transfer = KZInMemoryTransfer::initWithSourceItem(item, destination, {});
        if (transfer) transfer->queue();
        return transfer;
    }
    // Looks at the first upload only, and gives an empty text when none was opened.
    std::string received() const {
        auto uploads = receiver.uploads();
        return uploads.empty() ? std::string() : uploads[0].bytes;
    }

    // Declared first and therefore destroyed last, after the receiver and the devices that were
    // made from it.
    TransferTestWorld world{"in-memory-transfer"};
    LoopbackChunkedUploadReceiver receiver;
    std::shared_ptr<TransferTestDevice> destination;
    std::shared_ptr<TransferTestDevice> source;
};

TEST_F(InMemoryTransferTest, AFileLargerThanTheMemoryMarksArrivesWhole) {
    // Over twice the high-water mark: the download must pause and go on while the upload drains.
    const std::string body = TransferTestWorld::contents(world.file("big.mp4", 4 * 1048576 + 4321));
    LoopbackFileServer server(world.homePath());
    serveFrom(server.urlFor("big.mp4"));
    auto transfer = queued();
    ASSERT_TRUE(transfer);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return transfer->hasEnded(); }, std::chrono::seconds(60)));
    ASSERT_EQ(transfer->state(), KZDeviceMediaTransferStateDone)
        << (transfer->error() ? transfer->error()->localizedDescription() : std::string("no error"));
    // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes and not megabytes of
    // contents.
    EXPECT_TRUE(received() == body) << "received " << received().size() << " of " << body.size() << " bytes";
    EXPECT_DOUBLE_EQ(transfer->progressValue(), 1.0);
}

// The two sizes reach the failure by different paths. 100000 bytes stay below the high mark of
// 1536000, so the download finishes and its state change finds no total; 3145728 bytes cross the
// mark, and the queue's call finds none.
TEST_F(InMemoryTransferTest, ASourceThatAnnouncesNoLengthFailsInsteadOfWaitingForever) {
    // Small enough to end before memory fills, and large enough to fill it first.
    for (const std::size_t size : {std::size_t{100000}, std::size_t{3 * 1048576}}) {
        SCOPED_TRACE(size);
        const std::string body(size, 'v');
        LoopbackScriptedServer server([&body](LoopbackScriptedServer::Connection& connection, int) {
            connection.ReadRequest();
            // A chunked answer carries no Content-Length, so the download has no total to
            // announce.
            std::string answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
            for (std::size_t at = 0; at < body.size(); at += 65536) {
                const std::string piece = body.substr(at, 65536);
                char size[16];
                // Each chunk is preceded by its size in hexadecimal: 100000 bytes go out as 10000
                // (65536) and 86a0 (34464), and a chunk of size 0 ends the body.
                std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
                answer += size + piece + "\r\n";
            }
            connection.Send(answer + "0\r\n\r\n");
        });
        serveFrom(server.urlFor("/clip.mp4"));
        auto transfer = queued();
        ASSERT_TRUE(transfer);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return transfer->hasEnded(); }, std::chrono::seconds(60)));
        EXPECT_EQ(transfer->state(), KZDeviceMediaTransferStateFailed);
        ASSERT_TRUE(transfer->error());
        EXPECT_EQ(transfer->error()->localizedDescription(), "The source did not announce the length of the file.");
        // The upload is never queued without a length, so nothing may have reached the receiver.
        EXPECT_TRUE(received().empty());
    }
}

TEST_F(InMemoryTransferTest, ACopyInterruptedByARestartGoesOnFromTheReceiversOffset) {
    const std::string body = TransferTestWorld::contents(world.file("restart.mp4", 3 * 1048576 + 12345));
    LoopbackFileServer server(world.homePath());
    serveFrom(server.urlFor("restart.mp4"));
    auto transfer = queued();
    ASSERT_TRUE(transfer);
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        const auto uploads = receiver.uploads();
        // Interrupts once about a third of the 3158073 bytes has arrived; the check for an ended
        // copy stops the wait early if it fails.
        return transfer->hasEnded() || (!uploads.empty() && uploads[0].received >= 1048576);
    }, std::chrono::seconds(60)));
    // A copy that had already ended would leave nothing to restore, and the rest would prove
    // nothing.
    ASSERT_FALSE(transfer->hasEnded());
    world.manager->pauseAndSerializeAllTransfers();
    // Drops the test's own reference, so that the old copy is not kept alive beside the restored
    // one.
    transfer.reset();

    // The next launch rebuilds the copy from its saved record; it asks the receiver what it holds and
    // both the download and the upload go on from there, into the same upload.
    world.restart();
    world.manager->handleTransferDeserializeWithGUINotification();
    const auto restored = world.manager->allTransfers();
    ASSERT_EQ(restored.size(), 1u);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return restored[0]->hasEnded(); }, std::chrono::seconds(60)));
    ASSERT_EQ(restored[0]->state(), KZDeviceMediaTransferStateDone)
        << (restored[0]->error() ? restored[0]->error()->localizedDescription() : std::string("no error"));
    const auto uploads = receiver.uploads();
    // A second entry would mean that the copy had begun a new upload instead of continuing the
    // first.
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_TRUE(uploads[0].committed && uploads[0].checksumMatched);
    // Equal bytes also show that the two halves agreed on the offset: a gap or an overlap at the
    // seam would change the contents.
    EXPECT_TRUE(uploads[0].bytes == body) << "received " << uploads[0].bytes.size() << " of " << body.size() << " bytes";
}

}  // namespace
