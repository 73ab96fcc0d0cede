// The event stream: records decoded with the stream's time offset, spans cut by newer events
// of their kind, URL targets, renderer events, markers, repeated sequence numbers, the URLs
// opened from one scheduler call and the schemes an event stream may not open.
#include "framework/formats/kaldor/sync_mm.h"

#include <gtest/gtest.h>

#include "framework/formats/kaldor/sync_renderer_test_fakes.h"
#include "tests/support/kaldor_writer.h"

namespace {

KaldorByteVector Bytes(const std::string& text)
{
    return KaldorByteVector(text.begin(), text.end());
}

// Start and end are given in the record's units of 100 ms, while h.Sync and the expected times in
// these tests are in milliseconds.
std::vector<uint8_t> UrlRecord(uint16_t sequence, uint32_t start, uint32_t end, const std::string& url)
{
    return KaldorEventPacket(sequence, start, end, kSyncURLEvent, Bytes(url));
}

// Starts the renderer in its constructor, so a test that has to change the context first uses
// SyncRendererHarness directly. The constructor uses EXPECT_EQ because GoogleTest's ASSERT macros
// return from the function and can't be used in one.
struct EventsHarness : SyncRendererHarness {
    EventsHarness() { EXPECT_EQ(Start("application/x-qj-tallivo"), QZR_OK); }
    CSyncMM* Events() const { return dynamic_cast<CSyncMM*>(renderer->SubRenderer()); }
};

TEST(SyncMMTest, RecordsAreTimedWithTheStreamOffset)
{
    struct DecodeCase {
        uint32_t start;
        uint32_t end;
        int32_t offset;
        uint32_t expectedStart;
        uint32_t expectedEnd;
        bool over;
    };
    // The columns are start, end, offset and the expected results. In the third row 10 and 30
    // become 1000 and 3000, and the offset of -2000 moves them to 3000 and 5000. In the fourth,
    // 2000 to 4000 lies wholly before the offset of 5000, so the start stops at 0 and the event is
    // over.
    const DecodeCase cases[] = {
        {10, 0x028F5C28, 0, 1000, 0xFFFFFFFF, false},
        {10, 0xFFFFFFFF, -2000, 3000, 0xFFFFFFFF, false},
        {10, 30, -2000, 3000, 5000, false},
        {20, 40, 5000, 0, 4000, true},
        {20, 0xFFFFFFFF, 300, 1700, 0xFFFFFFFF - 300, false},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.offset));
        // A null context will do here, since only a custom event's property set is made with it.
        CSyncMMEvent event(nullptr);
        const KaldorByteVector record = KaldorEventPacket(7, c.start, c.end, kSyncTitleEvent, Bytes("Hi"));
        ASSERT_TRUE(event.OnPacket(record.data(), uint32_t(record.size()), c.offset));
        EXPECT_EQ(event.GetStartTime(), c.expectedStart);
        EXPECT_EQ(event.GetEndTime(), c.expectedEnd);
        // No end lies before time 0, so this shows the flag set while decoding and not one set by
        // the call itself.
        EXPECT_EQ(event.IsEventOver(0), c.over);
        EXPECT_EQ(event.GetSequenceNumber(), 7);
        EXPECT_EQ(event.GetText(), "Hi");
    }
    // Texts end at their first NUL; a payload of the type alone has none.
    CSyncMMEvent cut(nullptr);
    KaldorByteVector record = KaldorEventPacket(1, 0, 1, kSyncAuthorEvent, {'A', 'b', 0, 'c'});
    ASSERT_TRUE(cut.OnPacket(record.data(), uint32_t(record.size()), 0));
    EXPECT_EQ(cut.GetText(), "Ab");
    // An empty payload leaves a length of 2, the type alone: the record is valid, but the text is
    // not read.
    record = KaldorEventPacket(1, 0, 1, kSyncAuthorEvent, {});
    CSyncMMEvent empty(nullptr);
    ASSERT_TRUE(empty.OnPacket(record.data(), uint32_t(record.size()), 0));
    EXPECT_EQ(empty.GetText(), "");
}

TEST(SyncMMTest, MalformedRecordsHoldNoEvent)
{
    EventsHarness h;
    h.Packet(KaldorEventPacket(1, 0, 0xFFFFFFFF, kSyncTitleEvent, Bytes("Kept")));
    h.Sync(100);
    // Sequence numbers 2 and 3 differ from the listed 1, so these records are refused for their
    // form and not as duplicates.
    KaldorByteVector longLength = KaldorEventPacket(2, 5, 0xFFFFFFFF, kSyncTitleEvent, Bytes("x"));
    // Byte 11 is the low byte of the payload length: 40 runs past the end of the record, and 1,
    // set further down, is too short for the type.
    longLength[11] = 40;
    KaldorByteVector shortLength = KaldorEventPacket(3, 5, 0xFFFFFFFF, kSyncTitleEvent, Bytes("x"));
    shortLength[11] = 1;
    // Each entry fails at another check: under 10 bytes, no room for the payload, a length past
    // the end, and a length below 2.
    const std::vector<KaldorByteVector> malformed = {KaldorByteVector(9, 0), KaldorTruncated(longLength, 12),
                                                     longLength, shortLength};
    for (const KaldorByteVector& record : malformed) {
        CSyncMMEvent event(nullptr);
        EXPECT_FALSE(event.OnPacket(record.data(), uint32_t(record.size()), 0));
        h.Packet(record);
    }
    EXPECT_EQ(h.Events()->EventCount(), 1u);
    // No malformed record blanks the title.
    h.Sync(600);
    EXPECT_EQ(h.context->RegistryText("Player.Source0.Title"), "Kept");
}

TEST(SyncMMTest, TextEventsSetTheSourcesStatistics)
{
    EventsHarness h;
    // The renderer's name goes under its own registry entry, while the texts below appear two
    // levels up, under the source.
    EXPECT_EQ(h.context->RegistryText("Player.Source0.Stream1.Renderer.name"), "Tallivos");
    // Never over: still listed long after.
    h.Packet(KaldorEventPacket(1, 10, 0x028F5C28, kSyncAuthorEvent, Bytes("Writer")));
    h.Packet(KaldorEventPacket(2, 10, 0xFFFFFFFF, kSyncTitleEvent, Bytes("A")));
    h.Packet(KaldorEventPacket(3, 30, 0xFFFFFFFF, kSyncTitleEvent, Bytes("B")));
    h.Packet(KaldorEventPacket(4, 0, 0xFFFFFFFF, kSyncCopyrightEvent, Bytes("(c)")));
    h.Sync(900);
    EXPECT_EQ(h.context->RegistryText("Player.Source0.Copyright"), "(c)");
    EXPECT_EQ(h.context->RegistryText("Player.Source0.Author"), "");
    h.Sync(1000);
    EXPECT_EQ(h.context->RegistryText("Player.Source0.Author"), "Writer");
    EXPECT_EQ(h.context->RegistryText("Player.Source0.Title"), "A");
    // The second title cut the first at 3000.
    h.Sync(3500);
    EXPECT_EQ(h.context->RegistryText("Player.Source0.Title"), "B");
    EXPECT_EQ(h.Events()->EventCount(), 3u);
    // Still below 4294967295, the open end, so the three remaining events stay listed. They were
    // rendered before and aren't logged again.
    h.Sync(4000000000u);
    EXPECT_EQ(h.Events()->EventCount(), 3u);

    const std::vector<std::string> expected = {
        "7 27 Event Inserted (1,1,1000,4294967295,Writer)",
        "7 27 Event Inserted (2,0,1000,4294967295,A)",
        "7 27 Event Inserted (3,0,3000,4294967295,B)",
        "7 27 Event Inserted (4,2,0,4294967295,(c))",
        "7 27 Rendering event (4,2,0,4294967295,(c))",
        "7 27 Rendering event (1,1,1000,4294967295,Writer)",
        "7 27 Rendering event (2,0,1000,3000,A)",
        "7 27 Event over - Deleting event (2,0,1000,3000,A)",
        "7 27 Rendering event (3,0,3000,4294967295,B)",
    };
    std::vector<std::string> events;
    // Keeps the reports with user code 27, the events themselves; the calls to OnPacket and
    // OnTimeSync are logged under 28.
    for (const std::string& report : h.context->reports)
        if (report.compare(0, 5, "7 27 ") == 0)
            events.push_back(report);
    EXPECT_EQ(events, expected);
    ASSERT_FALSE(h.context->reports.empty());
    EXPECT_EQ(h.context->reports.front().rfind("7 28 CSyncMM::OnPacket(0x", 0), 0u);
    EXPECT_NE(h.context->reports.front().find(",0) ts=0"), std::string::npos);
    EXPECT_EQ(h.context->reports.back(), "7 28 CSyncMM::OnTimeSync(4000000000)");
}

TEST(SyncMMTest, AnEventWhoseSpanFallsBetweenSyncsIsDeletedUnrendered)
{
    EventsHarness h;
    // The offset of 5000 lies past the end at 4000, so the event arrives already over. It is still
    // listed, and the first sync deletes it. By its times alone, start 0 and end 4000, it would
    // have been rendered at 0.
    h.Packet(KaldorEventPacket(1, 20, 40, kSyncTitleEvent, Bytes("Skipped")), 5000);
    EXPECT_EQ(h.Events()->EventCount(), 1u);
    h.Sync(0);
    EXPECT_EQ(h.Events()->EventCount(), 0u);
    EXPECT_EQ(h.context->RegistryText("Player.Source0.Title"), "");
}

TEST(SyncMMTest, URLTargets)
{
    struct TargetCase {
        std::string text;
        std::string url;
        std::string target;
    };
    // The rows cover the limits: six characters are too few for a target, 63 characters are kept
    // as a target, 70 become "_current", and a missing second "&&" gives the default target.
    const TargetCase cases[] = {
        {"&&a&&b", "&&a&&b", "_tq-default"},
        {"&&frame1&&page2.html", "page2.html", "frame1"},
        {"&&" + std::string(70, 't') + "&&x.html", "x.html", "_current"},
        {"&&" + std::string(63, 't') + "&&x.html", "x.html", std::string(63, 't')},
        {"&&nosecond", "nosecond", "_tq-default"},
        {"http://a/", "http://a/", "_tq-default"},
    };
    for (const TargetCase& c : cases) {
        std::string url;
        std::string target;
        SyncParseURL(c.text, url, target);
        EXPECT_EQ(url, c.url) << c.text;
        EXPECT_EQ(target, c.target) << c.text;
    }
}

TEST(SyncMMTest, URLsOfOneSyncOpenFromOneSchedulerCall)
{
    EventsHarness h;
    h.Packet(UrlRecord(1, 10, 50, "&&_blank&&http://a.example/one.html"));
    h.Packet(UrlRecord(2, 10, 50, "https://b.example/two"));
    h.Packet(UrlRecord(3, 10, 50, "&&frame1&&http://c.example/three"));
    // A newer URL for the default target cuts the earlier one, not the "_blank" one.
    h.Packet(UrlRecord(4, 20, 50, "http://d.example/four"));
    // Calls the renderer itself, so the queue can be seen before the scheduler runs: three URLs
    // are due, but one call is waiting and nothing has been opened.
    h.renderer->OnTimeSync(1000);
    EXPECT_EQ(h.context->Scheduler()->Waiting(), 1u);
    EXPECT_TRUE(h.context->Calls("execute").empty());
    EXPECT_EQ(h.context->Scheduler()->RunAll(), 1u);
    EXPECT_EQ(h.context->Calls("execute"),
              (std::vector<std::string>{"execute http://a.example/one.html _blank auto=1",
                                        "execute https://b.example/two _tq-default auto=1",
                                        "execute http://c.example/three frame1 auto=1"}));
    // At 2100 the event cut to 2000 is over and the fourth, which starts at 2000, is due. That
    // makes the fourth navigation in all.
    h.Sync(2100);
    EXPECT_EQ(h.context->Calls("execute").size(), 4u);
    EXPECT_EQ(h.context->Calls("execute").back(), "execute http://d.example/four _tq-default auto=1");
    // The cut event ended at 2000 and is gone; the "_blank" one still spans to 5000.
    EXPECT_EQ(h.Events()->EventCount(), 3u);
}

TEST(SyncMMTest, OnlyWebURLsReachHyperNavigation)
{
    EventsHarness h;
    const char* const refused[] = {"command:seek(0)", "file:///etc/passwd", "fd:3", "fileproxy:/x", "mem:1",
                                   "javascript:alert(1)", "tq-event:", "relative/page.html"};
    uint16_t sequence = 1;
    for (const char* pszURL : refused) {
        // Each URL gets its own target. With a shared one, every new event would cut the one
        // before it to an end of 0, and the sync at 100 would delete those unrendered, without the
        // log line counted below.
        const std::string target = "t" + std::to_string(sequence);
        h.Packet(UrlRecord(sequence++, 0, 10, "&&" + target + "&&" + pszURL));
    }
    // The upper-case scheme is accepted, and the URL is passed on exactly as it was written.
    h.Packet(UrlRecord(sequence, 0, 10, "HTTP://upper.example/"));
    h.Sync(100);
    EXPECT_EQ(h.context->Calls("execute"), (std::vector<std::string>{"execute HTTP://upper.example/ _tq-default auto=1"}));
    EXPECT_TRUE(h.context->Calls("go").empty());
    size_t dropped = 0;
    for (const std::string& report : h.context->reports)
        dropped += report.find("URL event dropped") != std::string::npos;
    // Every refused URL has to leave its log line, which shows that it was rendered and then
    // turned down, not lost earlier.
    EXPECT_EQ(dropped, std::size(refused));
}

TEST(SyncMMTest, RendererEventsFromURLsAndCustomEvents)
{
    EventsHarness h;
    h.Packet(UrlRecord(1, 0, 10, "tq-event:go?x=1;y=2&z=%41"));
    h.Packet(UrlRecord(2, 0, 10, "&&f&&tq-event:go"));
    // "%4G" has a digit that is not hexadecimal and the next record's "%4" breaks off. Either one
    // rejects the whole text, so no event is fired, not even one without properties.
    h.Packet(UrlRecord(3, 0, 10, "&&g&&tq-event:bad?x=%4G"));
    h.Packet(UrlRecord(4, 0, 10, "&&h&&tq-event:bad?x=%4"));
    h.Packet(UrlRecord(5, 0, 10, "&&i&&tq-other:go"));
    KaldorByteVector custom = Bytes("chapter");
    custom.push_back(0);
    const KaldorByteVector packed = Bytes("[who=\"me\",n=5]");
    custom.insert(custom.end(), packed.begin(), packed.end());
    h.Packet(KaldorEventPacket(6, 0, 10, kSyncCustomEvent, custom));
    // Without a NUL the name stays empty; the event is listed and rendered, but nothing is fired
    // for it.
    h.Packet(KaldorEventPacket(7, 0, 10, kSyncCustomEvent, Bytes("noNul")));
    KaldorByteVector bare = Bytes("bare");
    bare.push_back(0);
    h.Packet(KaldorEventPacket(8, 0, 10, kSyncCustomEvent, bare));
    // The sync has to be at 0: the three custom events share a type and a start, so the first two
    // were cut to an end of 0 and are ready at that time alone.
    h.Sync(0);
    // Custom events come first although they arrived last, because Render fires them directly
    // while events in URLs wait for the scheduler.
    EXPECT_EQ(h.context->Calls("event"),
              (std::vector<std::string>{"event http://server/show.kd chapter n=5 who=me",
                                        "event http://server/show.kd bare",
                                        "event http://server/show.kd go x=1 y=2 z=A",
                                        "event http://server/show.kd go"}));
    // A key without a value makes no pair.
    std::string name;
    std::vector<std::pair<std::string, std::string>> pairs;
    EXPECT_TRUE(SyncParseEventString("tq-event:go?x", name, pairs));
    EXPECT_EQ(name, "go");
    EXPECT_TRUE(pairs.empty());
    EXPECT_FALSE(SyncParseEventString("tq-events:go", name, pairs));
}

TEST(SyncMMTest, MarkersAreResolvedOnArrival)
{
    EventsHarness h;
    h.Packet(UrlRecord(1, 600, 0xFFFFFFFF, "marker://chapter2"));
    // The marker is reported before any sync, at 600 * 100 = 60000, and the prefix is gone from
    // its name.
    EXPECT_EQ(h.context->Calls("marker"), std::vector<std::string>{"marker http://server/show.kd chapter2 60000"});
    EXPECT_EQ(h.Events()->EventCount(), 0u);
    h.Sync(60000);
    EXPECT_TRUE(h.context->Calls("execute").empty());
}

TEST(SyncMMTest, RepeatedSequenceNumbers)
{
    EventsHarness h;
    h.Packet(KaldorEventPacket(9, 0, 10, kSyncTitleEvent, Bytes("One")));
    // Same sequence number as the listed event, so the second title is dropped and "One" stays.
    h.Packet(KaldorEventPacket(9, 0, 10, kSyncTitleEvent, Bytes("Two")));
    EXPECT_EQ(h.Events()->EventCount(), 1u);
    h.Sync(100);
    EXPECT_EQ(h.context->RegistryText("Player.Source0.Title"), "One");
    // The span ended at 1000, so this sync deletes the event and frees its number.
    h.Sync(2000);
    EXPECT_EQ(h.Events()->EventCount(), 0u);
    // Once the first is over, the number is taken again; lost packets never are.
    h.Packet(KaldorEventPacket(9, 20, 30, kSyncTitleEvent, Bytes("Three")), 0, true);
    EXPECT_EQ(h.Events()->EventCount(), 0u);
    h.Packet(KaldorEventPacket(9, 20, 30, kSyncTitleEvent, Bytes("Three")));
    // The third title spans 2000 to 3000, so 2500 falls inside it.
    h.Sync(2500);
    EXPECT_EQ(h.context->RegistryText("Player.Source0.Title"), "Three");
}

TEST(SyncMMTest, SeeksRebuildTheListAndRenderAgain)
{
    EventsHarness h;
    h.Packet(KaldorEventPacket(1, 0, 0xFFFFFFFF, kSyncTitleEvent, Bytes("Again")));
    h.Sync(100);
    // Clears the list and starts the seek; the next packet is dropped although its number is new.
    h.renderer->OnPreSeek(100, 0);
    h.Packet(KaldorEventPacket(2, 0, 0xFFFFFFFF, kSyncTitleEvent, Bytes("During")));
    EXPECT_EQ(h.Events()->EventCount(), 0u);
    h.renderer->OnPostSeek(100, 0);
    // The same number as before the seek is accepted because the list is empty, and the new event
    // has not been rendered yet.
    h.Packet(KaldorEventPacket(1, 0, 0xFFFFFFFF, kSyncTitleEvent, Bytes("Again")));
    h.Sync(0);
    size_t rendered = 0;
    for (const std::string& report : h.context->reports)
        rendered += report.find("Rendering event (1,") != std::string::npos;
    EXPECT_EQ(rendered, 2u);
    EXPECT_EQ(h.Events()->EventCount(), 1u);
}

TEST(SyncMMTest, MissingServices)
{
    {
        SyncRendererHarness h;
        // The flags have to be set before Start, so that the services are already missing when the
        // sub-renderer asks for them.
        h.context->bScheduler = false;
        ASSERT_EQ(h.Start("application/x-qj-tallivo"), QZR_OK);
        h.Packet(UrlRecord(1, 0, 10, "http://a.example/"));
        h.Sync(0);
        EXPECT_TRUE(h.context->Calls("execute").empty());
    }
    {
        SyncRendererHarness h;
        // Without a navigator the URL passes the scheme test and then has nowhere to go.
        h.context->bNavigator = false;
        ASSERT_EQ(h.Start("application/x-qj-tallivo"), QZR_OK);
        h.Packet(UrlRecord(1, 0, 10, "http://a.example/"));
        h.Sync(0);
        EXPECT_TRUE(h.context->Calls("execute").empty());
        EXPECT_TRUE(h.context->Calls("go").empty());
    }
    {
        SyncRendererHarness h;
        // With the older navigator alone the URL goes through GoToURL, which appears as "go"
        // instead of "execute".
        h.context->bNavigator2 = false;
        h.context->bEvents = false;
        h.context->bMarkers = false;
        h.context->bRegistry = false;
        ASSERT_EQ(h.Start("application/x-qj-tallivo"), QZR_OK);
        h.Packet(UrlRecord(1, 0, 10, "http://a.example/"));
        h.Packet(UrlRecord(2, 0, 10, "&&x&&tq-event:go"));
        h.Packet(UrlRecord(3, 0, 10, "marker://m"));
        h.Packet(KaldorEventPacket(4, 0, 10, kSyncTitleEvent, Bytes("T")));
        h.Sync(0);
        // A single call proves the rest silent: the renderer event, the marker and the title each
        // found their service missing. The marker shares the default target with the first URL but
        // is not listed, so it does not shorten it.
        EXPECT_EQ(h.context->calls, std::vector<std::string>{"go http://a.example/ _tq-default"});
        EXPECT_EQ(h.context->RegistryText("Player.Source0.Title"), "");
    }
    {
        // Without a source URL the event manager refuses the event.
        SyncRendererHarness h;
        h.stream->Source()->url.clear();
        ASSERT_EQ(h.Start("application/x-qj-tallivo"), QZR_OK);
        h.Packet(UrlRecord(1, 0, 10, "tq-event:go?a=b"));
        h.Sync(0);
        // FireEvent is still called, with a null source URL ahead of the name and the properties.
        EXPECT_EQ(h.context->Calls("event"), std::vector<std::string>{"event <null> go a=b"});
    }
}

}  // namespace
