/*
 * Checks the calls for files below the home against a real folder tree with links planted in it.
 * One test tries to get out through links, climbing paths and a sibling folder, then inspects the
 * outside folder for damage. The other follows one file through creation, move, refused overwrite
 * and removal, so its steps depend on their order.
 */
#include "platform/foundation/home_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temporary_home.h"

namespace {

namespace fs = std::filesystem;

class HomeFilesTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(home.path() + "/Documents");
        fs::create_directories(outside);
        // Another program's link in the home: a folder pointed outside it.
        fs::create_directory_symlink(outside, home.path() + "/Documents/Linked");
        std::ofstream(outside + "/theirs") << "theirs";
        std::ofstream(home.path() + "/Documents/mine") << "mine";
        fs::create_symlink(outside + "/theirs", home.path() + "/Documents/link-to-theirs");
    }
    // The outside folder lies beside the home, not in it, so it has to be removed separately.
    void TearDown() override { fs::remove_all(outside); }

    TemporaryHome home{"home-files"};
    // Built from home, so it must stay declared after it. The name starts with the home's full
    // path, which a bare prefix comparison would take for a path inside.
    const std::string outside = home.path() + "-outside";
};

TEST_F(HomeFilesTest, NothingIsWrittenThroughALinkOrOutsideTheHome) {
    const std::string documents = home.path() + "/Documents";
    struct Case {
        const char* name;
        std::string path;
    } refused[] = {
        {"a file in a linked folder", documents + "/Linked/theirs"},
        {"a folder below a linked one", documents + "/Linked/deeper/new"},
        {"a path that climbs out", documents + "/../../escaped"},
        {"a path outside the home", outside + "/theirs"},
        {"a sibling that shares the home's prefix", home.path() + "-outside/new"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        // The flags would create or empty the file if the path got through, which the checks on
        // the outside folder at the end would show.
        EXPECT_LT(openFileBelowHome(c.path, O_WRONLY | O_CREAT | O_TRUNC), 0);
        // mine must survive each refusal, as the next case moves it again.
        EXPECT_FALSE(moveFileBelowHomeNoReplace(documents + "/mine", c.path));
        EXPECT_TRUE(fs::exists(documents + "/mine"));
        EXPECT_FALSE(removeFileBelowHome(c.path));
    }
    // A link to a file is neither opened nor replaced.
    EXPECT_LT(openFileBelowHome(documents + "/link-to-theirs", O_WRONLY | O_TRUNC), 0);
    // The link occupies the target name, so the move fails as it would for an ordinary file.
    EXPECT_FALSE(moveFileBelowHomeNoReplace(documents + "/mine", documents + "/link-to-theirs"));
    EXPECT_LT(openFolderBelowHome(documents + "/Linked", false), 0);
    EXPECT_LT(openFolderBelowHome(documents + "/Linked/made", true), 0);
    EXPECT_EQ(fs::directory_iterator(outside)->path().filename(), "theirs");
    // One entry left means that neither the moves nor the folder creation made anything through
    // the link.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    std::ifstream theirs(outside + "/theirs");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(theirs), {}), "theirs");
}

TEST_F(HomeFilesTest, FilesBelowTheHomeAreWrittenMovedAndRemoved) {
    const std::string documents = home.path() + "/Documents";
    const int fd = openFileBelowHome(documents + "/written", O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "abc", 3), 3);
    ::close(fd);
    // Into folders made on the way, private to the user; never over a file that is there.
    ASSERT_TRUE(moveFileBelowHomeNoReplace(documents + "/written", documents + "/Downloads/Hub/moved"));
    struct stat status {};
    ASSERT_EQ(::stat((documents + "/Downloads/Hub").c_str(), &status), 0);
    // Hub did not exist before the move, so its mode shows what the walk gives to folders it
    // makes.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_FALSE(moveFileBelowHomeNoReplace(documents + "/mine", documents + "/Downloads/Hub/moved"));
    EXPECT_EQ(errno, EEXIST);
    // Three bytes are the abc written above; mine would have made it four.
    EXPECT_EQ(fs::file_size(documents + "/Downloads/Hub/moved"), 3u);
    EXPECT_TRUE(removeFileBelowHome(documents + "/Downloads/Hub/moved"));
    EXPECT_FALSE(fs::exists(documents + "/Downloads/Hub/moved"));
    // The second removal finds nothing and must report that instead of succeeding.
    EXPECT_FALSE(removeFileBelowHome(documents + "/Downloads/Hub/moved"));
    EXPECT_EQ(errno, ENOENT);
    // A link in the home is removed itself, never what it points to.
    EXPECT_TRUE(removeFileBelowHome(documents + "/link-to-theirs"));
    EXPECT_TRUE(fs::exists(outside + "/theirs"));
}

}  // namespace
