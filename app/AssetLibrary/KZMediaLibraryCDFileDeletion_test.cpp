#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/Categories/NSURL+KZ.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/temporary_home.h"

namespace fs = std::filesystem;

namespace {

void writeDeletionFile(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "data";
}

NSURL fileURL(const fs::path& path) { return NSURL::fileURLWithPath(path.string()); }

TEST(FileDeletion, RemovesOnlyRegularFilesInsideTheAppFolders) {
    TemporaryHome home("file-deletion");
    const fs::path documents = sandboxDocumentsDirectoryURL().path();
    const fs::path images = sandboxLibraryCachesImagesDirectoryURL().path();
    const fs::path outside = processTemporaryPath("file-deletion-outside");
    fs::remove_all(outside);

    const fs::path inDocuments = documents / "song.mp3", inImages = images / "art.png", outsideFile = outside / "keep.txt";
    const fs::path folder = documents / "Album", link = documents / "link.mp3";
    const fs::path escape = documents / ".." / ".." / processTemporaryPath("file-deletion-escape", ".txt").filename();
    for (const auto& path : {inDocuments, inImages, outsideFile, folder / "track.mp3"}) writeDeletionFile(path);
    writeDeletionFile(escape);
    fs::create_symlink(outsideFile, link);

    KZMediaLibraryCDUtils::handleDeletionOfURLs({fileURL(inDocuments), fileURL(inImages), fileURL(outsideFile), fileURL(folder),
                                                 fileURL(link), fileURL(escape), NSURL::URLWithString("http://127.0.0.1/x")});
    EXPECT_FALSE(fs::exists(inDocuments));
    EXPECT_FALSE(fs::exists(inImages));
    EXPECT_TRUE(fs::exists(outsideFile));
    EXPECT_TRUE(fs::exists(folder / "track.mp3"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(escape));
    fs::remove_all(outside);
    fs::remove(escape);
}

}  // namespace
