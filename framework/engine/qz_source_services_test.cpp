// Source services: navigation and the URL, latency statistics and the transport-time sink,
// rate adaptation, statistics keys and meta-data, the request, audio streams, the buffering
// status of renderers, the maker's stream families and the interface table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/qz_source.h"
#include "framework/engine/source_test_fixture.h"
#include "framework/engine/stream_records.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_request.h"
#include "framework/runtime/qz_url.h"
#include "tests/support/engine/fake_audio_services.h"
#include "tests/support/engine/fake_renderers.h"
#include "tests/support/engine/fake_source_renderers.h"

namespace engine_test {
namespace {

// Drives a scripted source against a fake player host and checks its service calls through return
// values, the host's log, the registry, and the fake renderers and audio player. Sources come from
// MakeSource or MakeSourceWithURL and share the fixture's platform, host and entry, so a test that
// loops over cases must put back or replace what an earlier case left there. Tests that look at
// stream records or the file header first call DeliverHeaders, which plays the script into the
// source. Text and RegistryText turn reference-counted buffers into plain strings, so the checks
// can compare text without releasing anything themselves.
std::string Text(IQZBuffer* pBuffer)
{
    // The text is copied before the release, because the buffer's memory may go with its last
    // reference. A null buffer reads as an empty string.
    std::string text = pBuffer ? reinterpret_cast<const char*>(pBuffer->GetBuffer()) : "";
    if (pBuffer)
        pBuffer->Release();
    return text;
}

// A request from MakeRequest carries a reference that the caller must drop, while sources from
// MakeSource are used here without a release.
class SourceServicesTest : public SourceTest {
protected:
    // A request on the platform's factory with the URL.
    IQZRequest* MakeRequest(const char* pszURL)
    {
        // The AddRef gives the caller a reference of its own. Tests store the pointer in
        // host->request and drop that reference with QZReleaseAndNull.
        auto* request = new CQZRequest;
        request->AddRef();
        request->SetURL(pszURL);
        return request;
    }
    // A source whose request is made for the URL.
    ScriptedTestSource* MakeSourceWithURL(const char* pszURL, SourceScript script = {})
    {
        ScriptedTestSource* source = MakeSource(std::move(script));
        // An EXPECT is used because googletest's fatal ASSERT macros work only in functions that
        // return void, and this one returns the source.
        EXPECT_EQ(source->SetRequest(CQZURL(pszURL, platform), false), QZR_OK);
        return source;
    }
    std::string RegistryText(const std::string& name)
    {
        // A failed lookup reads as "(none)", so a missing key cannot pass for one that holds an
        // empty text.
        IQZBuffer* value = nullptr;
        if (QZ_FAILED(platform->Registry()->GetStrByName(name.c_str(), value)))
            return "(none)";
        return Text(value);
    }
};

// The host logs the URL and the target it is asked to execute, so one log line shows both how the
// URL was joined and that the target came through unchanged.
TEST_F(SourceServicesTest, NavigationJoinsRelativeURLsToTheSourceURL)
{
    struct Case {
        const char* what;
        // URL of the player's own request; null leaves the host without a request.
        const char* playerURL;
        const char* url;
        const char* target;
        std::string expected;
    };
    // The source URL's prefix and root carry its port.
    const Case cases[] = {
        {"root-relative", nullptr, "/other/b.qjm", "_blank", "http://example.test:80/other/b.qjm"},
        {"relative", nullptr, "b.qjm", "_blank", "http://example.test:80/media/clips/b.qjm"},
        {"command", nullptr, "command:seek(0)", "_player", "command:seek(0)"},
        {"COMMAND in capitals", nullptr, "COMMAND:pause()", "_player", "COMMAND:pause()"},
        {"schemed", nullptr, "rtsp://other.test/x", "_blank", "rtsp://other.test/x"},
        {"mem: presentation", "mem:clip", "b.qjm", "_blank", "b.qjm"},
        {"mem: presentation to the player", "mem:clip", "b.qjm", "_PLAYER", "http://example.test:80/media/clips/b.qjm"},
        {"other presentation", "http://p.test/x", "b.qjm", "_blank", "http://example.test:80/media/clips/b.qjm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The earlier case's request is dropped first, otherwise a row with a null playerURL would
        // run against it.
        QZReleaseAndNull(host->request);
        if (c.playerURL)
            host->request = MakeRequest(c.playerURL);
        ScriptedTestSource* source = MakeSourceWithURL("http://example.test/media/clips/a.qjm");
        // Cleared after the source is set up, so the log holds just what GoToURL causes.
        host->log.clear();
        EXPECT_EQ(source->GoToURL(c.url, c.target), QZR_OK);
        EXPECT_TRUE(Logged(host->log, "Execute " + c.expected + " " + c.target + " with source"))
            << ::testing::PrintToString(host->log);
    }
    QZReleaseAndNull(host->request);
    // A host that answers no services does not turn navigation into an error: Execute returns
    // QZR_OK and nothing is logged as executed.
    host->answersServices = false;
    ScriptedTestSource* source = MakeSourceWithURL("http://example.test/a.qjm");
    host->log.clear();
    EXPECT_EQ(source->Execute("b.qjm", "_blank", nullptr, nullptr, nullptr), QZR_OK);
    EXPECT_EQ(host->Count("Execute"), 0);
}

// GetURL adds the MIME type to the text it hands out while the state bit is set; the URL itself
// stays free of it.
TEST_F(SourceServicesTest, MetafileMimeTypeIsAppendedOnce)
{
    struct Case {
        const char* url;
        const char* expected;
    };
    // The separator depends on the URL: one that already has a query, ?x=1, gets an ampersand, and
    // one without gets a question mark.
    for (const Case& c : {Case{"http://example.test/a.qjm?x=1", "http://example.test/a.qjm?x=1&mimeType=application/ewm"},
                          Case{"http://example.test/a.qjm", "http://example.test/a.qjm?mimeType=application/ewm"}}) {
        SCOPED_TRACE(c.url);
        ScriptedTestSource* source = MakeSourceWithURL(c.url);
        source->SetSourceStateBits(QZSource::STATE_METAFILE_MIME);
        EXPECT_STREQ(source->GetURL(), c.expected);
        // Asked twice on purpose: a suffix added to the text kept from the first call would show
        // up doubled here.
        EXPECT_STREQ(source->GetURL(), c.expected);
        source->ClearSourceStateBits(QZSource::STATE_METAFILE_MIME);
        // With the bit cleared the plain URL comes back, so the suffix was not written into the
        // request.
        EXPECT_STREQ(source->GetURL(), c.url);
        // Without its request (a failed source releases it when it stops) the text it last
        // reported stays as it was.
        source->SetSourceStateBits(QZSource::STATE_METAFILE_MIME);
        EXPECT_STREQ(source->GetURL(), c.expected);
        QZReleaseAndNull(source->m_pRequest);
        EXPECT_STREQ(source->GetURL(), c.expected);
        // The bit is still set but there is no request to build from, so this repeat shows that
        // the kept text does not grow a second suffix.
        EXPECT_STREQ(source->GetURL(), c.expected);
    }
}

// Time stamps count toward the statistics only while the source is live, so the same call is made
// before and after the live bit is set.
TEST_F(SourceServicesTest, LatencyStatisticsOfALiveSource)
{
    ScriptedTestSource* source = MakeSource({});
    // The values start at 9 so that the zeros expected below must have been written by
    // GetLatencyStats.
    uint32_t average = 9;
    uint32_t minimum = 9;
    uint32_t maximum = 9;
    source->NewPacketTimeStamp(100);
    source->GetLatencyStats(average, minimum, maximum);
    EXPECT_EQ(average + minimum + maximum, 0u);

    source->SetSourceStateBits(QZSource::STATE_LIVE);
    // The sample of 90000000 leaves no trace in the figures: the maximum is 201, and the average
    // comes from 100 and 201 alone, 301 / 2 = 150.5, reported as 151.
    for (uint32_t sample : {90000000u, 100u, 201u})
        source->NewPacketTimeStamp(sample);
    source->GetLatencyStats(average, minimum, maximum);
    EXPECT_EQ(average, 151u);
    EXPECT_EQ(minimum, 100u);
    EXPECT_EQ(maximum, 201u);

    // Offset, delay and last time sync enter the sample: 5000 - 1000 + 2 * 300 - 4000.
    source->ResetLatencyStats();
    // The reset has dropped the samples 100 and 201, so the average below is that of a single
    // sample. Offset, delay and sync time are all in place before the packet's time stamp is
    // handed in.
    source->SetLiveSyncOffset(1000);
    source->m_ulDelay = 300;
    source->OnTimeSync(4000);
    source->NewPacketTimeStamp(5000);
    source->GetLatencyStats(average, minimum, maximum);
    EXPECT_EQ(average, 600u);
    // The latest sample is also kept by itself, apart from the average.
    EXPECT_EQ(source->m_ulLastLatency, 600u);
}

// Keeps the times it is given in order of arrival, so a test can compare the whole sequence and
// not just the last value.
class RecordingTimeSink final : public IQZTransportTimeSink {
public:
    virtual ~RecordingTimeSink() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Answers IUnknown and the sink interface; QIFind looks the requested one up in this
        // table.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZTransportTimeSink), QZ_QI_ENTRY(IQZTransportTimeSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT OnTransportTime(uint32_t ulTime) override
    {
        times.push_back(ulTime);
        return QZR_OK;
    }
    std::vector<uint32_t> times;
};

// The source holds one sink at a time: a second is refused until the first is removed, and
// removing needs the very sink that is held.
TEST_F(SourceServicesTest, OneTransportTimeSinkIsHeld)
{
    ScriptedTestSource* source = MakeSource({});
    RecordingTimeSink first;
    RecordingTimeSink second;
    // The sinks live on the stack, so the test takes a reference of its own; the count then cannot
    // fall to zero when the source lets go.
    first.AddRef();
    second.AddRef();
    EXPECT_EQ(source->AddSink(nullptr), QZR_FAIL);
    EXPECT_EQ(source->AddSink(&first), QZR_OK);
    EXPECT_EQ(source->AddSink(&second), QZR_FAIL);
    // A sink that was refused cannot be removed either, and the attempt leaves the first one in
    // place, as the times it receives below show.
    EXPECT_EQ(source->RemoveSink(&second), QZR_FAIL);

    // Start 10000, no end, delay 2000, no duration limit.
    source->SetPlayTimes(10000, 0, 2000, 0);
    source->OnTimeSync(5000);
    source->OnTimeSync(1000);
    // Player time becomes clip time by taking off the delay and adding the start: 5000 - 2000 +
    // 10000 = 13000. At 1000 the delay has not passed yet, so the result stays at the start,
    // 10000, and does not wrap below zero.
    EXPECT_EQ(first.times, (std::vector<uint32_t>{13000, 10000}));

    EXPECT_EQ(source->RemoveSink(&first), QZR_OK);
    EXPECT_EQ(source->RemoveSink(&first), QZR_FAIL);
    // Both counts are back at the test's own reference: the source released the first sink on
    // removal and kept no reference to the one it refused.
    EXPECT_EQ(first.m_lRefCount.load(), 1);
    EXPECT_EQ(second.m_lRefCount.load(), 1);
}

// DeliverHeaders makes the stream record but MakeStreams is not called, so Enable, Disable and
// IsEnabled work on the record's mark alone. A new record starts out enabled.
TEST_F(SourceServicesTest, RateAdaptationWithoutAStreamObjectKeepsTheMark)
{
    SourceScript script;
    script.streamHeaders = {StreamHeader(1, "audio/x-test")};
    ScriptedTestSource* source = MakeSource(script);
    source->DeliverHeaders();
    bool enabled = false;
    EXPECT_EQ(source->IsEnabled(1, enabled), QZR_OK);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(source->Disable(1), QZR_OK);
    EXPECT_EQ(source->IsEnabled(1, enabled), QZR_OK);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(source->Enable(1), QZR_OK);
    EXPECT_TRUE(source->LookupStreamInfo(1)->flags & STREAM_INFO::kEnabled);
    // Number 7 has no record, and both calls report that as a bad parameter instead of passing
    // over it.
    EXPECT_EQ(source->Disable(7), QZR_INVALID_PARAMETER);
    EXPECT_EQ(source->IsEnabled(7, enabled), QZR_INVALID_PARAMETER);
}

// A track that repeats gets a key under the host's Repeat entry, built from group, track and a
// last digit, so that statistics of different tracks do not land in the same place.
TEST_F(SourceServicesTest, RepeatedTracksGetStatisticsKeysOfTheirOwn)
{
    IQZRegistry* registry = platform->Registry();
    // Parent keys are added before their children, down to the Repeat entry whose id the host
    // gives to the source.
    registry->AddComp("Statistics");
    registry->AddComp("Statistics.Player0");
    host->repeatRegistryId = registry->AddComp("Statistics.Player0.Repeat");
    struct Case {
        const char* what;
        uint16_t group, track;
        bool primary;
        const char* key;
    };
    // The separators keep keys apart: group 1 with track 12 and group 11 with track 2 would both
    // read 1121 without them. The peer's key is written without separators, 0, 2 and 0 giving 020.
    // In these rows the last digit is 1 for a primary and 0 for the peer.
    const Case cases[] = {
        {"peer of track 2 in group 0", 0, 2, false, "Statistics.Player0.Repeat.020"},
        {"group 1, track 12", 1, 12, true, "Statistics.Player0.Repeat.1_12_1"},
        {"group 11, track 2", 11, 2, true, "Statistics.Player0.Repeat.11_2_1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedTestSource* source = MakeSource({}, registry->AddComp("Statistics.Player0.Source0"));
        entry.m_unGroupIndex = c.group;
        entry.m_unTrackIndex = c.track;
        entry.m_unRepeatBits = c.primary ? SourceInfo::REPEAT_PRIMARY : 0;
        // A primary entry needs its repeat list as well as the bit. The list is made once and
        // serves the following primary rows.
        if (c.primary && !entry.m_pRepeatList)
            entry.m_pRepeatList = new CQZSimpleList;
        if (!c.primary) {
            delete entry.m_pRepeatList;
            // Set to null after the delete, because the next primary row tests this pointer to
            // decide whether to make a new list.
            entry.m_pRepeatList = nullptr;
        }
        EXPECT_EQ(source->SetupRegistry(), QZR_OK);
        EXPECT_NE(source->GetStatsManager(), nullptr);
        ASSERT_NE(source->GetSourceStats(), nullptr);
        // GetId gives 0 for a key that does not exist, so a nonzero id proves that SetupRegistry
        // made the key.
        const uint32_t id = registry->GetId(c.key);
        EXPECT_NE(id, 0u);
        EXPECT_EQ(source->m_ulSourceStatsId, id);
    }
    // The primary bit without a repeat list does not count as repeating: the source keeps the
    // registry id it was made with and gets no statistics manager.
    entry.m_unRepeatBits = SourceInfo::REPEAT_PRIMARY;
    delete entry.m_pRepeatList;
    entry.m_pRepeatList = nullptr;
    const uint32_t plain = registry->AddComp("Statistics.Player0.Source1");
    ScriptedTestSource* source = MakeSource({}, plain);
    EXPECT_EQ(source->SetupRegistry(), QZR_OK);
    EXPECT_EQ(source->GetStatsManager(), nullptr);
    EXPECT_EQ(source->m_ulSourceStatsId, plain);

    // The group, track and repeat data come from the source info, so without one there is nothing
    // to set up from.
    source->SetSourceInfo(nullptr);
    EXPECT_EQ(source->SetupRegistry(), QZR_FAIL);
}

// The request headers name what may be copied: AcceptMetaInfo lists entries that go under the
// source's own key, and AcceptServerMetaData lists entries that go under the player's
// ServerMetaData key.
TEST_F(SourceServicesTest, ServerMetaDataIsCopiedAsTheRequestAccepts)
{
    IQZRegistry* registry = platform->Registry();
    registry->AddComp("Statistics");
    registry->AddComp("Statistics.Player0");
    const uint32_t id = registry->AddComp("Statistics.Player0.Source0");
    // Longer than the copy keeps: of these 300 characters 255 reach the registry.
    const std::string longValue(300, 'v');
    SourceScript script;
    script.fileHeader = {{"Artist", 0, "Someone"},
                         {"Rating", 4},
                         {"Server", 0, "Hub 1.0"},
                         {"Long", 0, longValue.c_str()}};
    ScriptedTestSource* source = MakeSource(script, id);
    // The registry keys and the accept lists must be in place before DeliverHeaders, because the
    // copy is made while the headers are handled.
    source->SetupRegistry();
    ASSERT_EQ(source->SetRequest(CQZURL("http://example.test/a.qjm", platform), false), QZR_OK);
    IQZValues* headers = nullptr;
    // These are the headers the source itself reads later, so names set on them take effect
    // without being handed back. The reference must still be released.
    ASSERT_EQ(source->GetRequest()->GetRequestHeaders(headers), QZR_OK);
    SetCStringPropertyCCF(headers, "AcceptMetaInfo", "Artist,Rating,Missing,Long", platform);
    SetCStringPropertyCCF(headers, "AcceptServerMetaData", "Server", platform);
    headers->Release();

    source->DeliverHeaders();
    EXPECT_EQ(RegistryText("Statistics.Player0.Source0.Artist"), "Someone");
    int32_t rating = 0;
    // Numbers are copied as integers and are read back with the integer call, not as text.
    EXPECT_EQ(registry->GetIntByName("Statistics.Player0.Source0.Rating", rating), QZR_OK);
    EXPECT_EQ(rating, 4);
    // A name that is accepted but absent from the file header makes no key at all, not an empty
    // one.
    EXPECT_EQ(registry->GetId("Statistics.Player0.Source0.Missing"), 0u);
    EXPECT_EQ(RegistryText("Statistics.Player0.Source0.Long"), std::string(255, 'v'));
    EXPECT_EQ(RegistryText("Statistics.Player0.ServerMetaData.Server"), "Hub 1.0");

    // A second copy sets what exists.
    IQZValues* again = Values({{"Artist", 0, "Someone else"}});
    // Called directly with a new set of values, while the keys from the first copy are still
    // there.
    source->CopyMetaDataToRegistry(again);
    again->Release();
    EXPECT_EQ(RegistryText("Statistics.Player0.Source0.Artist"), "Someone else");
}

// SetRequest decides between three ways of using the player's request. PlayerHeader tells them
// apart: it is visible through the source's request when that is shared or when the headers were
// copied.
TEST_F(SourceServicesTest, TheRequestIsSharedOrCopiedFromThePlayersAndCarriesTheTrackDuration)
{
    struct Case {
        const char* what;
        bool openedByClient;
        bool persistentRoot;
        // The source uses the very same request object as the player.
        bool shared;
        // The source has a request of its own that starts with the player's headers.
        bool copied;
    };
    // The persistent root decides between the first two rows: both are opened by the client, but
    // with such a root the player's request is left alone and just its headers are taken over.
    const Case cases[] = {
        {"opened by the client: shared", true, false, true, false},
        {"persistent root: headers copied", true, true, false, true},
        {"neither: a request of its own", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QZReleaseAndNull(host->request);
        // The host's request, flags and track properties must be complete before the source is
        // made, since MakeSourceWithURL calls SetRequest at once.
        host->request = MakeRequest("http://example.test/presentation");
        IQZValues* playerHeaders = Values({{"PlayerHeader", 0, "yes"}});
        host->request->SetRequestHeaders(playerHeaders);
        playerHeaders->Release();
        host->openedByClient = c.openedByClient;
        host->openPersistentRoot = c.persistentRoot;
        QZReleaseAndNull(host->trackProps);
        host->trackProps = Values({{"Duration", 42000}});

        ScriptedTestSource* source = MakeSourceWithURL("http://example.test/a.qjm");
        EXPECT_EQ(source->GetRequest() == host->request, c.shared);
        // Taking over the request or its headers uses up the host's mark, so a later source does
        // not take them again. The expected value comes out false in all three rows, for the last
        // one because the mark was never set.
        EXPECT_EQ(host->openedByClient, c.openedByClient && !(c.shared || c.copied));
        IQZValues* headers = nullptr;
        ASSERT_EQ(source->GetRequest()->GetRequestHeaders(headers), QZR_OK);
        IQZBuffer* text = nullptr;
        EXPECT_EQ(QZ_SUCCEEDED(headers->GetPropertyCString("PlayerHeader", text)), c.shared || c.copied);
        QZReleaseAndNull(text);
        ASSERT_EQ(headers->GetPropertyCString("Duration", text), QZR_OK);
        // The track's duration is a number in the track properties but arrives in the request
        // headers as text.
        EXPECT_EQ(Text(text), "42000");
        headers->Release();
        const char* url = nullptr;
        source->GetRequest()->GetURL(url);
        // The shared request too now carries the source's URL in place of the presentation's.
        EXPECT_STREQ(url, "http://example.test/a.qjm");
    }
    QZReleaseAndNull(host->request);
}

// The audio player may hold streams of several sources. A source finds its own by comparing header
// objects, and passes just those on when it pauses, resumes, removes or reflushes.
TEST_F(SourceServicesTest, AudioStreamsAreThoseMadeFromThisSourcesHeaders)
{
    std::vector<std::string> audioLog;
    FakeAudioSession session(&audioLog);
    CQZAudioPlayer* player = nullptr;
    session.CreateAudioPlayer(player);
    host->audioPlayer = player;
    // The same object seen as the fake, which keeps its streams and the lists it was handed.
    auto* audioPlayer = static_cast<FakeAudioPlayer*>(player);

    SourceScript script;
    script.streamHeaders = {StreamHeader(1, "audio/x-test")};
    ScriptedTestSource* source = MakeSource(script);
    source->DeliverHeaders();
    IQZValues* header = source->LookupStreamInfo(1)->header;
    // The same content in another header object is not this source's stream.
    IQZValues* lookalike = Values({{"StreamNumber", 1}, {"MimeType", 0, "audio/x-test"}});
    // The lookalike goes in first, as streams[0], so simply taking the first stream of the player
    // would fail the test. The real one is streams[1].
    audioPlayer->AddStream(new FakeAudioStream(lookalike));
    audioPlayer->AddStream(new FakeAudioStream(header));
    lookalike->Release();

    CQZSimpleList* list = nullptr;
    // The call makes the list. ReleaseAudioStreams gives back the references to the streams, but
    // the list itself is left for the caller to delete.
    EXPECT_EQ(source->CollectAudioStreams(list), QZR_OK);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->GetHead(), audioPlayer->streams[1]);
    source->ReleaseAudioStreams(list);
    delete list;

    // Starts at 9 so that the 0 after pausing must come from the header. Pausing and resuming
    // leave their mark there as "Resumed", 0 and then 1.
    uint32_t resumed = 9;
    source->PauseAudioStreams();
    header->GetPropertyULONG32("Resumed", resumed);
    EXPECT_EQ(resumed, 0u);
    source->ResumeAudioStreams();
    header->GetPropertyULONG32("Resumed", resumed);
    EXPECT_EQ(resumed, 1u);
    // The fake player still has the stream after this call, which is why the reflush hint below
    // finds it again.
    source->RemoveAudioStreams();
    source->SetAudioDeviceReflushHint();
    source->SetSoundLevelOffset(-3);
    source->SetSoundLevel(80, true);
    EXPECT_EQ(source->GetSoundLevelOffset(), -3);
    // In order: pausing sends 2, resuming 3, removing 1 and the reflush hint 6. The level offset
    // is expected twice although it is set once, both times ahead of the sound level.
    const std::vector<std::string> expected = {
        "player.ManageAudioStreams(1,2)", "player.ManageAudioStreams(1,3)", "player.ManageAudioStreams(1,1)",
        "player.ManageAudioStreams(1,6)", "player.SetSoundLevelOffset(-3)",  "player.SetSoundLevelOffset(-3)",
        "player.SetSoundLevel(80)",
    };
    std::vector<std::string> calls;
    // Keeps the lines that begin with "player." and leaves out whatever else is in the log. The
    // loop variable hides the fixture's entry.
    for (const std::string& entry : audioLog) {
        if (entry.rfind("player.", 0) == 0)
            calls.push_back(entry);
    }
    EXPECT_EQ(calls, expected);
    // No call was handed the lookalike: each list holds the one stream made from this source's
    // header.
    for (const std::vector<IUnknown*>& managed : audioPlayer->managedStreams)
        EXPECT_EQ(managed, std::vector<IUnknown*>{audioPlayer->streams[1]});
    QZReleaseAndNull(host->audioPlayer);
}

// The source puts the states of its renderers together into one status and percentage, and a
// failure or gap in any of them shows in the result.
TEST_F(SourceServicesTest, BufferingStatusAssembledFromTheRenderers)
{
    struct Renderer {
        uint16_t status;
        uint16_t percent;
        // When false, the record has a renderer but no pending status object to ask.
        bool pendingStatus = true;
        QZRESULT result = QZR_OK;
    };
    struct Case {
        const char* what;
        std::vector<Renderer> renderers;
        QZRESULT result;
        uint16_t status;
        uint16_t percent;
    };
    // Status 1 wins over 3, 3 over 2, and 2 over 4, whatever the order of the renderers. A
    // percentage is reported just with status 2, where finished renderers count in full: (40 +
    // 100) / 2 = 70. A failing or missing status gives up the buffering figure, so the row with 50
    // percent ends at status 4 and 0.
    const Case cases[] = {
        {"all done", {{4, 100}, {4, 100}}, QZR_OK, 4, 0},
        {"buffering averages with the done ones", {{2, 40}, {4, 100}}, QZR_OK, 2, 70},
        {"contacting wins over buffering", {{2, 40}, {3, 0}}, QZR_OK, 3, 0},
        {"initialising wins over all", {{3, 0}, {1, 0}, {2, 10}}, QZR_OK, 1, 0},
        {"a renderer without a pending status", {{4, 100}, {4, 100, false}}, QZR_UNEXPECTED, 4, 0},
        {"a failing renderer", {{2, 50}, {4, 100, true, QZR_FAIL}}, QZR_FAIL, 4, 0},
        {"no renderers", {}, QZR_UNEXPECTED, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A separate entry for each case keeps the renderer records out of the fixture's own
        // entry.
        SourceInfo info{nullptr};
        std::vector<FakePushdownRenderer*> renderers;
        for (size_t i = 0; i < c.renderers.size(); ++i) {
            auto* renderer = new FakePushdownRenderer;
            // This reference is the test's and is dropped at the end of the case through the
            // renderers list; the record gets another one below.
            renderer->AddRef();
            renderer->status = c.renderers[i].status;
            renderer->percent = c.renderers[i].percent;
            renderer->statusResult = c.renderers[i].result;
            renderers.push_back(renderer);
            RendererInfo* record = AddRendererRecord(info, static_cast<uint16_t>(i));
            // The record only needs to know that a renderer is there (the entry holds it).
            auto* present = new FakeRenderer;
            present->AddRef();
            record->renderer = present->AsRenderer();
            if (c.renderers[i].pendingStatus) {
                renderer->AddRef();
                record->pendingStatus = renderer;
            }
        }
        ScriptedTestSource* source = MakeSource({});
        source->SetSourceInfo(&info);
        uint16_t status = 0;
        uint16_t percent = 0;
        IQZBuffer* text = nullptr;
        EXPECT_EQ(source->GetBufferingStatusFromRenderers(status, text, percent), c.result);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(percent, c.percent);
        EXPECT_EQ(text, nullptr);
        // The source must be pointed back at the fixture's entry before info goes out of scope,
        // otherwise it would keep a pointer to a dead object.
        source->SetSourceInfo(&entry);
        for (FakePushdownRenderer* renderer : renderers)
            renderer->Release();
    }
}

// A stream belongs to the families by its MIME type. A source belongs when none of its streams
// falls outside them, so one without streams counts as well.
TEST_F(SourceServicesTest, StreamsOfTheMakersFamilies)
{
    struct Case {
        const char* mimeType;
        bool family;
        uint32_t audioStreamNumber;
    };
    // The expected audio number is 6, the header's "StreamNumber", for the three auvela types.
    // 0xFFFFFFFF means that no audio stream was noted, as for the other family types.
    const Case cases[] = {
        {"audio/x-qj-auvela", true, 6},
        {"audio/x-qj-multirate-auvela", true, 6},
        {"audio/x-qj-multirate-auvela-live", true, 6},
        {"application/x-qj-kaldor", true, 0xFFFFFFFF},
        {"video/x-qj-vistrel", true, 0xFFFFFFFF},
        {"video/x-qj-multirate-vistrel", true, 0xFFFFFFFF},
        {"audio/mpeg", false, 0xFFFFFFFF},
        {nullptr, false, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mimeType ? c.mimeType : "no MIME type");
        // IsEWTWStream also notes the audio stream number in the source, so a source used for an
        // earlier row would still carry that row's 6.
        ScriptedTestSource* source = MakeSource({});
        IQZValues* header = c.mimeType ? Values({{"StreamNumber", 6}, {"MimeType", 0, c.mimeType}})
                                       : Values({{"StreamNumber", 6}});
        EXPECT_EQ(source->IsEWTWStream(header), c.family);
        EXPECT_EQ(source->m_ulAudioStreamNumber, c.audioStreamNumber);
        header->Release();
    }
    ScriptedTestSource* none = MakeSource({});
    EXPECT_TRUE(none->IsEWTWSource());
    // A null header is answered with false, even though the source as a whole counts as belonging.
    EXPECT_FALSE(none->IsEWTWStream(nullptr));

    SourceScript script;
    script.streamHeaders = {StreamHeader(1, "video/x-qj-vistrel"), StreamHeader(2, "audio/mpeg")};
    ScriptedTestSource* mixed = MakeSource(script);
    mixed->DeliverHeaders();
    // The audio/mpeg stream alone is enough to take the whole source out.
    EXPECT_FALSE(mixed->IsEWTWSource());
}

// Some interfaces depend on what the source has at the moment: the same question is asked before
// and after the headers and the buffering statistics arrive.
TEST_F(SourceServicesTest, InterfacesAnsweredOnCondition)
{
    SourceScript script;
    script.fileHeader = {{"Title", 0, "t", true}};
    ScriptedTestSource* source = MakeSource(script);
    void* out = nullptr;
    EXPECT_EQ(source->QueryInterface(IID_IQZBackChannel, &out), QZR_NOINTERFACE);
    EXPECT_EQ(source->QueryInterface(IID_IQZASMSource, &out), QZR_NOINTERFACE);
    EXPECT_EQ(source->QueryInterface(IID_IQZSourceBufferingStats3, &out), QZR_NOINTERFACE);
    // The refused queries leave no pointer behind that a caller might release by mistake.
    EXPECT_EQ(out, nullptr);

    source->DeliverHeaders();
    // The answer changes once the headers have been delivered. Each successful query adds a
    // reference, released right after the comparison.
    ASSERT_EQ(source->QueryInterface(IID_IQZASMSource, &out), QZR_OK);
    EXPECT_EQ(out, static_cast<IQZASMSource*>(source));
    static_cast<IQZASMSource*>(out)->Release();

    auto* stats = new FakeSourceBufferingStats;
    source->SetSrcBufStats(stats);
    ASSERT_EQ(source->QueryInterface(IID_IQZSourceBufferingStats3, &out), QZR_OK);
    // The pointer leads to the statistics object itself, not to the source.
    EXPECT_EQ(out, static_cast<IQZSourceBufferingStats3*>(stats));
    static_cast<IQZSourceBufferingStats3*>(out)->Release();

    // Interfaces the source lacks are asked of the file header.
    ASSERT_EQ(source->QueryInterface(IID_IQZValues, &out), QZR_OK);
    EXPECT_EQ(static_cast<IQZValues*>(out), source->GetFileHeader());
    static_cast<IQZValues*>(out)->Release();

    ASSERT_EQ(source->QueryInterface(IID_IUnknown, &out), QZR_OK);
    // The source has several interface bases, each with its own IUnknown part, so the cast names
    // the one that stands for the object's identity.
    EXPECT_EQ(out, static_cast<IUnknown*>(static_cast<IQZStreamSource*>(source)));
    static_cast<IUnknown*>(out)->Release();

    EXPECT_EQ(source->PacketReady(nullptr), QZR_FAIL);
    EXPECT_EQ(source->Subscribe(1, 0), QZR_OK);
    // The subscription is passed on to the source's ASM object with both numbers unchanged.
    EXPECT_TRUE(Logged(source->ASM()->calls, "Subscribe 1 0"));
}

// Alternate URLs wait in the entry's list and are handed out one at a time, but just until the
// source is initialised.
TEST_F(SourceServicesTest, AlternateURLsUntilTheSourceIsInitialised)
{
    ScriptedTestSource* source = MakeSource({});
    bool built = true;
    EXPECT_FALSE(source->HasAltURL());
    IQZBuffer* alternate = nullptr;
    ASSERT_EQ(CreateStringBufferCCF(alternate, "http://alt.test/a.qjm", platform), QZR_OK);
    entry.AddToAltURLList(alternate, 1);
    // The list keeps the text alive after this release, as the later GetAltURL shows.
    alternate->Release();
    EXPECT_TRUE(source->HasAltURL());
    // Without a URL object there is none to hand out.
    EXPECT_EQ(source->GetAltURL(built), nullptr);
    source->SetURL(new CQZURL("rtsp://example.test/a.qjm", platform));
    // The refused call above did not use up the alternate, which is still there now that the
    // source has a URL.
    char* text = source->GetAltURL(built);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "http://alt.test/a.qjm");
    EXPECT_TRUE(built);
    // The text is an array that belongs to the caller. Handing it out also took the alternate off
    // the list, so the next HasAltURL is false.
    delete[] text;
    EXPECT_FALSE(source->HasAltURL());

    alternate = nullptr;
    ASSERT_EQ(CreateStringBufferCCF(alternate, "http://alt.test/b.qjm", platform), QZR_OK);
    entry.AddToAltURLList(alternate, 0);
    alternate->Release();
    // The second alternate is still in the list; the initialised bit alone hides it.
    source->SetSourceStateBits(QZSource::STATE_INITIALIZED);
    EXPECT_FALSE(source->HasAltURL());
    EXPECT_EQ(source->GetAltURL(built), nullptr);
}

} // namespace
} // namespace engine_test
