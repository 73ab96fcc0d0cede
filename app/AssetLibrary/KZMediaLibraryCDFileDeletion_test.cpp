/*
 * Runs handleDeletionOfURLs on real files and links and checks what is left on disk. The first
 * test passes a mixed list of URLs in one call, so each URL meets the state left by those before
 * it. The second goes through cases of a linked file and expects every link to it gone, with the
 * file itself kept or removed by where it lies.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/Categories/NSURL+KZ.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/temporary_home.h"

namespace fs = std::filesystem;

namespace {

// Creates missing parent folders first, since ofstream does not. The temporary stream closes at
// the end of the statement, so the data is on disk when the function returns.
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
    // Clears what an interrupted earlier run may have left; a missing folder is no error for
    // remove_all.
    fs::remove_all(outside);

    const fs::path inDocuments = documents / "song.mp3", inImages = images / "art.png", outsideFile = outside / "keep.txt";
    const fs::path folder = documents / "Album", link = documents / "link.mp3";
    // The path starts with the Documents folder as text but leads two levels above it, so it is
    // kept only if the path is resolved before it is compared.
    const fs::path escape = documents / ".." / ".." / processTemporaryPath("file-deletion-escape", ".txt").filename();
    for (const auto& path : {inDocuments, inImages, outsideFile, folder / "track.mp3"}) writeDeletionFile(path);
    writeDeletionFile(escape);
    fs::create_symlink(outsideFile, link);

    // The order matters: outsideFile comes before link, so its deletion already removes link.mp3,
    // and the later URL of the link finds nothing to resolve. The folder is passed over as it is
    // no regular file, the last URL for its scheme.
    KZMediaLibraryCDUtils::handleDeletionOfURLs({fileURL(inDocuments), fileURL(inImages), fileURL(outsideFile), fileURL(folder),
                                                 fileURL(link), fileURL(escape), NSURL::URLWithString("http://127.0.0.1/x")});
    EXPECT_FALSE(fs::exists(inDocuments));
    EXPECT_FALSE(fs::exists(inImages));
    EXPECT_TRUE(fs::exists(outsideFile));
    EXPECT_TRUE(fs::exists(folder / "track.mp3"));
    EXPECT_FALSE(fs::is_symlink(link)) << "the link to the deleted file goes with it";
    EXPECT_TRUE(fs::exists(escape));
    fs::remove_all(outside);
    fs::remove(escape);
}

// The importer reads a link in Documents as the file it leads to: deleting that item removes every link
// that leads there (or the next scan brings the item back), and the file itself only where it lies in
// Documents, where the importer reads it as an item of its own.
TEST(FileDeletion, ALinkedItemGoesWithItsLinksAndKeepsThePersonsFile) {
    TemporaryHome home("file-deletion-links");
    const fs::path documents = sandboxDocumentsDirectoryURL().path();
    const fs::path outside = processTemporaryPath("file-deletion-links-outside");
    fs::remove_all(outside);
    // The first case puts its target outside and links to it from Documents at once, so the folder
    // has to exist already.
    fs::create_directories(documents);
    struct Case {
        fs::path target;
        std::vector<std::string> links;
        bool targetKept;
    };
    // The first file lies outside the app folders. The second lies inside them, but in a subfolder
    // of Documents, so having links keeps it. The third lies directly in Documents and goes with
    // its link.
    const Case cases[] = {
        {outside / "film.mp4", {"film.mp4"}, true},
        {documents / "Films" / "film.mp4", {"film.mp4", "again.mp4"}, true},
        {documents / "own.mp4", {"own-link.mp4"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.string());
        writeDeletionFile(c.target);
        // The first two cases both use film.mp4 as a link name. create_symlink throws on an
        // existing name, so the second case also depends on the first having removed its link.
        for (const auto& name : c.links) fs::create_symlink(c.target, documents / name);
        const fs::path unrelated = documents / "other.mp4";
        writeDeletionFile(unrelated);
        fs::create_symlink(unrelated, documents / "other-link.mp4");

        KZMediaLibraryCDUtils::handleDeletionOfURLs({fileURL(fs::canonical(c.target))});
        // is_symlink looks at the link itself. exists would follow it and report false for a link
        // left behind after own.mp4 is gone.
        for (const auto& name : c.links) EXPECT_FALSE(fs::is_symlink(documents / name)) << name;
        EXPECT_EQ(fs::exists(c.target), c.targetKept);
        EXPECT_TRUE(fs::is_symlink(documents / "other-link.mp4")) << "a link to another file stays";
        EXPECT_TRUE(fs::exists(unrelated));
        // Each case makes this link anew, so it has to be gone before the next round.
        fs::remove(documents / "other-link.mp4");
        fs::remove(unrelated);
    }
    fs::remove_all(outside);
}

}  // namespace
