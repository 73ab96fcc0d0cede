/*
 * Runs the single-instance claim within one process: the suite takes a home once, and the tests
 * then claim it again as later starts would. Arguments travel from claimHome through the named
 * pipe to a detached reader thread, which posts each decoded line to the main queue, where the
 * handler records it. The home, its lock and the record are shared by the whole suite, so the
 * owner's claim has to come before any test.
 */
#include "platform/uikit/ui_application_instance.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/main_queue_pump.h"
#include "tests/support/process_temporary_paths.h"

namespace {

using Claim = UIApplicationInstance::Claim;

// A home where this process is the owner (it runs the program), and what later starts handed to it. A later
// start's lock is refused as another process's would be: each claim opens the lock file anew.
class UIApplicationInstanceTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        home() = processTemporaryFolder("instance-home").string();
        // Something that is not a pipe where the pipe goes is replaced.
        std::ofstream(home() + "/.mirovo.handover") << "left over";
        std::string message;
        ASSERT_EQ(UIApplicationInstance::claimHome(home(), {}, message), Claim::Owner) << message;
        // Owner is also returned when the pipe could not be made, with the reason in the message;
        // an empty message shows that both steps worked.
        EXPECT_EQ(message, "");
        UIApplicationInstance::receiveHandOvers([](const std::vector<std::string>& arguments) { received().push_back(arguments); });
    }
    static std::string& home() {
        static std::string path;
        return path;
    }
    static std::vector<std::vector<std::string>>& received() {
        static std::vector<std::vector<std::string>> handOvers;
        return handOvers;
    }
};

TEST_F(UIApplicationInstanceTest, TheOwnersFilesAreItsOwn) {
    for (const char* name : {"/.mirovo.lock", "/.mirovo.handover"}) {
        struct stat status {};
        ASSERT_EQ(::lstat((home() + name).c_str(), &status), 0) << name;
        EXPECT_EQ(status.st_mode & 0777, 0600u) << name;
    }
    struct stat pipe {};
    ::lstat((home() + "/.mirovo.handover").c_str(), &pipe);
    EXPECT_TRUE(S_ISFIFO(pipe.st_mode));
}

TEST_F(UIApplicationInstanceTest, LaterStartsHandTheirArgumentsOverInOrder) {
    // The record outlives each test, so it is emptied before counting.
    received().clear();
    // The empty start travels as a lone line break and arrives as an empty list. The last one
    // takes 32 + 1 + 3 + 1 + 1 = 38 bytes, and its space survives because zero bytes separate
    // arguments.
    const std::vector<std::vector<std::string>> starts{{"kzcloud://share/t0k3n"}, {}, {"fb123://authorize#access_token=a", "x y"}};
    for (const auto& arguments : starts) {
        std::string message;
        EXPECT_EQ(UIApplicationInstance::claimHome(home(), arguments, message), Claim::HandedOver);
        EXPECT_EQ(message.find("token"), std::string::npos) << "no URL in the message: " << message;
    }
    ASSERT_TRUE(DrainMainQueueUntil([] { return received().size() == 3; }));
    EXPECT_EQ(received(), starts);
}

TEST_F(UIApplicationInstanceTest, ArgumentsThatCannotBeHandedOverFailTheStart) {
    // Both are refused before the pipe is opened, so the reader gets nothing. The long one needs 8
    // + 4000 + 2 = 4010 bytes, over the limit of 4000.
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        const char* says;
    } cases[] = {
        {"a line break", {"kzweb://a\nb"}, "an argument with a line break cannot be handed to it"},
        {"too long", {"kzweb://" + std::string(UIApplicationInstance::kMaximumHandOverBytes, 'a')}, "too long"},
    };
    for (const auto& c : cases) {
        std::string message;
        EXPECT_EQ(UIApplicationInstance::claimHome(home(), c.arguments, message), Claim::Failed) << c.what;
        EXPECT_NE(message.find(c.says), std::string::npos) << c.what << ": " << message;
    }
}

// Opening creates a missing lock file but not a missing folder, so the claim ends before any
// locking.
TEST(UIApplicationInstance, AHomeThatCannotHoldTheLockFailsTheStart) {
    std::string message;
    EXPECT_EQ(UIApplicationInstance::claimHome("/nonexistent-home-of-mirovo", {}, message), Claim::Failed);
    EXPECT_NE(message.find("cannot open /nonexistent-home-of-mirovo/.mirovo.lock"), std::string::npos) << message;
}

}  // namespace
