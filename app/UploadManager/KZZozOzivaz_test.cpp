/*
 * Runs whole chunked uploads against a receiver on the loopback interface and judges them by what
 * that receiver holds at the end: bytes, checksum, image and request bodies. A test typically
 * makes a world, creates an upload from a file, a stream or a resume record, queues it and runs
 * the main run loop until it ends. Scripted answers and interceptors make the receiver hold, lose
 * or refuse chosen steps. Scenarios that need process-wide state or may end the process run in a
 * child process, where the exit code carries the result.
 */
#include "app/UploadManager/KZZozOzivaz.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <iterator>
#include <thread>

#include "app/UploadManager/KZZozOzivazTestWorld.h"
#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/AssetLibrary/KZAssetsLibraryImporter.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "platform/device/al_asset_file.h"
#include "platform/device/al_assets_library.h"
#include "platform/foundation/ns_keyed_archiver.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_image.h"
#include "tests/support/camera_roll_fixtures.h"
#include "tests/support/child_checks.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/loopback_query.h"
#include "tests/support/temporary_home.h"

namespace zozozivaz_upload_test {
namespace {

using Step = LoopbackChunkedUploadReceiver::Step;

// Lists requests, not stored ranges: a chunk sent twice appears twice, in order of arrival. Tests
// compare the whole list, so an unneeded resend fails them even when the final bytes are right.
std::vector<std::pair<std::uint64_t, std::size_t>> chunksOf(const LoopbackChunkedUploadReceiver& receiver) {
    std::vector<std::pair<std::uint64_t, std::size_t>> chunks;
    for (const auto& chunk : receiver.chunkRequests()) chunks.emplace_back(chunk.offset, chunk.length);
    return chunks;
}

TEST(KZZozOzivaz, AFileGoesOutInWiFiChunksAndCommitsWithAMatchingChecksum) {
    ChunkedUploadWorld world;
    // The length is no multiple of the chunk size on purpose: 2500002 is 2 * 1048576 + 402850, so
    // the upload must end with a short third chunk at offset 2097152.
    const std::string bytes = ChunkedUploadWorld::pattern(2500002);
    auto upload = world.fileUpload(world.writeFile("clip.mp4", bytes));
    auto records = std::make_shared<ResumeRecordCounter>();
    upload->setDelegate(records);
    // Made before the upload is queued, so that the early progress notifications are collected
    // too.
    ChunkedUploadNotifications notifications(upload);
    EXPECT_EQ(upload->chunkSizeBytes(), 1048576u);
    ASSERT_TRUE(upload->queue());
    // The state and the total are checked before the run loop turns again: for a file both are
    // already set when queue() returns.
    EXPECT_EQ(upload->state(), KZUploadStateUploading);
    EXPECT_EQ(upload->bytesTotal(), 2500002u);
    ASSERT_TRUE(ChunkedUploadWorld::waitForEnd(upload));
    ASSERT_EQ(upload->state(), KZUploadStateFinished) << ChunkedUploadWorld::describe(upload);

    const std::vector<std::pair<std::uint64_t, std::size_t>> expected{{0, 1048576}, {1048576, 1048576}, {2097152, 402850}};
    EXPECT_EQ(chunksOf(world.receiver), expected);
    auto held = world.receiver.uploads();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(held[0].committed);
    EXPECT_TRUE(held[0].checksumMatched);
    EXPECT_TRUE(held[0].bytes == bytes);
    // No artwork: a plain init, no image, and the thumbnail's share counts as done.
    EXPECT_FALSE(held[0].multiple);
    EXPECT_EQ(world.receiver.stepCount(Step::Image), 0u);
    const auto commit = nlohmann::json::parse(held[0].commitBody);
    EXPECT_EQ(commit["file_size"], 2500002);
    // The checksum is worked out here from the source bytes, independently of the upload's running
    // sum over its three chunks, so a chunk counted twice or left out would show.
    EXPECT_EQ(commit["hashsum"], LoopbackChunkedUploadReceiver::kzcs1(bytes));
    EXPECT_EQ(commit["hashsum_type"], "kzcs1");
    EXPECT_EQ(commit["mime_type"], "video/mp4");
    const auto init = nlohmann::json::parse(held[0].initBody);
    EXPECT_EQ(init["file_size"], 2500002);
    EXPECT_EQ(init["title"], "Clip");
    EXPECT_EQ(upload->bytesUploaded(), 2500002u);
    EXPECT_FLOAT_EQ(upload->progress(), 1.0f);
    const NSData answer = upload->responseData();
    EXPECT_EQ(nlohmann::json::parse(std::string(answer.begin(), answer.end()))["upload_id"], held[0].id);
    // The record is stored with the id, then again as each chunk's bytes join the checksum, so that a record
    // saved before a crash always covers what the receiver can hold.
    EXPECT_EQ(records->count, 1 + 3);
    // The state can read as finished before its notification has been delivered, so the run loop
    // gets time to bring it. The result needs no check, as the comparison below fails on an empty
    // list.
    runMainRunLoopUntil([&] { return !notifications.states.empty(); });
    EXPECT_EQ(notifications.states, std::vector<std::int32_t>{KZUploadStateFinished});
    EXPECT_EQ(notifications.totals, 0);
    // Progress may repeat a value but must not go back from one notification to the next.
    EXPECT_TRUE(std::is_sorted(notifications.progress.begin(), notifications.progress.end()));
    // Ended: the id is gone, and a record taken now cannot continue.
    EXPECT_TRUE(world.receiver.cancelNotices().empty());
}

TEST(KZZozOzivaz, AStreamWithArtworkSendsItsThumbnailAndCommitsOverTLS) {
    ChunkedUploadWorld world(true, StandInNetwork::Cellular);
    // On the cellular network chunks are 131072 bytes, so this length makes twenty full chunks and
    // one of 3 bytes, the 21 requests counted below.
    const std::string bytes = ChunkedUploadWorld::pattern(20 * 131072 + 3);
    const std::string artwork = world.writeFile("cover", "JPEGBYTES");
    auto stream = NSInputStream::inputStreamWithData(NSData(bytes.begin(), bytes.end()));
    // No file lies at the item's path, so the bytes can come only from the stream.
    auto upload = KZZozOzivaz::initWithMediaItemInputStream(
        world.item("/nowhere/clip.mov", {{KZMediaItemPropertyArtworkURL, NSURL::fileURLWithPath(artwork)}}), std::nullopt,
        stream, world.device->resolvedUploadURL(), world.device);
    EXPECT_EQ(upload->chunkSizeBytes(), 131072u);
    // A stream does not tell its length by itself, so it is given before queue(). Without it the
    // progress could not be measured against a total.
    upload->setExpectedStreamLength(static_cast<std::int64_t>(bytes.size()), "", "", stream);
    ASSERT_TRUE(upload->queue());
    ASSERT_TRUE(ChunkedUploadWorld::waitForEnd(upload));
    ASSERT_EQ(upload->state(), KZUploadStateFinished) << ChunkedUploadWorld::describe(upload);
    auto held = world.receiver.uploads();
    ASSERT_EQ(held.size(), 1u);
    // Artwork changes the init itself: it announces more than one part, where the upload without
    // artwork expects a plain init.
    EXPECT_TRUE(held[0].multiple);
    // The artwork's content is no real picture, so receiving it unchanged shows that a file is
    // passed on without being decoded. The name is "image.jpg" although the file is called
    // "cover".
    EXPECT_EQ(held[0].image, "JPEGBYTES");
    EXPECT_EQ(held[0].imageName, "image.jpg");
    EXPECT_TRUE(held[0].checksumMatched);
    EXPECT_TRUE(held[0].bytes == bytes);
    EXPECT_EQ(world.receiver.chunkRequests().size(), 21u);
    EXPECT_EQ(upload->bytesUploaded(), bytes.size());
}

// Artwork that is not a plain file goes out as JPEG data: a cached web image under its cached file's
// name; uncached or unknown artwork sends no image.
TEST(KZZozOzivaz, ArtworkOtherThanAFileIsSentAsJPEGOrNotAtAll) {
    ChunkedUploadWorld world;
    auto artworks = KZArtworkManager::managerWithEnvironment({});
    // The shared manager belongs to the whole process and has to be in place before the uploads
    // look for artwork. The end of the test sets it back to null, so that this mapping does not
    // reach later tests.
    KZArtworkManager::setSharedManager(artworks);
    // writeFile only makes an empty file to get a path; the 80 by 60 picture is then written over
    // it. It has to be a readable image, because the test decodes what arrives.
    const std::string cached = writeTestImage(world.writeFile("poster.jpg", ""), 80, 60);
    const std::string posterURL = "http://images.invalid/poster/7";
    // This entry alone makes the poster count as cached. The mapping goes from the web address to
    // the file's URL as text, and names under ".invalid" never resolve, so no case can succeed by
    // fetching its picture.
    artworks->updateImageURLToFilePathMappingWithKey(posterURL, NSURL::fileURLWithPath(cached).absoluteString());

    struct Case {
        std::string artwork;
        NSURL assetURL;
        bool image;
        std::string name;
    };
    // The item stays the same in all cases and only the artwork varies. The first picture lies in
    // a file called poster.jpg, yet the expected name is "image.jpg". The other two must still
    // upload their media: missing artwork leads to a plain init, not to a failure.
    const Case cases[] = {
        {posterURL, NSURL::fileURLWithPath("/nowhere/clip.mov"), true, "image.jpg"},
        {"http://images.invalid/never/cached", NSURL::fileURLWithPath("/nowhere/clip.mov"), false, ""},
        {"ftp://images.invalid/poster.jpg", NSURL::fileURLWithPath("/nowhere/clip.mov"), false, ""},
    };
    const std::string bytes = ChunkedUploadWorld::pattern(3 * 131072 + 5);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.artwork);
        auto stream = NSInputStream::inputStreamWithData(NSData(bytes.begin(), bytes.end()));
        auto upload = KZZozOzivaz::initWithMediaItemInputStream(
            world.item("/nowhere/clip.mov", {{KZMediaItemPropertyArtworkURL, NSURL::URLWithString(c.artwork)},
                                             {KZMediaItemPropertyAssetURL, c.assetURL}}),
            std::nullopt, stream, world.device->resolvedUploadURL(), world.device);
        upload->setExpectedStreamLength(static_cast<std::int64_t>(bytes.size()), "", "", stream);
        ASSERT_TRUE(upload->queue());
        ASSERT_TRUE(ChunkedUploadWorld::waitForEnd(upload));
        ASSERT_EQ(upload->state(), KZUploadStateFinished) << ChunkedUploadWorld::describe(upload);
        auto held = world.receiver.uploads();
        // One receiver serves all the cases and keeps earlier uploads, so after case i it holds i
        // + 1 and this case's upload is at index i.
        ASSERT_EQ(held.size(), i + 1);
        EXPECT_EQ(held[i].multiple, c.image);
        EXPECT_TRUE(held[i].bytes == bytes);
        // Without artwork there is no picture to examine, and the JPEG checks below would fail on
        // empty data.
        if (!c.image) {
            EXPECT_TRUE(held[i].image.empty());
            continue;
        }
        EXPECT_EQ(held[i].imageName, c.name);
        ASSERT_GT(held[i].image.size(), 2u);
        // FF D8 is the marker that opens every JPEG stream. Decoding the data as well shows that a
        // usable picture follows it and not just the marker.
        EXPECT_EQ(held[i].image.substr(0, 2), "\xFF\xD8") << "JPEG data";
        const NSData jpeg(held[i].image.begin(), held[i].image.end());
        auto decoded = UIImage::imageWithData(jpeg);
        ASSERT_TRUE(decoded);
        EXPECT_GT(decoded->pixelWidth(), 0);
    }
    KZArtworkManager::setSharedManager(nullptr);
}

// A camera-roll movie goes out with the camera roll's own thumbnail of it, and a document-folder file
// with the picture the artwork readers find in it, both as JPEG "image.jpg". In a process of its own:
// the shared camera-roll importer, and the shared library it opens, live as long as the process does.
[[noreturn]] void uploadCameraRollAndDocumentItems() {
    ChildChecks checks;
    TemporaryHome home("camera-roll-upload");
    const std::string roll = home.path() + "/roll";
    // Points the camera roll at the temporary folder. This comes before the shared library and
    // importer are first asked for, because they then stay for the life of the process.
    NSUserDefaults::standardUserDefaults()->setObject(Value(roll), ALAssetsLibraryFolderDefaultsKey);
    copyMediaFixtureTo(MediaFixture::MOV, roll + "/IMG_0001.MOV");
    // The asset URL is derived from the file's path relative to the roll, so that path has to
    // match the name the fixture was copied to.
    const NSURL asset = ALAssetURLForIdentifier(ALAssetIdentifierForRelativePath("IMG_0001.MOV"), "MOV");
    // As at the app's launch: the shared library and the camera roll are made on the main thread, and the
    // camera roll's access check lets its thumbnails go.
    DispatchQueue::markMainThread();
    UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
    checks.check(KZMediaLibrary::sharedMediaLibrary() != nullptr, "no shared library");
    KZAssetsLibraryImporter::sharedImporter()->requestLibrarySync();
    const std::string document = copyMediaFixtureTo(MediaFixture::M4VWithCover, home.path() + "/Documents/clip.m4v");
    KZArtworkManager::setSharedManager(KZArtworkManager::managerWithEnvironment({}));
    {
        // The world lives in a block of its own, so the receiver and the uploads' device are gone
        // before the shared manager is reset and the folder is removed.
        ChunkedUploadWorld world;
        const std::string bytes = ChunkedUploadWorld::pattern(131072 + 3);
        // The camera roll's movie, then a document-folder file whose picture the artwork readers give.
        const NSURL artworks[] = {asset, NSURL::URLWithString("sbx://" + document)};
        // Both rounds use the same stream bytes and the same asset URL. Only the artwork URL
        // changes, from the camera roll's scheme to "sbx".
        for (std::size_t i = 0; i < std::size(artworks); ++i) {
            const std::string which = artworks[i].scheme() + ": ";
            auto stream = NSInputStream::inputStreamWithData(NSData(bytes.begin(), bytes.end()));
            auto upload = KZZozOzivaz::initWithMediaItemInputStream(
                world.item("/nowhere/clip.mov", {{KZMediaItemPropertyArtworkURL, artworks[i]}, {KZMediaItemPropertyAssetURL, asset}}),
                std::nullopt, stream, world.device->resolvedUploadURL(), world.device);
            upload->setExpectedStreamLength(static_cast<std::int64_t>(bytes.size()), "", "", stream);
            checks.check(upload->queue(), which + "not queued");
            checks.check(ChunkedUploadWorld::waitForEnd(upload), which + "the upload never ended");
            checks.check(upload->state() == KZUploadStateFinished, which + ChunkedUploadWorld::describe(upload));
            const auto held = world.receiver.uploads();
            // The checks record a failure and carry on, so the loop has to stop itself here;
            // otherwise held[i] would be read past the end.
            if (held.size() != i + 1) {
                checks.check(false, which + std::to_string(held.size()) + " uploads held");
                break;
            }
            checks.check(held[i].multiple && held[i].bytes == bytes, which + "not the bytes with an image");
            checks.check(held[i].imageName == "image.jpg", which + "image named " + held[i].imageName);
            const NSData jpeg(held[i].image.begin(), held[i].image.end());
            auto decoded = UIImage::imageWithData(jpeg);
            // rfind with position 0 asks whether the data starts with the JPEG marker, and returns
            // no match instead of throwing on short data. The decoded image is tested for null
            // before its width is read.
            checks.check(held[i].image.rfind("\xFF\xD8", 0) == 0 && decoded && decoded->pixelWidth() > 0,
                         which + "the image is no JPEG picture");
        }
    }
    KZArtworkManager::setSharedManager(nullptr);
    // The folder is removed by hand because the process ends in checks.exit(), without unwinding
    // this function's locals. The error code keeps a failed removal from throwing and hiding the
    // result.
    std::error_code ignored;
    std::filesystem::remove_all(home.path(), ignored);
    checks.exit();
}

TEST(KZZozOzivaz, CameraRollAndDocumentItemsSendThePicturesOfTheirOwnFiles) {
    // In this style the child starts the test program afresh and runs only this test, instead of
    // continuing from a fork. That matters here, as a fork would copy just one thread of a process
    // that may have several.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(uploadCameraRollAndDocumentItems(), testing::ExitedWithCode(0), "");
}

// An item of the library goes out from its values, read where it was made, and whether it is still in
// the library is asked on the library's queue: the upload's own queue never reads the stored object. An
// item deleted before its upload starts fails it. In a process of its own, so that a read off the
// library's queue, which ends the process, fails only this test.
[[noreturn]] void uploadStoredItems() {
    ChildChecks checks;
    TemporaryHome home("stored-item-upload");
    // Marked before the library is made, since the work that follows relies on knowing which
    // thread is the main one.
    DispatchQueue::markMainThread();
    auto library = KZMediaLibrary::init();
    checks.check(library != nullptr, "no library");
    if (!library) checks.exit();
    {
        ChunkedUploadWorld world;
        const std::string bytes = ChunkedUploadWorld::pattern(131072 + 3);
        const std::string path = world.writeFile("stored.mp4", bytes);
        const std::string artwork = world.writeFile("cover", "JPEGBYTES");
        // The order matters: the kept item goes first and leaves one upload at the receiver, and
        // the deleted round then expects that number not to have grown.
        for (const bool deleted : {false, true}) {
            const std::string which = deleted ? "deleted: " : "kept: ";
            KZMediaItemPtr item;
            // The stored item is handed over in a callback, so the loop below runs until it
            // arrives. Title, media URL and artwork all come from this one stored object.
            library->insertItemWithProperties({{KZMediaItemPropertyTitle, Value("Stored clip")},
                                               {KZMediaItemPropertyMediaType, Value(0x200)},
                                               {KZMediaItemPropertyAssetURL, Value(NSURL::fileURLWithPath(path))},
                                               {KZMediaItemPropertyArtworkURL, Value(NSURL::fileURLWithPath(artwork))}},
                                              [&item](const KZMediaItemPtr& made, const NSErrorPtr&) { item = made; });
            checks.check(runMainRunLoopUntil([&] { return item != nullptr; }), which + "no stored item");
            if (!item) break;
            // The deletion has to be complete before the upload is made. The item pointer is still
            // held, so the upload starts with an object that exists in memory but is no longer in
            // the library.
            if (deleted) {
                bool gone = false;
                library->deleteItem(item, [&gone](const NSErrorPtr&) { gone = true; });
                checks.check(runMainRunLoopUntil([&] { return gone; }), which + "never deleted");
            }
            auto upload = KZZozOzivaz::initWithMediaItemFileURL(item, std::string("video/mp4"), NSURL::fileURLWithPath(path),
                                                                world.device->resolvedUploadURL(), world.device);
            // queue() succeeds for the deleted item too. Whether the item is still valid is found
            // out only afterwards, so the failure shows in the state and not in this result.
            checks.check(upload->queue(), which + "not queued");
            checks.check(ChunkedUploadWorld::waitForEnd(upload), which + "the upload never ended");
            const auto held = world.receiver.uploads();
            if (deleted) {
                checks.check(upload->state() == KZUploadStateFailed, which + "not failed");
                checks.check(ChunkedUploadWorld::describe(upload).find("no more valid") != std::string::npos,
                             which + ChunkedUploadWorld::describe(upload));
                // The one upload held is the kept round's: the deleted item must fail before an
                // init is sent.
                checks.check(held.size() == 1, which + "the receiver was asked for another upload");
                continue;
            }
            checks.check(upload->state() == KZUploadStateFinished, which + ChunkedUploadWorld::describe(upload));
            // The size is tested first in each of these checks, so held[0] is not touched when the
            // receiver holds nothing.
            checks.check(held.size() == 1 && held[0].committed && held[0].bytes == bytes, which + "not the bytes, committed");
            checks.check(held.size() == 1 && held[0].image == "JPEGBYTES", which + "not the item's artwork");
            checks.check(held.size() == 1 && nlohmann::json::parse(held[0].initBody)["title"] == "Stored clip",
                         which + "not the item's title");
        }
    }
    checks.exit();
}

TEST(KZZozOzivaz, AnItemOfTheLibraryIsReadOnlyOnTheLibrarysQueue) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(uploadStoredItems(), testing::ExitedWithCode(0), "");
}

TEST(KZZozOzivaz, PausedDuringAChunkItSendsTheSameChunkAgainAndTheChecksumStillMatches) {
    ChunkedUploadWorld world;
    const std::string bytes = ChunkedUploadWorld::pattern(3 * 1048576 + 10);
    // Leaves the second chunk request without an answer, so that pause() is sure to meet a chunk
    // that is under way. Scripted answers are used up in order, one for each chunk request.
    LoopbackMediaAPIAnswer held;
    held.hold = true;
    held.closeUnanswered = true;
    world.receiver.script(Step::Chunk, LoopbackMediaAPIAnswer::json(200, "{}"));  // the first chunk's answer
    world.receiver.script(Step::Chunk, held);
    auto upload = world.fileUpload(world.writeFile("clip.mp4", bytes));
    ASSERT_TRUE(upload->queue());
    // The first answer was scripted: the receiver never kept those bytes and asks for them again.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return world.receiver.stepCount(Step::Chunk) >= 2; }));
    upload->pause();
    EXPECT_EQ(upload->state(), KZUploadStatePaused);
    // A paused upload still counts as active, unlike the cancelled one in a later test.
    EXPECT_TRUE(upload->isActive());
    // Taken while paused: chunks[before - 1] is then the last request before the pause and
    // chunks[before] the first after resume(). Both must have the same offset.
    const std::size_t before = world.receiver.stepCount(Step::Chunk);
    upload->resume();
    ASSERT_TRUE(ChunkedUploadWorld::waitForEnd(upload));
    ASSERT_EQ(upload->state(), KZUploadStateFinished) << ChunkedUploadWorld::describe(upload);
    auto chunks = world.receiver.chunkRequests();
    ASSERT_GT(chunks.size(), before);
    EXPECT_EQ(chunks[before].offset, chunks[before - 1].offset);
    auto uploads = world.receiver.uploads();
    // The interrupted chunk was sent more than once, but its bytes may enter the checksum only
    // once; a second count would make the commit's sum differ from the receiver's.
    EXPECT_TRUE(uploads[0].checksumMatched);
    EXPECT_TRUE(uploads[0].bytes == bytes);
}

TEST(KZZozOzivaz, PausedBeforeItsIdTheUploadAsksForAnIdAgain) {
    ChunkedUploadWorld world;
    LoopbackMediaAPIAnswer held;
    held.hold = true;
    held.closeUnanswered = true;
    world.receiver.script(Step::Init, held);
    auto upload = world.fileUpload(world.writeFile("clip.mp4", ChunkedUploadWorld::pattern(5000)));
    ASSERT_TRUE(upload->queue());
    // Waits until the init has reached the receiver, so the pause falls between asking for an id
    // and getting one.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return world.receiver.stepCount(Step::Init) == 1; }));
    upload->pause();
    upload->resume();
    ASSERT_TRUE(ChunkedUploadWorld::waitForEnd(upload));
    EXPECT_EQ(upload->state(), KZUploadStateFinished) << ChunkedUploadWorld::describe(upload);
    // Two inits are expected: the held one and the one sent after resume(). Without an id there is
    // nothing to continue, so the step has to be repeated from its start.
    EXPECT_EQ(world.receiver.stepCount(Step::Init), 2u);
    EXPECT_TRUE(world.receiver.uploads()[0].checksumMatched);
}

TEST(KZZozOzivaz, OffsetCorrectionsMoveToTheReceiversOffset) {
    struct Case {
        const char* name;
        bool stream;
        std::uint64_t failingChunkOffset;  // the chunk whose answer carries the receiver's offset
        std::size_t receiverKeeps;         // bytes the receiver says it holds then
        bool finishes;
    } cases[] = {
        {"300,000 bytes into the chunk", false, 0, 300000, true},
        {"2 MiB behind on a file", false, 3 * 1048576, 1048576, true},
        {"2 MiB behind on a stream", true, 3 * 1048576, 1048576, false},
        {"the whole chunk already held on a stream", true, 1048576, 2 * 1048576, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkedUploadWorld world;
        const std::string bytes = ChunkedUploadWorld::pattern(4 * 1048576 + 77);
        bool corrected = false;
        world.receiver.setInterceptor([&](Step step, const LoopbackMediaAPIRequest& request,
                                          LoopbackChunkedUploadReceiver::Upload* held) -> std::optional<LoopbackMediaAPIAnswer> {
            // The correction happens once. Without the flag, a chunk sent again at the same offset
            // would be refused again. Until an upload exists, requests pass through.
            if (step != Step::Chunk || corrected || !held) return std::nullopt;
            if (request.target.find("offset=" + std::to_string(c.failingChunkOffset)) == std::string::npos) return std::nullopt;
            corrected = true;
            // Bytes, count and running sum are set together to describe the same prefix. If one
            // were left as it was, the receiver would expect another offset than it reported, or
            // find a wrong checksum at the commit.
            held->bytes = bytes.substr(0, c.receiverKeeps);
            held->received = c.receiverKeeps;
            held->runningSum = LoopbackChunkedUploadReceiver::kzcs1Part(held->bytes.data(), held->bytes.size(), 0);
            return LoopbackMediaAPIAnswer::json(400, "{\"offset\":" + std::to_string(c.receiverKeeps) + "}");
        });
        const std::string path = world.writeFile("clip.mp4", bytes);
        auto upload = c.stream ? KZZozOzivaz::initWithMediaItemInputStream(world.item(path), std::nullopt,
                                                                           NSInputStream::inputStreamWithFileAtPath(path),
                                                                           world.device->resolvedUploadURL(), world.device)
                               : world.fileUpload(path);
        ASSERT_TRUE(upload->queue());
        ASSERT_TRUE(ChunkedUploadWorld::waitForEnd(upload));
        if (c.finishes) {
            ASSERT_EQ(upload->state(), KZUploadStateFinished) << ChunkedUploadWorld::describe(upload);
            auto held = world.receiver.uploads();
            EXPECT_TRUE(held[0].checksumMatched);
            EXPECT_TRUE(held[0].bytes == bytes);
            auto chunks = world.receiver.chunkRequests();
            auto next = std::find_if(chunks.begin(), chunks.end(), [&](const auto& chunk) { return chunk.offset == c.receiverKeeps; });
            ASSERT_NE(next, chunks.end());
            // After the correction to 300000 the rest of the first chunk goes out, 1048576 -
            // 300000 = 748576 bytes, and not a new full chunk.
            if (c.receiverKeeps == 300000) {
                EXPECT_EQ(next->length, 1048576u - 300000u);
            }
            EXPECT_TRUE(world.receiver.cancelNotices().empty());
        } else {
            ASSERT_EQ(upload->state(), KZUploadStateFailed);
            EXPECT_EQ(upload->error()->localizedDescription(), "Invalid offset");
            // The code is 0, and so is the status in the notice, although the receiver answered
            // 400: the upload itself judged the offset impossible to serve.
            EXPECT_EQ(upload->error()->code(), 0);
            ASSERT_TRUE(runMainRunLoopUntil([&] { return world.receiver.cancelNotices().size() == 1; }));
            const auto notice = nlohmann::json::parse(world.receiver.cancelNotices()[0].body);
            EXPECT_EQ(notice, nlohmann::json::parse(R"({"reason":["unhandled_error_response"],"reason_api":"chunk","reason_http_status_code":0})"));
        }
    }
}

// A receiver whose refusals are plain text, as the phone's hub answers a chunk at an offset it does
// not expect. It took the first chunk but the answer was lost, so the chunk goes again and is refused:
// the upload asks the receiver's status and goes on from what it holds, whatever reads the file. A
// receiver that no longer knows the upload answers no status, and the refusals decide as before.
TEST(KZZozOzivaz, AChunkRefusedWithoutAnOffsetGoesOnFromTheReceiversStatus) {
    struct Case {
        const char* name;
        bool stream;
        bool forgotten;  // the receiver refuses every chunk and the status too
    } cases[] = {
        {"a file", false, false},
        {"a stream", true, false},
        {"a receiver that forgot the upload", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkedUploadWorld world;
        const std::string bytes = ChunkedUploadWorld::pattern(2 * 1048576 + 77);
        // The body is the same for each refusal and is no JSON, so the upload has no offset field
        // to read. The numbers in the text are not meant to be picked out.
        auto plainRefusal = [] {
            LoopbackMediaAPIAnswer refusal;
            refusal.status = 400;
            refusal.headers.emplace_back("Content-Type", "text/plain");
            refusal.body = "Expected chunk offset 1048576, received chunk offset 0, for upload: up-1";
            return refusal;
        };
        world.receiver.setInterceptor([&](Step step, const LoopbackMediaAPIRequest& request,
                                          LoopbackChunkedUploadReceiver::Upload* held) -> std::optional<LoopbackMediaAPIAnswer> {
            // The order of these tests matters. The init passes, as no upload exists yet; a
            // forgetful receiver then refuses chunks and status alike; for the others only a chunk
            // at an offset other than the stored count is refused.
            if (!held) return std::nullopt;
            if (c.forgotten && (step == Step::Chunk || step == Step::UploadStatus)) return plainRefusal();
            if (step != Step::Chunk) return std::nullopt;
            const auto offset = loopbackQueryNumber(loopbackQueryOf(request.target), "offset", 0);
            if (static_cast<std::uint64_t>(offset) == held->received) return std::nullopt;
            return plainRefusal();
        });
        // The receiver stores the first chunk but its answer does not arrive, so the two sides
        // disagree: the upload is still at 0 while the receiver is at 1048576.
        world.receiver.loseNextAnswer(Step::Chunk);
        const std::string path = world.writeFile("clip.mp4", bytes);
        auto upload = c.stream ? KZZozOzivaz::initWithMediaItemInputStream(world.item(path), std::nullopt,
                                                                           NSInputStream::inputStreamWithFileAtPath(path),
                                                                           world.device->resolvedUploadURL(), world.device)
                               : world.fileUpload(path);
        ASSERT_TRUE(upload->queue());
        ASSERT_TRUE(ChunkedUploadWorld::waitForEnd(upload));
        if (c.forgotten) {
            ASSERT_EQ(upload->state(), KZUploadStateFailed);
            EXPECT_EQ(upload->error()->localizedDescription(), "Received same HTTP error twice - failing");
            EXPECT_EQ(upload->error()->code(), 400);
            // Equal counts of chunk and status requests show that the status was asked for as
            // often as a chunk was refused, and that the attempts come to an end.
            EXPECT_EQ(world.receiver.stepCount(Step::Chunk), 3u);
            EXPECT_EQ(world.receiver.stepCount(Step::UploadStatus), 3u);
            continue;
        }
        ASSERT_EQ(upload->state(), KZUploadStateFinished) << ChunkedUploadWorld::describe(upload);
        // The chunk at 0 goes twice, first with its answer lost and then refused. The status then
        // gives 1048576, and the upload goes on there until the last 77 bytes at 2097152.
        EXPECT_EQ(chunksOf(world.receiver),
                  (std::vector<std::pair<std::uint64_t, std::size_t>>{{0, 1048576}, {0, 1048576}, {1048576, 1048576}, {2097152, 77}}));
        EXPECT_EQ(world.receiver.stepCount(Step::UploadStatus), 1u);
        auto held = world.receiver.uploads();
        EXPECT_TRUE(held[0].bytes == bytes);
        EXPECT_TRUE(held[0].checksumMatched);
        EXPECT_TRUE(world.receiver.cancelNotices().empty());
    }
}

TEST(KZZozOzivaz, AStreamOfUnknownLengthNeverShowsMoreThanTheThumbnailsShare) {
    ChunkedUploadWorld world;
    const std::string bytes = ChunkedUploadWorld::pattern(2 * 1048576 + 5);
    // No expected length is set on this upload, which is the whole point: there is no total to
    // measure the chunks against.
    auto upload = KZZozOzivaz::initWithMediaItemInputStream(world.item("/x/clip.mp4"), std::nullopt,
                                                            NSInputStream::inputStreamWithData(NSData(bytes.begin(), bytes.end())),
                                                            world.device->resolvedUploadURL(), world.device);
    ChunkedUploadNotifications notifications(upload);
    ASSERT_TRUE(upload->queue());
    ASSERT_TRUE(ChunkedUploadWorld::waitForEnd(upload));
    ASSERT_EQ(upload->state(), KZUploadStateFinished) << ChunkedUploadWorld::describe(upload);
    // This holds even for the finished upload, so a caller must tell the end of such an upload by
    // its state and not by a progress of 1.
    EXPECT_LE(upload->progress(), 0.05f);
    runMainRunLoopUntil([&] { return !notifications.states.empty(); });
    for (float progress : notifications.progress) EXPECT_LE(progress, 0.05f);
    EXPECT_TRUE(world.receiver.uploads()[0].checksumMatched);
}

TEST(KZZozOzivaz, ARecordContinuesAtTheReceiversOffsetWithTheChecksumCarriedOn) {
    ChunkedUploadWorld world(false, StandInNetwork::Cellular);
    const std::string bytes = ChunkedUploadWorld::pattern(10 * 131072 + 1001);
    const std::string path = world.writeFile("clip.mp4", bytes);
    // The first upload stops while its fifth chunk waits for an answer: the first chunk asked for once
    // four are stored (a chunk sent again after a slow answer on a busy machine is not the fifth).
    LoopbackMediaAPIAnswer held;
    held.hold = true;
    held.closeUnanswered = true;
    std::atomic<bool> holding{false};
    world.receiver.setInterceptor([&](Step step, const LoopbackMediaAPIRequest&, LoopbackChunkedUploadReceiver::Upload* upload)
                                      -> std::optional<LoopbackMediaAPIAnswer> {
        // The exchange comes last, so the flag is set only by a chunk request that arrives when
        // four chunks are stored. It is atomic and returns the old value, so just one request is
        // held and the main thread can watch the flag.
        if (step != Step::Chunk || !upload || upload->received != 4u * 131072u || holding.exchange(true)) return std::nullopt;
        return held;
    });
    auto first = world.fileUpload(path);
    auto records = std::make_shared<ResumeRecordCounter>();
    first->setDelegate(records);
    ASSERT_TRUE(first->queue());
    ASSERT_TRUE(runMainRunLoopUntil([&] { return holding.load(); }));
    first->pause();
    // The record is ahead of the receiver: its checksum covers five chunks, 655360 bytes, while
    // only four, 524288 bytes, are stored. The continuation therefore has to start inside the
    // range the record covers.
    const Value record = first->resumeData();
    EXPECT_EQ(records->count, 1 + 5) << "with the id, and as each of the five chunks sent joined the checksum";
    first.reset();  // released before it ended: it posts nothing and sends no notice
    // Removed before the second upload, so that nothing steps in when the fifth chunk is sent
    // again.
    world.receiver.setInterceptor(nullptr);

    // Empty until the callback has run, which tells "not answered yet" from an answered offset of
    // 0.
    std::optional<std::uint64_t> offset;
    NSErrorPtr error;
    KZZozOzivaz::resumeOffsetForUploadResumeData(record, [&](std::uint64_t at, NSErrorPtr e) {
        offset = at;
        error = e;
    });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return offset.has_value(); }));
    EXPECT_FALSE(error);
    EXPECT_EQ(*offset, 4u * 131072u);

    // Wi-Fi now: the continuation's chunks are of another size than those the record covers.
    world.setNetwork(StandInNetwork::WiFi);
    // The stream begins at the receiver's offset and not at the start of the file, and the same
    // offset is passed along with it. The two must agree, or wrong bytes would land at the right
    // place.
    auto rest = NSInputStream::inputStreamWithData(NSData(bytes.begin() + static_cast<std::ptrdiff_t>(*offset), bytes.end()));
    auto second = KZZozOzivaz::initWithMediaItemResumeData(world.item(path), std::string("video/mp4"), record, rest, *offset,
                                                           world.device);
    EXPECT_EQ(second->chunkSizeBytes(), 1048576u);
    ASSERT_TRUE(second->queue());
    ASSERT_TRUE(ChunkedUploadWorld::waitForEnd(second));
    ASSERT_EQ(second->state(), KZUploadStateFinished) << ChunkedUploadWorld::describe(second);
    // Still a single init: the continuation uses the id in the record, so the remaining bytes join
    // the upload that was begun.
    EXPECT_EQ(world.receiver.stepCount(Step::Init), 1u);
    auto held_uploads = world.receiver.uploads();
    ASSERT_EQ(held_uploads.size(), 1u);
    EXPECT_TRUE(held_uploads[0].bytes == bytes);
    EXPECT_TRUE(held_uploads[0].checksumMatched);
    EXPECT_TRUE(world.receiver.cancelNotices().empty());
}

TEST(KZZozOzivaz, SourcesThatCannotBeSentFailAtOnce) {
    ChunkedUploadWorld world;
    {
        // A record whose checksum stops short of the start offset.
        const Value record(NSKeyedArchiver::archivedDataWithRootObject(Value(ValueDictionary{
            {"uploadID", "up-9"}, {"uploadURL", world.device->resolvedUploadURL()}, {"checksumOffset", 1000}})));
        auto upload = KZZozOzivaz::initWithMediaItemResumeData(world.item("/x/a.mp4"), std::nullopt, record,
                                                               NSInputStream::inputStreamWithData(NSData(10, 'a')), 2000,
                                                               world.device);
        EXPECT_FALSE(upload->queue());
        EXPECT_EQ(upload->state(), KZUploadStateFailed);
        EXPECT_EQ(upload->error()->localizedDescription(), "Resume offset beyond checksum.");
        EXPECT_EQ(upload->error()->code(), 0);
    }
    {
        auto upload = world.fileUpload(world.writeFile("empty.mp4", ""));
        // An empty file can be opened, so queue() accepts it and the failure comes later, when
        // there is nothing to read. The missing file below already fails within queue().
        ASSERT_TRUE(upload->queue());
        ASSERT_TRUE(ChunkedUploadWorld::waitForEnd(upload));
        EXPECT_EQ(upload->state(), KZUploadStateFailed);
        EXPECT_EQ(upload->error()->localizedDescription(), "Source has no data.");
    }
    {
        auto upload = world.fileUpload("/no/such/file.mp4");
        EXPECT_FALSE(upload->queue());
        EXPECT_EQ(upload->state(), KZUploadStateFailed);
        EXPECT_EQ(upload->error()->localizedDescription(), "Unable to open stream from input file.");
    }
    // Counts requests of any kind over all three cases: each must fail before the receiver hears
    // of it, which is also why no cancel notice is due.
    EXPECT_EQ(world.receiver.peer().requestCount(), 0u);
    EXPECT_TRUE(world.receiver.cancelNotices().empty());
}

TEST(KZZozOzivaz, CancelSendsItsNoticeOnlyOnceThereIsAnId) {
    ChunkedUploadWorld world;
    {
        auto upload = world.fileUpload(world.writeFile("a.mp4", ChunkedUploadWorld::pattern(100)));
        // Cancelled without being queued, so there is no id a notice could name.
        upload->cancel();
        EXPECT_EQ(upload->state(), KZUploadStateCancelled);
        EXPECT_FALSE(upload->isActive());
    }
    LoopbackMediaAPIAnswer held;
    held.hold = true;
    held.closeUnanswered = true;
    // Holding the first chunk keeps the upload running at a point where its init has been answered
    // and its id is known.
    world.receiver.script(Step::Chunk, held);
    auto upload = world.fileUpload(world.writeFile("b.mp4", ChunkedUploadWorld::pattern(100)));
    ASSERT_TRUE(upload->queue());
    ASSERT_TRUE(runMainRunLoopUntil([&] { return world.receiver.stepCount(Step::Chunk) == 1; }));
    upload->cancel();
    EXPECT_EQ(upload->state(), KZUploadStateCancelled);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return world.receiver.cancelNotices().size() == 1; }));
    const auto notice = world.receiver.cancelNotices()[0];
    // Ties the single notice to the second upload, so it cannot have come from the one cancelled
    // before it had an id.
    EXPECT_EQ(notice.uploadID, world.receiver.uploads()[0].id);
    EXPECT_EQ(nlohmann::json::parse(notice.body),
              nlohmann::json::parse(R"({"reason":["user_cancelled"],"reason_api":"init","reason_http_status_code":0})"));
    EXPECT_EQ(notice.headers.at("content-type"), "application/json");
    EXPECT_EQ(notice.headers.at("content-length"), std::to_string(notice.body.size()));
}

// The last owner lets go of the upload on another thread while a step's answer comes back: at its id,
// at each chunk and at its commit. The step's callbacks on the notification queue find it gone or keep it
// for what they do; none uses it after it went.
TEST(KZZozOzivaz, ReleasedOnAnotherThreadWhileAStepAnswersItEndsQuietly) {
    ChunkedUploadWorld world(false, StandInNetwork::Cellular);
    const std::string path = world.writeFile("clip.mp4", ChunkedUploadWorld::pattern(4 * 131072 + 77));
    constexpr int kSteps = 6;  // the id, five chunks; past them the commit
    // Twenty-one rounds, so each of the seven moments is tried three times, as the outcome depends
    // on how the threads happen to meet.
    for (int round = 0; round < 3 * (kSteps + 1); ++round) {
        const int step = round % (kSteps + 1);
        std::atomic<bool> due{false};
        world.receiver.setInterceptor([&](Step seen, const LoopbackMediaAPIRequest&, LoopbackChunkedUploadReceiver::Upload* held)
                                          -> std::optional<LoopbackMediaAPIAnswer> {
            if (step == 0 && seen == Step::Init) due = true;
            if (step == kSteps && seen == Step::Commit) due = true;
            // Steps 1 to 5 stand for the chunks at 0, 131072 and so on up to 524288, where the
            // last 77 bytes go. For step 0 the subtraction wraps to a huge number, and for step 6
            // the product is 655360, more than the file's 524365 bytes, so neither matches a
            // chunk.
            if (seen == Step::Chunk && held && held->received == std::uint64_t(step - 1) * 131072u) due = true;
            // The answers are left as they are. The interceptor only marks the moment, just before
            // the answer goes back, so that the release runs against it.
            return std::nullopt;
        });
        auto upload = world.fileUpload(path);
        // Lets the test see when the upload is destroyed without being an owner itself.
        const std::weak_ptr<KZZozOzivaz> weak = upload;
        ASSERT_TRUE(upload->queue());
        std::atomic<bool> released{false};
        // Yields instead of sleeping, to let go as close to the answer as possible. It also stops
        // waiting if the upload has ended. Until the join only this thread may touch the upload
        // pointer, because one shared pointer object must not be used by two threads at once.
        std::thread releaser([&] {
            while (!due && !upload->isFinished()) std::this_thread::yield();
            upload.reset();
            released = true;
        });
        const bool releasedInTime = runMainRunLoopUntil([&] { return released.load(); });
        // If time ran out, setting the flag frees the waiting thread so that join() returns. The
        // assertion comes after the join, as leaving the test with a thread still joinable would
        // end the whole process.
        if (!releasedInTime) due = true;
        releaser.join();
        ASSERT_TRUE(releasedInTime) << "round " << round;
        // A callback may still own the upload for a short while after the release, so the run loop
        // keeps turning until the last owner is gone.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return weak.expired(); })) << "round " << round;
        // The interceptor refers to this round's step and flag, so it has to go before they do.
        world.receiver.setInterceptor(nullptr);
    }
}

}  // namespace
}  // namespace zozozivaz_upload_test
