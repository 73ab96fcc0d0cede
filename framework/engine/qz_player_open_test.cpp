// Opening URLs and sources: the kind of source by URL, a track's alternate URLs, an
// unparseable URL reported without its password, and the reopening of an entry from its
// source's URLs (failures leave nothing behind; a network source is never sent to a local
// file; a redirect of a begun player begins again).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/player_road_test_fixture.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/factory_conveniences.h"
#include "tests/support/engine/recording_log_writer.h"

namespace {

using engine_test::PlayerRoadTest;

// Fixture for opening sources through the player that the base class builds. The tests start an
// open, a reopen or a redirect, then pump until the player or the sinks show the result, since a
// bad URL or refused redirect can still return QZR_OK and surface later in sinks->errors.
class OpenTest : public PlayerRoadTest {
protected:
    // A failed ASSERT here leaves only this helper, not the calling test, so the test's next lines
    // still run against a player that may not be initialized.
    void OpenInitialized(const char* pszURL)
    {
        ASSERT_EQ(player->OpenURL(pszURL), QZR_OK);
        ASSERT_TRUE(PumpUntil([this] { return player->IsInitialized(); }));
    }
    // Matches whole entries, so the caller must give the exact text, source number included, as in
    // "file0.Stop".
    bool LogHas(const std::string& entry) const
    {
        for (const std::string& e : player->log) {
            if (e == entry)
                return true;
        }
        return false;
    }
};

TEST_F(OpenTest, TheKindOfSourceFollowsTheURL)
{
    // The second member is a prefix of the expected Setup entry. The first row spells it out to
    // show that port 554 is filled in for an rtsp URL without one; the others stop before the
    // source number and only tell net from file.
    const std::pair<const char*, const char*> cases[] = {
        {"rtsp://media.example/clip", "net0.Setup media.example:554/clip"},         {"qjm://media.example/clip", "net"},
        {"vortane-sdp://media.example/clip", "net"}, {"http://media.example/clip.qzm", "file"},
        {"file:///media/clip.qzm", "file"},
    };
    for (const auto& c : cases) {
        // Without this, a Setup entry left by the previous URL could satisfy the check for this
        // one.
        player->log.clear();
        ASSERT_EQ(player->OpenURL(c.first), QZR_OK) << c.first;
        std::string setup;
        for (const std::string& entry : player->log) {
            if (entry.find(".Setup ") != std::string::npos)
                setup = entry;
        }
        // If no Setup was logged, setup is still empty and the comparison gives nonzero, so a URL
        // that creates no source fails here too.
        EXPECT_EQ(setup.compare(0, std::string(c.second).size(), c.second), 0) << c.first << " " << setup;
    }
}

TEST_F(OpenTest, ATracksAlternateURLsAreTheOnesPresent)
{
    ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
    IQZGroupManager* groups = nullptr;
    ASSERT_EQ(player->QueryInterface(IID_IQZGroupManager, reinterpret_cast<void**>(&groups)), QZR_OK);
    IQZGroup* group = nullptr;
    ASSERT_EQ(groups->GetGroup(0, group), QZR_OK);
    IQZValues* track = nullptr;
    CreateValuesCCF(track, platform);
    SetCStringPropertyCCF(track, "url", "file:///media/other.qzm", platform, false);
    // The count claims two alternates but only AltURL1 is set, so the entry has to pass over the
    // absent one instead of offering an empty URL.
    track->SetPropertyULONG32("NumAltURLs", 2);
    SetCStringPropertyCCF(track, "AltURL1", "http://mirror.example/other.qzm", platform, false);
    ASSERT_EQ(group->AddTrack(track), QZR_OK);
    track->Release();
    group->Release();
    groups->Release();

    // The opened clip is track 0 of group 0, so the track just added is found at index 1.
    SourceInfo* entry = player->GetSourceInfo(0, 1);
    ASSERT_NE(entry, nullptr);
    IQZBuffer* alternate = nullptr;
    // Starts at a value other than the expected 0, which proves that GetAltURL writes it.
    uint32_t type = 7;
    ASSERT_EQ(entry->GetAltURL(alternate, type), QZR_OK);
    EXPECT_EQ(BufferTextView(alternate), "http://mirror.example/other.qzm");
    EXPECT_EQ(type, 0u);
    alternate->Release();
    // Fetching an alternate uses it up: after the one real URL nothing is left, despite the count
    // of 2.
    EXPECT_FALSE(entry->HasAltURL());
}

TEST_F(OpenTest, FileAndNetworkSourcesFindTheirRegistryNamesByTheirOwnRules)
{
    IQZRegistry* registry = platform->Registry();
    const uint32_t ulNextGroup = registry->GetId("PlaybackEngine0x1.Player0.NextGroup");
    ASSERT_NE(ulNextGroup, 0u);
    struct Case {
        const char* what;
        bool bOpeningNextGroup;
        uint32_t ulNextGroupId;
        const char* fileKey;
        const char* netKey;
    };
    // The rows differ only where the next group has no registry name: there a file source gets id
    // 0, while a network source falls back to the current group's name, Player0.Source3.
    const Case cases[] = {
        {"the current group", false, ulNextGroup, "PlaybackEngine0x1.Player0.Source3",
         "PlaybackEngine0x1.Player0.Source3"},
        {"the next group", true, ulNextGroup, "PlaybackEngine0x1.Player0.NextGroup.Source3",
         "PlaybackEngine0x1.Player0.NextGroup.Source3"},
        {"a next group without a name", true, 0xFFFFFF, nullptr, "PlaybackEngine0x1.Player0.Source3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->OpenNextGroupForTest(c.bOpeningNextGroup, c.ulNextGroupId);
        const uint32_t ulFile = player->SourceRegistryId(3, false);
        const uint32_t ulNet = player->SourceRegistryId(3, true);
        EXPECT_EQ(ulFile, c.fileKey ? registry->GetId(c.fileKey) : 0u);
        // Checked apart from the equality below, which would also hold if both ids were 0.
        EXPECT_NE(ulNet, 0u);
        EXPECT_EQ(ulNet, registry->GetId(c.netKey));
    }
    player->OpenNextGroupForTest(false, ulNextGroup);
}

TEST_F(OpenTest, AnUnparseableURLIsReportedWithoutItsPassword)
{
    {
        engine_test::ScopedLogCapture capture;
        EXPECT_EQ(player->OpenURL("rtsp://bob:secret@/clip"), QZR_OK);
        EXPECT_EQ(capture.writer->Containing("secret"), std::vector<std::string>{});
        // Guards the check above, which would pass trivially if nothing had been logged at all.
        EXPECT_FALSE(capture.writer->lines.empty());
    }

    ASSERT_TRUE(PumpUntil([this] { return !sinks->errors.empty(); }));
    // The user name stays and only ":secret" is dropped, so the reported URL can still be
    // recognized.
    EXPECT_EQ(sinks->errors, (std::vector<std::string>{"3 0x800400CB 0 rtsp://bob@/clip"}));
    EXPECT_TRUE(player->sources.empty());
}

TEST_F(OpenTest, AFailedReopenFromTheSourceLeavesNoEntryBehind)
{
    struct Case {
        const char* sdpURL;
        QZRESULT error;
    };
    // The second URL has a user and password but no host, which gives the host error.
    const Case cases[] = {{"", QZR_UNEXPECTED}, {"rtsp://ann:pw@/described", QZR_INVALID_URL_HOST}};
    for (const Case& c : cases) {
        player->defaultScript.sdpURL = c.sdpURL;
        OpenInitialized("file:///media/clip.qzm");
        SourceInfo* entry = player->GetSourceInfo(0, 0);
        ASSERT_NE(entry, nullptr);
        // Copied into a string so that the later comparison does not depend on a buffer the reopen
        // might replace.
        const std::string before = static_cast<const char*>(player->CurrentURL()->GetPassedURL());
        const size_t made = player->sources.size();
        player->log.clear();
        EXPECT_EQ(player->DoURLOpenFromSource(entry, 1), c.error) << c.sdpURL;
        // The old entry and its source are stopped and gone; the current URL is unchanged.
        EXPECT_EQ(player->GetSourceCount(), 0) << c.sdpURL;
        EXPECT_EQ(player->GetSourceInfo(0, 0), nullptr);
        // Sources are numbered from 0 in order of creation, so with one made so far the entry is
        // "file0.Stop".
        EXPECT_TRUE(LogHas("file" + std::to_string(made - 1) + ".Stop")) << c.sdpURL;
        EXPECT_EQ(static_cast<const char*>(player->CurrentURL()->GetPassedURL()), before);
        // The count is of sources created, not of live ones: it stays the same because the failed
        // reopen made no new source.
        EXPECT_EQ(player->sources.size(), made);
        EXPECT_EQ(player->GetLastError(), c.error);
    }
}

TEST_F(OpenTest, ANetworkSourceIsNotRedirectedToALocalFile)
{
    player->defaultScript.bHoldHeaders = true;
    player->defaultScript.redirectURL = "file:///etc/passwd";
    ASSERT_EQ(player->OpenURL("http://media.example/clip.qzm"), QZR_OK);
    SourceInfo* entry = player->GetSourceInfo(0, 0);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(player->HandleRedirectRequest(entry), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return !sinks->errors.empty(); }));
    // The text after the last space is empty, so the refused target is not named in the error.
    EXPECT_EQ(sinks->errors, (std::vector<std::string>{"3 0x800400C9 0 "}));
    EXPECT_EQ(player->sources.size(), 1u);
    EXPECT_TRUE(LogHas("file0.Stop"));
}

TEST_F(OpenTest, ARedirectOfABegunPlayerBeginsAgain)
{
    player->defaultScript.redirectURL = "http://other.example/moved.qzm";
    OpenInitialized("http://media.example/clip.qzm");
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
    sinks->log.clear();
    ASSERT_EQ(player->HandleRedirectRequest(player->GetSourceInfo(0, 0)), QZR_OK);
    // The player is already playing before the redirect, so IsPlaying alone could be true at once;
    // the second source shows that the redirect has really happened.
    ASSERT_TRUE(PumpUntil([this] { return player->sources.size() == 2 && player->IsPlaying(); }));
    EXPECT_EQ(player->fileSources[1]->log.front(), "Setup http://other.example/moved.qzm");
    // The test calls Begin only once, so the begun state has to carry over to the redirected
    // source.
    EXPECT_TRUE(player->IsBegunForTest());
    EXPECT_TRUE(sinks->errors.empty());
}

} // namespace
