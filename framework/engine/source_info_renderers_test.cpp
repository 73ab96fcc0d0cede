// Renderer set-up of a source entry: the MIME table, the renderer's start on its stream,
// granularity, set-up failures and display targets.
#include <gtest/gtest.h>

#include "framework/engine/source_entry_test_fixture.h"
#include "framework/engine/stream_records.h"

namespace engine_test {
namespace {

using EntrySetupTest = SourceEntryTest;

TEST_F(EntrySetupTest, EachStreamGetsItsRendererStartedOnItsStream)
{
    SourceInfo* entry = MakeEntry(AudioVideoScript());
    EXPECT_EQ(entry->InitializeAndSetupRendererSites(), QZR_OK);
    ASSERT_TRUE(entry->AreRenderersInitialized());
    FakeRenderer* audio = hooks.Last("ew");
    FakeRenderer* video = hooks.Last("twx");
    ASSERT_NE(audio, nullptr);
    ASSERT_NE(video, nullptr);
    for (FakeRenderer* renderer : {audio, video}) {
        ASSERT_GE(renderer->log.size(), 3u);
        EXPECT_EQ(renderer->log[0], "InitPlugin");
        EXPECT_EQ(renderer->log[1], "StartStream");
        EXPECT_EQ(renderer->log[2], "OnHeader");
        EXPECT_EQ(renderer->context, static_cast<IUnknown*>(static_cast<IQZStreamSource*>(entry->m_pSource)));
    }
    EXPECT_EQ(host->Count("EnterToBeginList"), 2);
    EXPECT_EQ(host->Count("GroupTrackStarted 0 0 0"), 1);
}

} // namespace
} // namespace engine_test
