// The event and advertisement renderer: what it claims, which sub-renderer a header chooses,
// the version check, velocity, prerolls, a second header and a renderer without context.
#include "framework/formats/kaldor/sync_renderer.h"

#include <gtest/gtest.h>

#include "framework/engine/renderer_factories.h"
#include "framework/formats/kaldor/sync_ad.h"
#include "framework/formats/kaldor/sync_mm.h"
#include "framework/formats/kaldor/sync_renderer_test_fakes.h"
#include "tests/support/kaldor_writer.h"

namespace {

enum class Sub { kNone, kEvents, kAds };

// A null sub-renderer fails both casts and gives kNone, so no separate null check is needed.
Sub SubOf(SyncRenderer* pRenderer)
{
    CSync* pSync = pRenderer->SubRenderer();
    if (dynamic_cast<CSyncMM*>(pSync))
        return Sub::kEvents;
    if (dynamic_cast<CSyncAd*>(pSync))
        return Sub::kAds;
    return Sub::kNone;
}

// The title's bytes go into the record without a terminating NUL.
std::vector<uint8_t> TitleRecord(uint16_t sequence, uint32_t start, const std::string& title)
{
    return KaldorEventPacket(sequence, start, 0xFFFFFFFF, kSyncTitleEvent, KaldorByteVector(title.begin(), title.end()));
}

TEST(SyncRendererTest, PluginInformationAndInterfaces)
{
    SyncRendererHarness h;
    bool bMultiple = false;
    const char* pszDescription = nullptr;
    const char* pszNotice = nullptr;
    const char* pszMore = nullptr;
    uint32_t ulVersion = 0;
    EXPECT_EQ(h.renderer->GetPluginInfo(bMultiple, pszDescription, pszNotice, pszMore, ulVersion), QZR_OK);
    EXPECT_TRUE(bMultiple);
    EXPECT_STREQ(pszDescription, "Tessolan Synchronized Renderer Plugin");
    EXPECT_EQ(ulVersion, 0xA0002CAEu);
    const char** ppTypes = nullptr;
    uint32_t ulGranularity = 0;
    EXPECT_EQ(h.renderer->GetRendererInfo(ppTypes, ulGranularity), QZR_OK);
    EXPECT_EQ(ulGranularity, 100u);
    std::vector<std::string> types;
    // Relies on the null entry at the end of the table to stop.
    for (; *ppTypes; ++ppTypes)
        types.push_back(*ppTypes);
    EXPECT_EQ(types, (std::vector<std::string>{"application/x-qj-tallivo", "syncMM/x-qj-vistrel", "application/x-qj-vendra"}));
    // Starts at 7 so that the 0 expected below must have been written by the call.
    uint32_t ulFlags = 7;
    IQZBuffer* pInfo = nullptr;
    EXPECT_EQ(h.renderer->GetDisplayType(ulFlags, pInfo), QZR_OK);
    EXPECT_EQ(ulFlags, 0u);

    // The first four are the renderer's own interfaces, the other six are answered by the context.
    // Each answer carries a reference, which is given back in the loop.
    for (const GUID* pIid : {&IID_IQZRenderer, &IID_IQZStatistics, &IID_IQZPlaybackVelocity, &IID_IQZPlugin,
                             &IID_IQZScheduler, &IID_IQZRegistry, &IID_IQZHyperNavigate, &IID_IQZEventManager,
                             &IID_IQZMediaMarkerManager, &IID_IQZCommonClassFactory}) {
        IUnknown* pAnswer = nullptr;
        EXPECT_EQ(static_cast<IQZPlugin*>(h.renderer)->QueryInterface(*pIid, reinterpret_cast<void**>(&pAnswer)), QZR_OK);
        ASSERT_NE(pAnswer, nullptr);
        pAnswer->Release();
    }
    // Services the renderer does not pass on.
    void* pOther = &h;
    // The test context does offer this interface, so the refusal comes from the renderer. pOther
    // starts non-null to show that a refusal clears it.
    EXPECT_EQ(static_cast<IQZPlugin*>(h.renderer)->QueryInterface(IID_IQZPreferences, &pOther), QZR_NOINTERFACE);
    EXPECT_EQ(pOther, nullptr);

    // The engine's create hook makes the renderer once it is installed.
    const QZRendererFactories saved = QZGetRendererFactories();
    InstallSyncRenderer();
    IUnknown* pMade = nullptr;
    EXPECT_EQ(SMMRENDER_QZCREATEINSTANCE(pMade), QZR_OK);
    ASSERT_NE(pMade, nullptr);
    IQZRenderer* pRenderer = nullptr;
    EXPECT_EQ(pMade->QueryInterface(IID_IQZRenderer, reinterpret_cast<void**>(&pRenderer)), QZR_OK);
    pRenderer->Release();
    pMade->Release();
    // QZGetRendererFactories hands out a reference to shared state, so the copy taken above is
    // written back and the installed hook does not outlast this test.
    QZGetRendererFactories() = saved;
}

TEST(SyncRendererTest, TheHeaderChoosesTheSubRenderer)
{
    struct ChoiceCase {
        const char* mime;
        const char* synchMM;
        Sub expected;
    };
    // "0" turns off events but not advertisements, "00" is not "0", and the upper-case type shows
    // that case matters. The empty MIME type makes a header without any MimeType property.
    const ChoiceCase cases[] = {
        {"application/x-qj-tallivo", nullptr, Sub::kEvents},
        {"syncMM/x-qj-vistrel", "1", Sub::kEvents},
        {"application/x-qj-tallivo", "0", Sub::kNone},
        {"application/x-qj-tallivo", "00", Sub::kEvents},
        {"application/x-qj-vendra", "0", Sub::kAds},
        {"APPLICATION/X-QJ-TALLIVO", nullptr, Sub::kNone},
        {"video/x-qj-vistrel", nullptr, Sub::kNone},
        {"", nullptr, Sub::kNone},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(std::string(c.mime) + " / " + (c.synchMM ? c.synchMM : "none"));
        SyncRendererHarness h;
        if (c.synchMM)
            h.context->preferences["SynchMM"] = c.synchMM;
        EXPECT_EQ(h.Start(c.mime, {{"Preroll", 5000}}), QZR_OK);
        EXPECT_EQ(SubOf(h.renderer), c.expected);
        // The preroll goes to 0 only for a stream that is rendered.
        uint32_t ulPreroll = 0;
        // The renderer changes the caller's header in place, so the harness's own pointer shows
        // the new value.
        h.headers.back()->GetPropertyULONG32("Preroll", ulPreroll);
        EXPECT_EQ(ulPreroll, c.expected == Sub::kNone ? 5000u : 0u);
        if (c.expected != Sub::kNone) {
            EXPECT_EQ(SyncText(h.renderer->SubRenderer()->SourceURL()), "http://server/show.kd");
        }
    }
}

TEST(SyncRendererTest, VersionsAboveTheSupportedOnesAskForAnUpgrade)
{
    struct VersionCase {
        const char* name;
        uint32_t value;
        QZRESULT expected;
    };
    // The minor number is bits 20 to 27: 0x000FFFFF is 0.0, 0x00100000 is 0.1, 0x00200000 is 0.2,
    // 0x0FFFFFFF is 0.255 and 0x10000000 is 1.0. The limits are 0.0 for StreamVersion and 0.1 for
    // ContentVersion, so 0x00100000 appears once with each result.
    const VersionCase cases[] = {
        {"StreamVersion", 0x00100000, QZR_FAIL},   {"ContentVersion", 0x00100000, QZR_OK},
        {"ContentVersion", 0x00200000, QZR_FAIL},  {"StreamVersion", 0x0FFFFFFF, QZR_FAIL},
        {"ContentVersion", 0x0FFFFFFF, QZR_FAIL},  {"StreamVersion", 0x000FFFFF, QZR_OK},
        {"ContentVersion", 0x000FFFFF, QZR_OK},    {"StreamVersion", 0x10000000, QZR_FAIL},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        SyncRendererHarness h;
        EXPECT_EQ(h.Start("application/x-qj-tallivo", {{c.name, c.value}}), c.expected);
        EXPECT_EQ(SubOf(h.renderer), c.expected == QZR_OK ? Sub::kEvents : Sub::kNone);
        EXPECT_EQ(h.context->Calls("upgrade"),
                  c.expected == QZR_OK ? std::vector<std::string>{}
                                       : std::vector<std::string>{"upgrade application/x-qj-tallivo"});
        // Packets and syncs of a refused stream do nothing.
        h.Packet(TitleRecord(1, 0, "T"));
        h.Sync(100);
        EXPECT_EQ(h.context->RegistryText("Player.Source0.Title"), c.expected == QZR_OK ? "T" : "");
    }
}

TEST(SyncRendererTest, OnlyNormalSpeedRendersButSeeksAlwaysPass)
{
    SyncRendererHarness h;
    ASSERT_EQ(h.Start("application/x-qj-tallivo"), QZR_OK);
    auto* pEvents = dynamic_cast<CSyncMM*>(h.renderer->SubRenderer());
    ASSERT_NE(pEvents, nullptr);
    h.Packet(TitleRecord(1, 0, "First"));
    EXPECT_EQ(h.renderer->SetVelocity(200, false, false), QZR_OK);
    EXPECT_EQ(h.renderer->GetVelocity(), 200);
    // At velocity 200 neither this packet nor the sync gets through, so the count stays at 1 and
    // even the first title is not shown.
    h.Packet(TitleRecord(2, 1, "Second"));
    h.Sync(50);
    EXPECT_EQ(pEvents->EventCount(), 1u);
    EXPECT_EQ(h.context->RegistryText("Player.Source0.Title"), "");
    // The seek still reaches the events, which empty their list.
    h.renderer->OnPreSeek(50, 0);
    EXPECT_EQ(pEvents->EventCount(), 0u);
    h.renderer->OnPostSeek(50, 0);
    // Back at 100, packets and syncs pass again. "First" cannot return because the seek emptied
    // the list, and "Second" never got into it.
    h.renderer->SetVelocity(100, false, false);
    h.Packet(TitleRecord(3, 0, "Third"));
    h.Sync(60);
    EXPECT_EQ(h.context->RegistryText("Player.Source0.Title"), "Third");
}

TEST(SyncRendererTest, ASecondHeaderReplacesTheSubRenderer)
{
    SyncRendererHarness h;
    ASSERT_EQ(h.Start("application/x-qj-tallivo"), QZR_OK);
    h.Packet(TitleRecord(1, 10, "Lost"));
    // The pending event goes with the old sub-renderer. The new one starts empty, so a sync at
    // 1000, well past the event's start of 10, shows nothing.
    EXPECT_EQ(h.renderer->OnHeader(h.Header("application/x-qj-tallivo")), QZR_OK);
    EXPECT_EQ(dynamic_cast<CSyncMM*>(h.renderer->SubRenderer())->EventCount(), 0u);
    h.Sync(1000);
    EXPECT_EQ(h.context->RegistryText("Player.Source0.Title"), "");
    EXPECT_EQ(h.renderer->OnHeader(h.Header("application/x-qj-vendra")), QZR_OK);
    EXPECT_EQ(SubOf(h.renderer), Sub::kAds);
}

TEST(SyncRendererTest, WithoutContext)
{
    // With false the harness skips InitPlugin but still starts the stream, so the renderer has a
    // source to ask but no services.
    SyncRendererHarness h(false);
    IUnknown* pContext = nullptr;
    EXPECT_EQ(h.renderer->GetContext(pContext), QZR_FAIL);
    void* p = &h;
    EXPECT_EQ(static_cast<IQZPlugin*>(h.renderer)->QueryInterface(IID_IQZScheduler, &p), QZR_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    // The preference counts as absent: the events are rendered, without any service.
    EXPECT_EQ(h.renderer->OnHeader(h.Header("application/x-qj-tallivo")), QZR_OK);
    ASSERT_EQ(SubOf(h.renderer), Sub::kEvents);
    // The source does have a URL, but without a context no class factory can make the buffer for
    // it.
    EXPECT_EQ(h.renderer->SubRenderer()->SourceURL(), nullptr);
    // The harness builds the packet with its own context, so this works although the renderer has
    // none. The event then has no registry to write to, and the title keeps its empty start value.
    h.Packet(TitleRecord(1, 0, "T"));
    h.Sync(100);
    EXPECT_EQ(h.context->RegistryText("Player.Source0.Title"), "");
}

}  // namespace
