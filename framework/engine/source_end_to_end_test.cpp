// A scripted source with an audio and a video stream (the video one with a rule book) on a
// fake player: stream records and stream objects, rule subscription at unlimited bandwidth,
// buffering to done through the buffer manager, events in time order, and a video rebuffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/engine/event_list.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/qz_stream.h"
#include "framework/engine/source_test_fixture.h"
#include "framework/engine/stream_records.h"

namespace engine_test {
namespace {

constexpr const char* kVideoRuleBook =
    "#($Bandwidth < 100000),AverageBandwidth=50000;#($Bandwidth >= 100000),AverageBandwidth=200000;";

SourceScript EndToEndAudioVideoScript()
{
    SourceScript script;
    script.fileHeader = {{"StreamCount", 2}, {"Duration", 20000}, {"Title", 0, "Both", true}};
    script.streamHeaders = {
        StreamHeader(1, "audio/x-qj-auvela", {{"AvgBitRate", 64000}, {"Duration", 20000}}),
        StreamHeader(2, "video/x-qj-vistrel",
                     {{"AvgBitRate", 300000}, {"Duration", 20000}, {"ASMRuleBook", 0, kVideoRuleBook}}),
    };
    // Round-robin packets of both streams, 100 ms apart, up to 3 s.
    for (uint32_t time = 0; time <= 3000; time += 100) {
        script.packets.push_back({1, time, 400});
        script.packets.push_back({2, time, 1400, 1});
    }
    return script;
}

using SourceEndToEndTest = SourceTest;

TEST_F(SourceEndToEndTest, ScriptedSourceBuffersDeliversInOrderAndRebuffers)
{
    ScriptedTestSource* source = MakeSource(EndToEndAudioVideoScript());
    ASSERT_EQ(source->DeliverHeaders(), QZR_OK);
    EXPECT_TRUE(source->IsInitialized());
    EXPECT_EQ(host->Count("ReportError"), 0);

    // Stream records per header, and stream objects added for them.
    ASSERT_NE(source->LookupStreamInfo(1), nullptr);
    ASSERT_NE(source->LookupStreamInfo(2), nullptr);
    ASSERT_EQ(source->MakeStreams(), QZR_OK);
    EXPECT_EQ(source->GetStreamCount(), 2);
    EXPECT_EQ(source->LookupStreamInfo(1)->stream, source->StreamObject(1));
    EXPECT_EQ(source->LookupStreamInfo(2)->stream, source->StreamObject(2));
    IUnknown* streamObject = nullptr;
    ASSERT_EQ(source->GetStream(1, streamObject), QZR_OK);
    streamObject->Release();
    // Adding them enabled the video stream's rule stream; the audio one has no book to unlock.
    EXPECT_EQ(source->addResults,
              (std::vector<std::pair<uint16_t, QZRESULT>>{{uint16_t{1}, QZR_FAIL}, {uint16_t{2}, QZR_OK}}));
    bool enabled = false;
    ASSERT_EQ(source->IsEnabled(2, enabled), QZR_OK);
    EXPECT_TRUE(enabled);
    ASSERT_EQ(source->Disable(2), QZR_OK);
    ASSERT_EQ(source->IsEnabled(2, enabled), QZR_OK);
    EXPECT_FALSE(enabled);
    ASSERT_EQ(source->Enable(2), QZR_OK);
    EXPECT_TRUE(source->LookupStreamInfo(2)->flags & STREAM_INFO::kEnabled);

    // A local source's rule stream subscribes what the book allows at unlimited bandwidth.
    const std::vector<std::string>& subscriptions = source->ASM()->calls;
    EXPECT_NE(std::find(subscriptions.begin(), subscriptions.end(), "Subscribe 2 1"), subscriptions.end())
        << ::testing::PrintToString(subscriptions);
    EXPECT_EQ(std::find(subscriptions.begin(), subscriptions.end(), "Subscribe 2 0"), subscriptions.end());

    // Packets through the buffer manager raise the status to done.
    ASSERT_EQ(source->SetMinimumPreroll(), QZR_OK);
    uint16_t status = 0;
    uint16_t percent = 0;
    IQZBuffer* text = nullptr;
    ASSERT_EQ(source->GetStatus(status, text, percent), QZR_OK);
    QZReleaseAndNull(text);
    EXPECT_EQ(status, 2);
    EXPECT_LT(percent, 100);

    CQZEventList events;
    for (int pair = 0; pair < 31; ++pair) {
        ASSERT_EQ(source->DeliverPackets(events, 2), QZR_OK);
        Advance(100);
    }
    ASSERT_EQ(source->GetStatus(status, text, percent), QZR_OK);
    QZReleaseAndNull(text);
    EXPECT_EQ(status, 4);
    EXPECT_EQ(percent, 100);

    // Their events come out in time order, at the times CalcEventTime gives.
    ASSERT_EQ(events.GetCount(), 62);
    uint32_t previous = 0;
    int index = 0;
    for (CQZSimpleList::Position pos = events.GetHeadPosition(); pos; ++index) {
        auto* event = static_cast<CQZEvent*>(events.GetNext(pos));
        EXPECT_GE(event->time, previous);
        previous = event->time;
        STREAM_INFO* record = source->LookupStreamInfo(event->packet->GetStreamNumber());
        EXPECT_EQ(event->time, source->CalcEventTime(record, event->packet->GetTime(), true, 100));
    }
    events.DeleteAllEvents();

    // A video rebuffer report pauses the player until the stream refills.
    host->playing = true;
    host->log.clear();
    source->log.clear();
    ASSERT_EQ(source->StreamObject(2)->ReportRebufferStatus(5, 1), QZR_OK);
    EXPECT_EQ(host->Count("InternalPause"), 1);
    EXPECT_EQ(source->GetRebufferStatus(), 2u);
    ASSERT_EQ(source->StreamObject(2)->ReportRebufferStatus(5, 5), QZR_OK);
    EXPECT_EQ(source->GetRebufferStatus(), 0u);
    EXPECT_EQ(source->log, (std::vector<std::string>{"BUFBEG", "ReBuffer", "BUFEND"}));
}

} // namespace
} // namespace engine_test
