/*
 * Checks the name gathering on its own with nested values, then the whole launch sweep against
 * real files in the downloads, hub and cache folders. The second test sets up each reason for
 * keeping a file, beside orphans that have none, and runs the sweep once.
 */
#include "app/Device/KZOrphanedTransferFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZDevice.h"
#include "app/Categories/NSURL+KZ.h"
#include "platform/foundation/ns_keyed_archiver.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/transfers/transfer_test_world.h"

namespace {

// The content does not matter, only the name and the write time, which is the present. The parent
// folder must already exist, as a failed open goes unnoticed.
void writeFile(const std::string& path) { std::ofstream(path, std::ios::binary) << "partial"; }

TEST(OrphanedTransferFiles, FileNamesAreFoundInStringsURLsAndArchivedRecords) {
    // This archive is put inside another below, so the name is reached only if unarchived data is
    // searched again.
    const NSData inner = NSKeyedArchiver::archivedDataWithRootObject(
        Value(ValueDictionary{{"destinationURL", Value(NSURL::fileURLWithPath("/home/a/Documents/Downloads/two words.mp4"))}}));
    // Covers a plain path, an escaped URL as text, and a number, which should add no name.
    const Value stored(ValueDictionary{
        {"list", Value(ValueArray{Value("/home/a/Documents/Downloads/clip.mp4"), Value("file:///x/Downloads/esc%20aped.mov")})},
        {"record", Value(NSKeyedArchiver::archivedDataWithRootObject(Value(ValueDictionary{{"resume", Value(inner)}})))},
        {"count", Value(3)},
    });
    const auto names = KZFileNamesMentionedIn(stored);
    // Tests presence only, because the set also holds the escaped form "esc%20aped.mov".
    for (const char* name : {"clip.mp4", "two words.mp4", "esc aped.mov"}) EXPECT_TRUE(names.count(name)) << name;
}

TEST(OrphanedTransferFiles, TheLaunchRemovesOnlyFilesNothingNamesWrittenBeforeIt) {
    TransferTestWorld world("partial-download-cleanup");
    const std::string downloads = sandboxDocumentsDownloadsDirectoryURL().path();
    const std::string hub = sandboxDocumentsDownloadsHubDirectoryURL().path();
    // The folders are found once a process, under the home of whichever test asked first.
    const std::string caches = sandboxLibraryUserCachesDirectoryURL().path() + "/some-user";
    std::filesystem::create_directories(downloads);
    std::filesystem::create_directories(hub);
    std::filesystem::create_directories(caches);
    // Seven files: three orphans, one for each folder, and four that the library or a record will
    // name.
    for (const std::string& path : {downloads + "/orphan.mp4", hub + "/orphan.mov", downloads + "/finished.mp4",
                                    hub + "/finished on hub.mp4", downloads + "/resumable.mp4", caches + "/orphan-transcode.mp4",
                                    caches + "/transcode.mp4"})
        writeFile(path);
    // A finished download is a library item; a download under way is named by a stored record.
    world.storedItem("finished", KZLocalDeviceIdentifier,
                     {{KZMediaItemPropertyAssetURL, Value(NSURL::fileURLWithPath(downloads + "/finished.mp4"))}});
    // The spaces are escaped in the URL, so this file survives only if the name is compared
    // unescaped.
    world.storedItem("finished-hub", KZLocalDeviceIdentifier,
                     {{KZMediaItemPropertyAssetURL, Value(NSURL::fileURLWithPath(hub + "/finished on hub.mp4"))}});
    auto defaults = NSUserDefaults::standardUserDefaults();
    // One archived record names both a download's destination and an upload's transcoded copy. The
    // key is arbitrary, since the sweep reads every setting.
    defaults->setObject(Value(NSKeyedArchiver::archivedDataWithRootObject(Value(ValueDictionary{
                            {"destinationURL", Value(NSURL::fileURLWithPath(downloads + "/resumable.mp4"))},
                            {"fileToUpload", Value(NSURL::fileURLWithPath(caches + "/transcode.mp4"))}}))),
                        "someTransferRecord");
    // Nothing names this folder; it stays because only regular files are removed.
    std::filesystem::create_directories(downloads + "/folder");
    // Written as the sweep runs: a download of this launch, not a leftover.
    const auto later = std::filesystem::file_time_type::clock::now() + std::chrono::hours(1);
    writeFile(downloads + "/new.mp4");
    // Nothing names this file either, so its time alone must save it. The sweep takes its limit
    // when called, after this write, hence a time one hour ahead.
    std::filesystem::last_write_time(downloads + "/new.mp4", later);

    // The library has to answer here, or the sweep would remove nothing and the orphan checks
    // would fail.
    KZRemoveOrphanedTransferFiles();

    EXPECT_FALSE(std::filesystem::exists(downloads + "/orphan.mp4"));
    EXPECT_FALSE(std::filesystem::exists(hub + "/orphan.mov"));
    EXPECT_FALSE(std::filesystem::exists(caches + "/orphan-transcode.mp4"));
    // Kept, in order: two by the library, one by the record, one by its time, one as a folder, and
    // the transcoded copy by the record.
    for (const std::string& kept : {downloads + "/finished.mp4", hub + "/finished on hub.mp4", downloads + "/resumable.mp4",
                                    downloads + "/new.mp4", downloads + "/folder", caches + "/transcode.mp4"})
        EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
    // The defaults are shared by the process, so the record is taken out again for the tests that
    // follow.
    defaults->removeObjectForKey("someTransferRecord");
}

}  // namespace
