// The event road end to end: a plain version 4 Auvela file and its companion event file open
// through the Kaldor plug-in over the file-system manager; their packets, in time order, go to
// the event renderer made through the engine's create entry, which sets the title, resolves a
// marker through the engine's marker manager, fires a renderer event through the engine's event
// manager and opens a web page through the player's navigator. An advertisement stream logs its
// schedule to the source.
#include <gtest/gtest.h>

#include "framework/engine/media_marker_manager.h"
#include "framework/engine/player_hyper_navigate.h"
#include "framework/engine/renderer_event_manager.h"
#include "framework/engine/renderer_factories.h"
#include "framework/formats/kaldor/kaldor_pool_fakes.h"
#include "framework/formats/kaldor/sync_mm.h"
#include "framework/formats/kaldor/sync_renderer_test_fakes.h"

namespace {

// What the engine's managers and the client's navigator hand on, in one ordered list.
class RoadObserver final : public IQZEventSink, public IQZMediaMarkerSink, public IQZHyperNavigate {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZEventSink), QZ_QI_ENTRY(IQZEventSink),
                                            QZ_QI_ENTRY(IQZMediaMarkerSink), QZ_QI_ENTRY(IQZHyperNavigate)};
        return QIFind(entries, iid, out);
    }
    // The observer lives on the test's stack, so the counts are fixed and Release never deletes
    // it.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    QZRESULT EventFired(IQZBuffer* pURL, IQZBuffer*, IQZBuffer* pName, IQZValues* pProperties) override
    {
        IQZBuffer* pValue = nullptr;
        // The dash stands for an event without a property n, so a missing value shows up in the
        // compared text.
        std::string n = "-";
        if (pProperties && QZ_SUCCEEDED(pProperties->GetPropertyCString("n", pValue))) {
            n = SyncText(pValue);
            pValue->Release();
        }
        seen.push_back("event " + SyncText(pName) + " n=" + n + " from " + SyncText(pURL));
        return QZR_OK;
    }
    QZRESULT OnMarkerResolved(IQZBuffer* pURL, IQZBuffer* pName, uint32_t ulTime, IQZValues*) override
    {
        seen.push_back("marker " + SyncText(pName) + " at " + std::to_string(ulTime) + " from " + SyncText(pURL));
        return QZR_OK;
    }
    QZRESULT GoToURL(const char* pszURL, const char* pszTarget) override
    {
        seen.push_back(std::string("open ") + pszURL + " in " + pszTarget);
        return QZR_OK;
    }

    std::vector<std::string> seen;
};

// A record is the 16-bit type followed directly by the text; no length or terminator is added
// here.
KaldorByteVector RoadRecord(uint16_t type, const std::string& text)
{
    KaldorBytes b;
    b.U16(type).Raw(text);
    return b.Bytes();
}

TEST(SyncEventsRoadTest, APlainFilesEventsReachTheEnginesManagers)
{
    // The audio: 40 blocks of 100 ms.
    KaldorAuvelaV4Fields fields;
    // At 120000 bytes a minute, or 2000 a second, a block of 200 bytes lasts 100 ms, so the 40
    // blocks make 4 seconds of audio.
    fields.interleaveFactor = 4;
    fields.blockSize = 200;
    fields.bytesPerMinute = 120000;
    fields.codecId = "cook";
    fields.texts[0] = "Plain show";
    const KaldorByteVector audio(40 * 200, 0x5A);
    // The first number of an entry is its time in tenths of a second: the marker's 10 is reported
    // as 1000 ms below. All five entries fall within the 4 seconds of audio.
    const KaldorByteVector companion = KaldorCompanionFile({
        {5, 30, RoadRecord(kSyncTitleEvent, "Chapter one")},
        {10, 0xFFFFFFFF, RoadRecord(kSyncURLEvent, "marker://intro")},
        {15, 40, RoadRecord(kSyncURLEvent, "&&cues&&tq-event:cue?n=1")},
        {20, 40, RoadRecord(kSyncURLEvent, "&&_blank&&http://example.com/page.html")},
        {25, 40, RoadRecord(kSyncURLEvent, "command:stop")},
    });
    KaldorPoolHarness files;
    files.pool.files["media/show.ew"] = KaldorPlainAuvelaV4(fields, audio);
    // The test never names the companion to the plug-in: it opens only show.ew, and the second
    // stream comes from this neighbouring path.
    files.pool.files["media/show.ewe"] = companion;
    files.Start("media/show.ew");
    ASSERT_EQ(files.Open(), QZR_OK);
    files.Headers();
    ASSERT_EQ(files.Streams(), 2);
    files.Play();
    const auto delivered = files.Delivered();
    // 40 audio blocks and 5 event records make 45 packets.
    ASSERT_EQ(delivered.size(), 45u);
    // Neighbours may share a time, as an event can fall exactly on an audio block; only a step
    // backwards fails.
    for (size_t i = 1; i < delivered.size(); ++i)
        EXPECT_LE(delivered[i - 1].second, delivered[i].second) << i;
    EXPECT_EQ(std::count_if(delivered.begin(), delivered.end(), [](const auto& p) { return p.first == 1; }), 5);

    // The renderer of the event stream, with the engine's own managers.
    const QZRendererFactories saved = QZGetRendererFactories();
    InstallSyncRenderer();
    SyncTestContext* context = new SyncTestContext;
    context->AddRef();
    RoadObserver observer;
    auto* events = new CRendererEventManager(context->AsUnknown());
    events->AddRef();
    events->AddEventSink(&observer);
    auto* markers = new CQZMediaMarkerManager(context->AsUnknown());
    markers->AddRef();
    markers->AddMediaMarkerSink(&observer);
    auto* navigator = new PlayerHyperNavigate;
    navigator->AddRef();
    // The observer takes the place of the client's own navigator, so a page request that passes
    // through the player's navigator ends in its GoToURL.
    navigator->Init(context->AsUnknown(), &observer, nullptr);
    // Each interface id is paired with a pointer cast to that same interface, through which the
    // renderer reaches the real managers instead of fakes.
    context->services = {{&IID_IQZEventManager, static_cast<IQZEventManager*>(events)},
                         {&IID_IQZMediaMarkerManager, static_cast<IQZMediaMarkerManager*>(markers)},
                         {&IID_IQZHyperNavigate, static_cast<IQZHyperNavigate*>(navigator)}};
    auto* stream = new SyncTestStream;
    stream->AddRef();
    // The marker and event lines expected below end with this URL, which shows that it is taken
    // from the stream's source.
    stream->Source()->url = "file:///media/show.ew";
    QZClientRegistry* registry = context->Registry();
    registry->AddComp("Player");
    registry->AddComp("Player.Source0");
    registry->AddComp("Player.Source0.Stream1");
    // The components are added from the outermost inwards; the id of the last one is what
    // InitializeStatistics receives.
    const uint32_t rendererId = registry->AddComp("Player.Source0.Stream1.Renderer");
    // The source's statistics entries that text events write.
    IQZBuffer* pEmpty = nullptr;
    CreateStringBufferCCF(pEmpty, "", context->AsUnknown());
    registry->AddStr("Player.Source0.Title", pEmpty);
    pEmpty->Release();

    IUnknown* pMade = nullptr;
    ASSERT_EQ(SMMRENDER_QZCREATEINSTANCE(pMade), QZR_OK);
    IQZPlugin* plugin = nullptr;
    IQZRenderer* renderer = nullptr;
    IQZStatistics* statistics = nullptr;
    // Each successful query adds a reference, so the three interfaces and pMade are released
    // separately at the end of this part.
    pMade->QueryInterface(IID_IQZPlugin, reinterpret_cast<void**>(&plugin));
    pMade->QueryInterface(IID_IQZRenderer, reinterpret_cast<void**>(&renderer));
    pMade->QueryInterface(IID_IQZStatistics, reinterpret_cast<void**>(&statistics));
    ASSERT_TRUE(plugin && renderer && statistics);
    plugin->InitPlugin(context->AsUnknown());
    renderer->StartStream(stream, nullptr);
    statistics->InitializeStatistics(rendererId);
    // The header is the one the file format produced for stream 1, not one built by hand, so this
    // step joins the two halves of the road.
    ASSERT_EQ(renderer->OnHeader(files.StreamHeader(1)), QZR_OK);

    std::string title = context->RegistryText("Player.Source0.Title");
    // Packets of stream 1 go to the renderer, while the audio packets serve as the clock: each
    // one's time becomes a time sync. Since the packets are in time order, an event has been
    // delivered before the clock moves beyond it.
    for (const auto& packet : files.response.packets) {
        if (packet.stream == 1) {
            IQZBuffer* pBuffer = nullptr;
            Bufferize(pBuffer, context->AsUnknown(), packet.payload.data(), uint32_t(packet.payload.size()));
            IQZPacket* pPacket = nullptr;
            CreateInstanceCCF(IID_IQZPacket, reinterpret_cast<void**>(&pPacket), context->AsUnknown());
            pPacket->Set(pBuffer, packet.time, 1, packet.flags, packet.rule);
            renderer->OnPacket(pPacket, 0);
            pPacket->Release();
            pBuffer->Release();
            continue;
        }
        renderer->OnTimeSync(packet.time);
        // Callbacks may schedule further callbacks, so the scheduler is run until it has nothing
        // left; otherwise their effects could show up after a later sync.
        while (context->Scheduler()->RunAll()) {
        }
        const std::string now = context->RegistryText("Player.Source0.Title");
        // A title change reaches the registry and not the observer, so it is detected by
        // comparison and added to the same list, which keeps its place among the other events.
        if (now != title)
            observer.seen.push_back("title " + now);
        title = now;
    }
    // Five records give four entries, since command:stop reaches none of the observed receivers.
    // The order follows the record times of 500, 1000, 1500 and 2000 ms, and comparing the whole
    // list also rules out repeated events.
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"title Chapter one",
                                                       "marker intro at 1000 from file:///media/show.ew",
                                                       "event cue n=1 from file:///media/show.ew",
                                                       "open http://example.com/page.html in _blank"}));

    renderer->EndStream();
    renderer->Release();
    statistics->Release();
    plugin->Release();
    pMade->Release();

    // An advertisement stream logs its schedule to the source.
    ASSERT_EQ(SMMRENDER_QZCREATEINSTANCE(pMade), QZR_OK);
    pMade->QueryInterface(IID_IQZPlugin, reinterpret_cast<void**>(&plugin));
    pMade->QueryInterface(IID_IQZRenderer, reinterpret_cast<void**>(&renderer));
    plugin->InitPlugin(context->AsUnknown());
    renderer->StartStream(stream, nullptr);
    IQZValues* pAdHeader = nullptr;
    CreateValuesCCF(pAdHeader, context->AsUnknown());
    SetCStringPropertyCCF(pAdHeader, "MimeType", "application/x-qj-vendra", context->AsUnknown());
    const std::string schedule = "500,1000,spring-sale";
    // The size leaves out the string's terminating zero, so the reader has to rely on the buffer's
    // size to find the end of the text.
    SetBufferPropertyCCF(pAdHeader, "OpaqueData", reinterpret_cast<const uint8_t*>(schedule.data()),
                         uint32_t(schedule.size()), context->AsUnknown());
    ASSERT_EQ(renderer->OnHeader(pAdHeader), QZR_OK);
    // The ad spans 500 to 1500, so syncs up to 2000 pass both of its ends.
    for (uint32_t t = 0; t <= 2000; t += 100)
        renderer->OnTimeSync(t);
    // Both parts share the stream's source, so the exact comparison also shows that the event
    // renderer wrote nothing to this log.
    EXPECT_EQ(stream->Source()->log, (std::vector<std::string>{"ADSTART spring-sale", "ADEND spring-sale,1000"}));
    renderer->EndStream();
    pAdHeader->Release();
    renderer->Release();
    plugin->Release();
    pMade->Release();

    navigator->Close();
    navigator->Release();
    markers->Close();
    markers->Release();
    events->Close();
    events->Release();
    stream->Release();
    context->services.clear();
    context->Release();
    // The accessor returns a reference, so this assignment writes the saved copy back into the
    // shared table.
    QZGetRendererFactories() = saved;
}

}  // namespace
