#include "tests/support/process_temporary_paths.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A child forked from the test names a folder and a file, fills them and ends the way the case says; the
// parent's own folder, named before the fork, must outlast the child's exit handlers.
TEST(ProcessTemporaryPaths, AProcessRemovesWhatItNamedWhenItEndsAndLeavesItsParentsPaths) {
    const fs::path parentFolder = processTemporaryFolder("temporary_paths_parent");
    std::ofstream(parentFolder / "kept.txt") << "the parent's";
    const struct {
        const char* how;
        bool removeBeforeQuickExit;
    } cases[] = {{"exit()", false}, {"_Exit() after removing", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const fs::path folder = processTemporaryFolder("temporary_paths_child");
            std::ofstream(folder / "inside") << "x";
            std::ofstream(processTemporaryPath("temporary_paths_child", ".txt")) << "x";
            if (c.removeBeforeQuickExit) {
                removeProcessTemporaryPaths();
                std::_Exit(0);
            }
            std::exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const std::string childName = "temporary_paths_child_" + std::to_string(child);
        EXPECT_FALSE(fs::exists(fs::path(testing::TempDir()) / childName));
        EXPECT_FALSE(fs::exists(fs::path(testing::TempDir()) / (childName + ".txt")));
        EXPECT_TRUE(fs::exists(parentFolder / "kept.txt"));
    }
    EXPECT_EQ(parentFolder, processTemporaryPath("temporary_paths_parent"));
    EXPECT_EQ(parentFolder.filename().string(), "temporary_paths_parent_" + std::to_string(::getpid()));
}

}  // namespace
