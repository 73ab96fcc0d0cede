// Renderer set-up of a source entry: the MIME table, the renderer's start on its stream,
// granularity, set-up failures, display targets and registration with the bandwidth manager.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "framework/engine/renderer_factories.h"
#include "framework/engine/source_entry_test_fixture.h"
#include "framework/engine/stream_records.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/statistics_sets.h"
#include "tests/support/auvela_writer.h"

namespace engine_test {
namespace {

using EntrySetupTest = SourceEntryTest;

std::string NameOf(IUnknown* pRenderer)
{
    IQZPlugin* plugin = nullptr;
    if (!pRenderer || QZ_FAILED(pRenderer->QueryInterface(IID_IQZPlugin, reinterpret_cast<void**>(&plugin))))
        return "<none>";
    const std::string name = static_cast<FakeRenderer*>(plugin)->name;
    plugin->Release();
    return name;
}

// Runs the creation function alone, without an entry. For audio/x-qj-auvela the codec in
// "OpaqueData" decides: "ewac" leads to "hw", and whatever cannot be read as that leads to "ew".
TEST_F(EntrySetupTest, TheMimeTableMatchesWithoutCaseAndReadsTheAudioCodec)
{
    AuvelaV5Fields aacV5;
    aacV5.codecId = "ewac";
    AuvelaV4Fields aacV4;
    aacV4.codecId = "ewac";
    AuvelaV4Fields otherV4;
    otherV4.codecId = "abcd";
    AuvelaBytes notAHeader = AuvelaHeaderV5(aacV5);
    // One changed byte at the start spoils the magic while the codec field behind it still says
    // "ewac", so the case shows that the magic is checked first.
    notAHeader[0] = 'x';
    AuvelaBytes cut = AuvelaHeaderV5(aacV5);
    // The start of the header is intact here, but the data ends after 60 bytes. Creation still
    // succeeds and falls back to "ew".
    cut.resize(60);
    struct Case {
        const char* name;
        const char* mimeType;
        std::optional<AuvelaBytes> opaqueData;
        const char* renderer;
    };
    const Case cases[] = {
        {"no opaque data", "audio/x-qj-auvela", std::nullopt, "ew"},
        {"ewac, version 5", "AUDIO/X-QJ-Auvela", AuvelaHeaderV5(aacV5), "hw"},
        {"ewac, version 4", "audio/x-qj-auvela", AuvelaHeaderV4(aacV4), "hw"},
        {"another codec", "audio/x-qj-auvela", AuvelaHeaderV4(otherV4), "ew"},
        {"a wrong magic", "audio/x-qj-auvela", notAHeader, "ew"},
        {"a header cut short", "audio/x-qj-auvela", cut, "ew"},
        {"video", "Video/X-QJ-Vistrel", std::nullopt, "twx"},
        {"multi-rate video", "video/x-qj-multirate-vistrel", std::nullopt, "twx"},
        {"events", "application/x-qj-tallivo", std::nullopt, "smm"},
        {"image maps", "application/x-qj-IMAGEMAP", std::nullopt, "imgmap"},
        {"wma", "audio/x-qz-wma", std::nullopt, "wma"},
        {"wmv", "video/x-qz-wmv", std::nullopt, "wmv"},
        {"mpeg-4 audio", "audio/x-ewlf-mpeg4-generic", std::nullopt, "aud"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IQZValues* header = MakeScriptedValues(platform, {});
        // Without a value the property is left out altogether, which is a different case from a
        // property holding unreadable data.
        if (c.opaqueData) {
            ASSERT_EQ(SetBufferPropertyCCF(header, "OpaqueData", c.opaqueData->data(), uint32_t(c.opaqueData->size()),
                                           platform),
                      QZR_OK);
        }
        IUnknown* renderer = nullptr;
        EXPECT_EQ(QZCreateRendererForMimeType(c.mimeType, header, renderer), QZR_OK);
        EXPECT_EQ(NameOf(renderer), c.renderer);
        QZReleaseAndNull(renderer);
        header->Release();
    }

    IUnknown* renderer = nullptr;
    // An unlisted type gives QZR_NO_RENDERER and a null pointer; the null header is no obstacle.
    EXPECT_EQ(QZCreateRendererForMimeType("video/x-other", nullptr, renderer), QZR_NO_RENDERER);
    EXPECT_EQ(renderer, nullptr);
    // The types the MPEG-4 audio renderer lists reach it, in any letter case, once it is installed.
    EXPECT_EQ(QZCreateRendererForMimeType("audio/MPEG4-GENERIC", nullptr, renderer), QZR_NO_RENDERER);
    // The list ends with a null pointer. It is static because the factory table keeps only the
    // pointer, which has to stay valid after this statement.
    static const char* const kListed[] = {"audio/mpeg4-generic", "audio/MP4A-LATM", nullptr};
    QZGetRendererFactories().audMimeTypes = kListed;
    for (const char* type : {"audio/MPEG4-GENERIC", "audio/mp4a-latm"}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(QZCreateRendererForMimeType(type, nullptr, renderer), QZR_OK);
        EXPECT_EQ(NameOf(renderer), "aud");
        QZReleaseAndNull(renderer);
    }
    // The list adds its own types and nothing else, so an unlisted video type still finds no
    // renderer.
    EXPECT_EQ(QZCreateRendererForMimeType("video/H264", nullptr, renderer), QZR_NO_RENDERER);
    // A hook its subsystem has not filled counts as a failed creation.
    QZGetRendererFactories().twx = nullptr;
    // The code differs from that of an unknown type: the table knows this one, but there is no
    // function to call, hence QZR_NOTIMPL instead of QZR_NO_RENDERER.
    EXPECT_EQ(QZCreateRendererForMimeType("video/x-qj-vistrel", nullptr, renderer), QZR_NOTIMPL);
    EXPECT_EQ(renderer, nullptr);
}

// The hook may return a factory in place of a renderer. The creation function then has to take a
// plugin out of it, and this shows which one and what a failure gives.
TEST_F(EntrySetupTest, TheMpeg4AudioEntryMayHandOutAPluginFactory)
{
    auto* factory = new FakePluginFactory;
    // The test's own reference keeps the factory alive across both creations, until the Release at
    // the end.
    factory->AddRef();
    auto* first = new FakeRenderer("first");
    auto* last = new FakeRenderer("last");
    factory->Add(first);
    factory->Add(last);
    QZGetRendererFactories().aud = [factory](IUnknown*& pOut) {
        // Each call hands out a reference for the caller to release, so the hook has to add one
        // every time.
        factory->AddRef();
        pOut = factory;
        return QZR_OK;
    };
    IUnknown* renderer = nullptr;
    EXPECT_EQ(QZCreateRendererForMimeType("audio/x-ewlf-mpeg4-generic", nullptr, renderer), QZR_OK);
    // With two plugins in the factory the one added last is chosen.
    EXPECT_EQ(NameOf(renderer), "last");
    QZReleaseAndNull(renderer);

    factory->getPluginResult = QZR_FAIL;
    // The factory's error comes through as it is, and no half-made object is left in the out
    // pointer.
    EXPECT_EQ(QZCreateRendererForMimeType("audio/x-ewlf-mpeg4-generic", nullptr, renderer), QZR_FAIL);
    EXPECT_EQ(renderer, nullptr);
    factory->Release();
}

// The plain case with one audio and one video stream, followed from the renderer calls to what the
// player is told.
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
        // The whole log is compared, so an additional call or another order fails as well.
        EXPECT_EQ(renderer->log, (std::vector<std::string>{"InitPlugin", "StartStream", "OnHeader"}));
        // The cast goes through IQZStreamSource because that is the pointer SetupRenderer passes
        // to InitPlugin; through another base the address could differ for the same object.
        EXPECT_EQ(renderer->context, static_cast<IUnknown*>(static_cast<IQZStreamSource*>(entry->m_pSource)));
        EXPECT_EQ(renderer->player, static_cast<IUnknown*>(host->AsEntryHost()));
    }
    // The renderers wait in the begin list; the track has started.
    EXPECT_EQ(host->Count("EnterToBeginList"), 2);
    // Once for the whole track, while the check in the next line runs once for each of the two
    // streams.
    EXPECT_EQ(host->Count("GroupTrackStarted 0 0 0"), 1);
    EXPECT_EQ(host->Count("CheckTrackAndSourceOnTrackStarted"), 2);
    EXPECT_EQ(host->Count("SendDoneChangeLayout"), 1);
    EXPECT_EQ(host->presentationTime, 10000u);
    // Stream 1 is the audio stream of the script and stream 2 the video stream; SetupStreams sets
    // the flag from the MIME type.
    EXPECT_TRUE(entry->LookupRendererInfo(1)->secondFlags & RendererInfo::kAudioStream);
    EXPECT_FALSE(entry->LookupRendererInfo(2)->secondFlags & RendererInfo::kAudioStream);
}

TEST_F(EntrySetupTest, GranularityHasAFloorOf20AndThePlayersMinimumFollows)
{
    // The video renderer asks for 5, below the floor, and the audio renderer for 50, above it.
    hooks.configure = [](FakeRenderer* pRenderer) { pRenderer->granularity = pRenderer->name == "twx" ? 5 : 50; };
    host->minimumGranularity = 100;
    SourceInfo* entry = MakeEntry(AudioVideoScript());
    ASSERT_EQ(entry->InitializeAndSetupRendererSites(), QZR_OK);
    EXPECT_EQ(entry->LookupRendererInfo(1)->timeSyncGranularity, 50u);
    EXPECT_EQ(entry->LookupRendererInfo(2)->timeSyncGranularity, 20u);
    // The final value does not depend on the order of the streams: 100 goes to 50 and then 20, or
    // straight to 20, which 50 does not raise again.
    EXPECT_EQ(host->minimumGranularity, 20u);
}

// The first stream is playable and the second is not, which shows that the entry as a whole fails
// even though part of it has started.
TEST_F(EntrySetupTest, AnUnknownSecondStreamLeavesTheEntryUninitialisedWithAStickyError)
{
    SourceScript script;
    script.streamHeaders = {StreamHeader(1, "audio/x-qj-auvela", {{"Duration", 5000}}),
                            StreamHeader(2, "video/x-unknown", {{"Duration", 5000}})};
    SourceInfo* entry = MakeEntry(script);
    EXPECT_EQ(entry->InitializeAndSetupRendererSites(), QZR_NO_RENDERER);
    EXPECT_FALSE(entry->AreRenderersInitialized());
    ASSERT_NE(hooks.Last("ew"), nullptr);
    EXPECT_EQ(hooks.Last("ew")->Count("StartStream"), 1);
    // The start of the track is announced only after all streams have succeeded, so nothing was
    // sent here.
    EXPECT_EQ(host->Count("GroupTrackStarted"), 0);

    const size_t made = hooks.made.size();
    // The second call returns the remembered error before it reaches the factories, which the
    // unchanged number of made renderers proves.
    EXPECT_EQ(entry->InitializeAndSetupRendererSites(), QZR_NO_RENDERER);
    EXPECT_EQ(hooks.made.size(), made);

    // A stream header without a MIME type fails the set-up as uninitialised.
    SourceScript untyped;
    untyped.streamHeaders = {{{"StreamNumber", 1}, {"Duration", 5000}}};
    // This needs a new entry, since the error of the first one would hide the new result.
    EXPECT_EQ(MakeEntry(untyped)->InitializeAndSetupRendererSites(), QZR_NOT_INITIALIZED);
}

// Lets one step of the video renderer fail at a time. The calls column shows where the start
// stops, and that EndStream follows only a StartStream that succeeded. An InitPlugin failure comes
// out as QZR_NOT_INITIALIZED, the other two keep their code.
TEST_F(EntrySetupTest, FailingRendererStepsFailTheSetUp)
{
    struct Case {
        const char* what;
        QZRESULT initPlugin;
        QZRESULT startStream;
        QZRESULT onHeader;
        QZRESULT result;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"InitPlugin", QZR_FAIL, QZR_OK, QZR_OK, QZR_NOT_INITIALIZED, {"InitPlugin"}},
        {"StartStream", QZR_OK, QZR_INVALID_PARAMETER, QZR_OK, QZR_INVALID_PARAMETER, {"InitPlugin", "StartStream"}},
        {"OnHeader", QZR_OK, QZR_OK, QZR_INVALID_FILE, QZR_INVALID_FILE, {"InitPlugin", "StartStream", "OnHeader", "EndStream"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hooks.configure = [&c](FakeRenderer* pRenderer) {
            // The audio renderer keeps its succeeding defaults, so the failure has only one
            // source.
            if (pRenderer->name != "twx")
                return;
            pRenderer->initPluginResult = c.initPlugin;
            pRenderer->startStreamResult = c.startStream;
            pRenderer->onHeaderResult = c.onHeader;
        };
        // A new entry for each case, because a failed one would repeat the previous case's error.
        SourceInfo* entry = MakeEntry(AudioVideoScript());
        EXPECT_EQ(entry->InitializeAndSetupRendererSites(), c.result);
        EXPECT_FALSE(entry->AreRenderersInitialized());
        EXPECT_EQ(hooks.Last("twx")->log, c.calls);
        // The other stream is still set up.
        EXPECT_EQ(hooks.Last("ew")->Count("OnHeader"), 1);
    }
}

// With a record failure no renderer is made, yet the entry counts as initialised and its streams
// take part in the timing.
TEST_F(EntrySetupTest, ARefusedRecordingSetsUpTheStreamsWithoutRenderers)
{
    SourceInfo* entry = MakeEntry(AudioVideoScript());
    // InitializeRenderers tests this only for being non-zero.
    entry->m_pSource->m_ulRecordFailure = 0xFFFFFFFF;
    EXPECT_EQ(entry->InitializeAndSetupRendererSites(), QZR_OK);
    EXPECT_TRUE(entry->AreRenderersInitialized());
    EXPECT_TRUE(hooks.made.empty());
    EXPECT_EQ(entry->LookupRendererInfo(1)->renderer, nullptr);
    EXPECT_EQ(entry->LookupRendererInfo(2)->renderer, nullptr);
    // The player is told of the streams and gets them in its begin list just as if they had
    // renderers.
    EXPECT_EQ(host->Count("CheckTrackAndSourceOnTrackStarted"), 2);
    EXPECT_EQ(host->Count("EnterToBeginList"), 2);
    EXPECT_EQ(host->Count("GroupTrackStarted 0 0 0"), 1);
    // Their time syncs keep the floor spacing instead of coming back at once for ever.
    EXPECT_EQ(entry->LookupRendererInfo(1)->timeSyncGranularity, 20u);
    host->playing = true;
    host->BeginAll();
    host->audioTime = 100;
    EXPECT_EQ(entry->OnTimeSync(100), QZR_OK);
    // A sync that came due at once would run in one of these turns. The count of 0 below shows
    // that none did.
    for (int i = 0; i < 10; ++i)
        platform->Pump(0);
    EXPECT_EQ(host->Count("ProcessCurrentEvents"), 0);
}

// The audio stream comes first and fails, so the video factory must not be called at all: running
// out of memory ends the walk, unlike a missing renderer.
TEST_F(EntrySetupTest, OutOfMemoryWhileCreatingIsReportedAndEndsTheSetUp)
{
    hooks.failures = {{"ew", QZR_OUTOFMEMORY}};
    SourceInfo* entry = MakeEntry(AudioVideoScript());
    EXPECT_EQ(entry->InitializeAndSetupRendererSites(), QZR_OUTOFMEMORY);
    // The code in the text is the value of QZR_OUTOFMEMORY in hexadecimal, as the host's log
    // writes it.
    EXPECT_EQ(host->Count("Report 3 0x8007000E 0"), 1);
    EXPECT_EQ(hooks.Last("twx"), nullptr);
    EXPECT_FALSE(entry->AreRenderersInitialized());
}

// The first two cases have the same type and differ only in the header, which shows that the
// header wins. The last three show that the flag is off by default and that 1 alone turns it on,
// not 2.
TEST_F(EntrySetupTest, CanBeStoppedAnyTimeFromTheHeaderOrTheType)
{
    struct Case {
        const char* mimeType;
        std::vector<ScriptedProperty> more;
        bool stoppable;
    };
    const Case cases[] = {
        {"application/x-qj-tallivo", {}, true},
        {"application/x-qj-tallivo", {{"CanBeStoppedAnyTime", 0}}, false},
        {"audio/x-qj-auvela", {}, false},
        {"audio/x-qj-auvela", {{"CanBeStoppedAnyTime", 1}}, true},
        {"audio/x-qj-auvela", {{"CanBeStoppedAnyTime", 2}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mimeType);
        SourceScript script;
        script.streamHeaders = {StreamHeader(1, c.mimeType, c.more)};
        SourceInfo* entry = MakeEntry(script);
        ASSERT_EQ(entry->InitializeAndSetupRendererSites(), QZR_OK);
        EXPECT_EQ((entry->LookupRendererInfo(1)->streamInfo->flags & STREAM_INFO::kCanBeStoppedAnyTime) != 0,
                  c.stoppable);
    }
}

// The stream is counted before a renderer is looked for, so the count has to be taken back even
// though the set-up failed.
TEST_F(EntrySetupTest, AnObjectStreamIsCountedOnceAndReleasedOnce)
{
    SourceScript script;
    script.streamHeaders = {StreamHeader(1, "application/x-tq-objects")};
    SourceInfo* entry = MakeEntry(script);
    // No renderer plays the type, but the presentation counts as one with objects.
    EXPECT_EQ(entry->InitializeAndSetupRendererSites(), QZR_NO_RENDERER);
    EXPECT_EQ(host->objectStreams, 1);
    entry->DoCleanup(END_CODE_STOPPED);
    EXPECT_EQ(host->objectStreams, 0);
    // The first clean-up has already given the count back. A second one that did so again would
    // take the player below zero.
    entry->DoCleanup(END_CODE_STOPPED);
    EXPECT_EQ(host->objectStreams, 0);
}

// The video stream takes its "playto" from the region set beforehand, the audio stream has no
// region and gets its record's address.
TEST_F(EntrySetupTest, PlayToComesFromTheRegionOrTheRecordsAddress)
{
    // Bit 1 of the display flags marks a renderer that draws, and SetupRendererSites looks at
    // nothing else in them.
    hooks.configure = [](FakeRenderer* pRenderer) { pRenderer->displayFlags = pRenderer->name == "twx" ? 1 : 0; };
    SourceInfo* entry = MakeEntry(AudioVideoScript());
    // The stream's display target names a region before set-up.
    STREAM_INFO* video = nullptr;
    ASSERT_EQ(entry->m_pSource->GetStreamInfo(2, video), QZR_OK);
    // The set is made here by hand. DisplayTarget must keep it and read its region, not replace it
    // with an empty one.
    ASSERT_EQ(CreateValuesCCF(video->displayTarget, platform), QZR_OK);
    SetCStringPropertyCCF(video->displayTarget, "region", "main", platform, false);
    // With the layout clean-up set, the sites are set up with the flag off, which is the 0 at the
    // end of the logged call.
    host->layoutCleanup = true;
    ASSERT_EQ(entry->InitializeAndSetupRendererSites(), QZR_OK);
    EXPECT_EQ(PropertyText(video->displayTarget, "playto"), "main");
    // Only the drawing renderer is hooked to a site; the layout clean-up passes 0.
    EXPECT_EQ(host->Count("SetupRendererSite"), 1);
    EXPECT_EQ(host->Count("SetupRendererSite main 0"), 1);

    STREAM_INFO* audio = nullptr;
    ASSERT_EQ(entry->m_pSource->GetStreamInfo(1, audio), QZR_OK);
    char address[24];
    // The same format as in DisplayTarget. An address of up to 12 hex digits gives at most 14
    // characters, so the limit there cuts nothing and the texts agree.
    std::snprintf(address, sizeof address, "%#010lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(audio)));
    EXPECT_EQ(PropertyText(audio->displayTarget, "playto"), address);
}

// Both directions can be repeated: a second call succeeds and changes nothing, so callers need not
// keep track of the state themselves.
TEST_F(EntrySetupTest, RegistrationWithTheBandwidthManagerHappensOnce)
{
    SourceInfo* entry = MakeEntry(AudioVideoScript());
    EXPECT_EQ(entry->Register(), QZR_OK);
    EXPECT_EQ(entry->Register(), QZR_OK);
    // The list is compared as a whole, so a source entered twice would fail here.
    EXPECT_EQ(host->bandwidthManager->GetRegisteredSources(), std::vector<QZSource*>{entry->m_pSource});
    EXPECT_TRUE(entry->m_ulState & SourceInfo::STATE_REGISTERED);
    EXPECT_EQ(entry->UnRegister(), QZR_OK);
    EXPECT_TRUE(host->bandwidthManager->GetRegisteredSources().empty());
    EXPECT_FALSE(entry->m_ulState & SourceInfo::STATE_REGISTERED);
    EXPECT_EQ(entry->UnRegister(), QZR_OK);
}

// Closing a persistent entry is refused with QZR_FAIL. The source and the renderer records stay,
// the player gets the entry's data instead, and the entry is taken off the count of active
// sources.
TEST_F(EntrySetupTest, APersistentEntryKeepsItsRenderersWhenClosed)
{
    SourceInfo* entry = MakeEntry(AudioVideoScript());
    ASSERT_EQ(entry->InitializeAndSetupRendererSites(), QZR_OK);
    // Set only after the set-up, which treats persistent entries differently, for instance when it
    // advises the sink.
    entry->m_ulState |= SourceInfo::STATE_PERSISTENT;
    entry->m_unTrackIndex = 3;
    EXPECT_EQ(entry->CloseRenderers(), QZR_FAIL);
    EXPECT_NE(entry->m_pSource, nullptr);
    EXPECT_NE(entry->LookupRendererInfo(1), nullptr);
    EXPECT_EQ(host->Count("UpdatePersistentSrcInfo"), 1);
    // The entry no longer counts among the active sources.
    EXPECT_FALSE(entry->m_ulState & SourceInfo::STATE_COUNTED_ACTIVE);
    EXPECT_EQ(host->activeSources, 0);
    entry->m_ulState &= ~SourceInfo::STATE_PERSISTENT;
}

// The renderer advise sink of a persistent component, recording what it is told.
class RecordingAdviseSink final : public IQZRendererAdviseSink, public CallLog {
public:
    virtual ~RecordingAdviseSink() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZRendererAdviseSink), QZ_QI_ENTRY(IQZRendererAdviseSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT TrackDurationSet(uint16_t unGroup, uint16_t unTrack, uint32_t ulDuration, uint32_t ulDelay,
                              bool bLive) override
    {
        // The numbers follow the name with a space between them, so group 0, track 0, a duration
        // of 10000, no delay and not live read "TrackDurationSet 0 0 10000 0 0".
        return Log("TrackDurationSet", unGroup, unTrack, ulDuration, ulDelay, bLive ? 1 : 0);
    }
    QZRESULT RepeatedTrackDurationSet(const char*, uint32_t ulDuration, bool) override
    {
        return Log("RepeatedTrackDurationSet", ulDuration);
    }
    QZRESULT TrackUpdated(uint16_t unGroup, uint16_t unTrack, IQZValues*) override
    {
        return Log("TrackUpdated", unGroup, unTrack);
    }
    QZRESULT RendererInitialized(IUnknown*, IUnknown* pStream, IQZValues* pProps) override
    {
        uint32_t duration = 0;
        pProps->GetPropertyULONG32("Duration", duration);
        // Pointers change from run to run, so only the presence of the stream is logged. The last
        // number tells whether the properties carry the id "track" that the test gives its entry.
        return Log("RendererInitialized", pStream ? 1 : 0, duration, PropertyText(pProps, "id") == "track" ? 1 : 0);
    }
    QZRESULT RendererClosed(IUnknown*, IQZValues* pProps) override
    {
        uint32_t stream = 0;
        // The stream number comes from the properties, which lets the test see which renderer was
        // closed and in what order.
        pProps->GetPropertyULONG32("StreamNumber", stream);
        return Log("RendererClosed", stream);
    }
};

TEST_F(EntrySetupTest, TheComponentsAdviseSinkHearsOfTheTrackAndItsRenderers)
{
    auto* sink = new RecordingAdviseSink;
    sink->AddRef();
    host->adviseSink = sink;
    // The host gives out the sink for this component, so the entry below has to carry the same
    // number.
    host->adviseSinkComponentId = 5;
    SourceInfo* entry = MakeEntry(AudioVideoScript());
    entry->m_ulPersistentComponentId = 5;
    entry->m_trackId = "track";
    ASSERT_EQ(entry->InitializeAndSetupRendererSites(), QZR_OK);
    // The duration comes once and before the first renderer, though each stream passes through the
    // same function; after it there is one line for each renderer.
    EXPECT_EQ(sink->log, (std::vector<std::string>{"TrackDurationSet 0 0 10000 0 0", "RendererInitialized 1 10000 1",
                                                   "RendererInitialized 1 10000 1"}));
    // Emptied so that the next comparison sees the clean-up alone.
    sink->log.clear();
    entry->RenderersCleanup();
    EXPECT_EQ(sink->log, (std::vector<std::string>{"RendererClosed 1", "RendererClosed 2"}));
}

// Only the video renderer offers statistics and frame information here, so the audio renderer
// shows that those without them are passed over without an error.
TEST_F(EntrySetupTest, StatisticsAndFirstFramesOfTheRenderersThatOfferThem)
{
    hooks.configure = [](FakeRenderer* pRenderer) {
        pRenderer->answersStatistics = pRenderer->name == "twx";
        pRenderer->answersFrameInfo = pRenderer->name == "twx";
    };
    SourceInfo* entry = MakeEntry(AudioVideoScript());
    // No renderer exists yet, so there is none that could have shown a frame.
    EXPECT_FALSE(entry->FirstFrameDisplayed());
    // The video stream's statistics key, as the source's subclass keeps it.
    const uint32_t key = platform->Registry()->AddComp("EntryStream2");
    STREAM_INFO* record = nullptr;
    ASSERT_EQ(entry->m_pSource->GetStreamInfo(2, record), QZR_OK);
    STREAM_STATS stats(platform, key);
    // The record only borrows this local object. It has to be in place before the set-up, which
    // hands the key to the renderer, and is taken out again below before the object goes out of
    // scope.
    record->streamStats = &stats;
    ASSERT_EQ(entry->InitializeAndSetupRendererSites(), QZR_OK);
    FakeRenderer* video = hooks.Last("twx");
    EXPECT_EQ(video->Calls("InitializeStatistics"), std::vector<std::string>{"InitializeStatistics " + std::to_string(key)});
    entry->ReInitializeStats();
    // The renderer is given its statistics a second time without being made or started again.
    EXPECT_EQ(video->Count("InitializeStatistics"), 2);
    EXPECT_EQ(hooks.Last("ew")->Count("InitializeStatistics"), 0);
    record->streamStats = nullptr;
    // Only the renderer that tells of its frames counts.
    EXPECT_FALSE(entry->FirstFrameDisplayed());
    video->firstFrameDisplayed = true;
    // The one renderer with frame information decides; the audio renderer, which has none, does
    // not hold the answer back.
    EXPECT_TRUE(entry->FirstFrameDisplayed());
}

} // namespace
} // namespace engine_test
