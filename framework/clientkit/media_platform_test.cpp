/*
 * Tests the platform object from outside: which services it answers, in what order it looks for a
 * maker of a class id, what a child takes from its parent, and how Reset, Close and open behave.
 * The fixture creates a fresh platform for each test but leaves Init to the test, because the
 * context passed there decides what is available. TearDown then checks reference counts and the
 * global object count, so a test must release whatever it obtained. The last test uses no fixture
 * and works on the process-wide open state.
 */
#include "framework/clientkit/media_platform.h"

#include <gtest/gtest.h>

#include "framework/clientkit/media_platform_hooks.h"
#include "framework/engine/client_engine.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/sources/rtsp_client_interfaces.h"
#include "tests/support/clientkit/platform_init_context.h"

namespace {

using clientkit_test::MakeRecordingObject;
using clientkit_test::PlatformInitContext;
using clientkit_test::RecordingContextUser;

// The two ids differ only in the last digit of the first field, so a match has to compare that
// field in full.
inline constexpr GUID kHookedClassId = {0x12345678, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID kUnknownClassId = {0x12345679, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};

class MediaPlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read before the platform is made, so that TearDown can demand the same number once it is
        // gone.
        startCount = CQZBaseCountingObject::m_lNumObjects.load();
        context->AddRef();
        platform = CQZMediaPlatform::CreateInstance(nullptr, nullptr);
        platform->AddRef();
    }
    void TearDown() override
    {
        // The hooks are static and outlive the platform, so one left behind would change what
        // later tests create.
        QZMediaPlatformHooks::RegisterCreateHook(kHookedClassId, nullptr);
        QZMediaPlatformHooks::SetVideoSiteHook(nullptr);
        // Close comes first so that the platform lets go of what it holds; the Release after it
        // must then be the last one.
        platform->Close();
        // Nothing the platform made still holds it.
        EXPECT_EQ(platform->Release(), 0u);
        EXPECT_EQ(context->Release(), 0u);
        EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), startCount);
    }
    template <class I>
    I* Create(const GUID& clsid, IQZCommonClassFactory* factory = nullptr)
    {
        void* object = nullptr;
        EXPECT_EQ((factory ? factory : platform)->CreateInstance(clsid, &object), QZR_OK);
        return static_cast<I*>(object);
    }

    int32_t startCount = 0;
    PlatformInitContext* context = new PlatformInitContext;
    CQZMediaPlatform* platform = nullptr;
};

TEST_F(MediaPlatformTest, InitOnceAndTheBasicServices)
{
    ASSERT_EQ(platform->Init(nullptr), QZR_OK);
    // A second Init without a Close in between is refused.
    EXPECT_EQ(platform->Init(nullptr), QZR_FAIL);
    uint32_t version = 0;
    platform->GetVersion(version);
    EXPECT_EQ(version, 0x10002880u);
    struct Case {
        const GUID* iid;
        bool answered;
    };
    // Init got no context, so preferences have no source and are refused. Cookies and net
    // interfaces are refused by the platform services pass itself, and the download manager
    // because nothing here can make one.
    const Case cases[] = {
        {&IID_IQZScheduler, true},        {&IID_IQZScheduler2, true},      {&IID_IQZMutex, true},
        {&IID_IQZRegistry, true},         {&IID_IQZMediaPlatformKicker, true}, {&IID_IQZMediaPlatformKicker2, true},
        {&IID_IQZCookies, false},         {&IID_IQZNetInterfaces, false},  {&IID_IQZPreferences, false},
        {&IID_IQZDownloadManager, false}, {&kUnknownClassId, false},
    };
    for (const Case& c : cases) {
        IUnknown* answer = nullptr;
        const QZRESULT res = platform->QueryInterface(*c.iid, reinterpret_cast<void**>(&answer));
        EXPECT_EQ(res, c.answered ? QZR_OK : QZR_NOINTERFACE) << std::hex << c.iid->Data1;
        // A refusal must also leave the pointer null, not just return the code.
        EXPECT_EQ(answer != nullptr, c.answered);
        QZReleaseAndNull(answer);
    }
    EXPECT_EQ(platform->Purge(), QZR_NOTIMPL);
}

TEST_F(MediaPlatformTest, BuiltInTableAndUnknownClassIds)
{
    ASSERT_EQ(platform->Init(nullptr), QZR_OK);
    auto* values = Create<IQZValues2>(IID_IQZValues2);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->SetPropertyULONG32("Bandwidth", 5), QZR_OK);
    uint32_t got = 0;
    // Written as "Bandwidth" and read as "bandwidth": property names ignore case.
    EXPECT_EQ(values->GetPropertyULONG32("bandwidth", got), QZR_OK);
    EXPECT_EQ(got, 5u);
    values->Release();
    // These class ids need no context and no hook.
    for (const GUID* clsid : {&IID_IQZBuffer, &IID_IQZPacket, &IID_IQZList, &IID_IQZEvent, &IID_IQZMutex,
                              &IID_IQZRequest, &IID_IQZRegistry, &IID_IQZKeyValueList, &IID_IQZScheduler,
                              &IID_IQZRTSPClientProtocol}) {
        IUnknown* object = Create<IUnknown>(*clsid);
        EXPECT_NE(object, nullptr) << std::hex << clsid->Data1;
        QZReleaseAndNull(object);
    }
    void* object = nullptr;
    EXPECT_EQ(platform->CreateInstance(kUnknownClassId, &object), QZR_FAIL);
    EXPECT_EQ(object, nullptr);
    // The pacing hook and the site hook are not filled: a failed creation.
    EXPECT_TRUE(QZ_FAILED(platform->CreateInstance(IID_IQZPaceMaker, &object)));
    // The windowed site depends on the site hook, and its absence is reported as QZR_OUTOFMEMORY
    // rather than the QZR_FAIL of an unknown class id.
    EXPECT_EQ(platform->CreateInstance(IID_IQZSiteWindowed, &object), QZR_OUTOFMEMORY);
}

TEST_F(MediaPlatformTest, GeneralTypesTrySiteHookRegisteredHooksExternalFactoryThenParent)
{
    // The external factory could make both ids, so when the hook makes kHookedClassId below, it is
    // by order and not for want of another maker.
    context->makes = {kHookedClassId, kUnknownClassId};
    ASSERT_EQ(platform->Init(static_cast<IQZPreferences*>(context)), QZR_OK);

    auto* external = Create<RecordingContextUser>(kUnknownClassId);
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(external->madeBy, "external");
    // An object from the external factory is registered with the platform that was asked to create
    // it.
    EXPECT_EQ(external->registeredContext, static_cast<IUnknown*>(static_cast<IQZMediaPlatform*>(platform)));
    external->Release();

    QZMediaPlatformHooks::RegisterCreateHook(kHookedClassId, [](const GUID&, IUnknown*, void** ppObject) {
        return MakeRecordingObject("hook", ppObject);
    });
    auto* hooked = Create<RecordingContextUser>(kHookedClassId);
    ASSERT_NE(hooked, nullptr);
    EXPECT_EQ(hooked->madeBy, "hook");
    hooked->Release();

    // A site hook that returns null ends the search: the result is a failure, and the check on
    // asked shows that the external factory was not tried instead. The same check shows that the
    // registered hook kept kHookedClassId away from that factory.
    QZMediaPlatformHooks::SetVideoSiteHook([]() -> IUnknown* { return nullptr; });
    void* object = nullptr;
    EXPECT_EQ(platform->CreateInstance(IID_IQZSiteWindowed, &object), QZR_OUTOFMEMORY);
    EXPECT_TRUE(std::none_of(context->asked.begin(), context->asked.end(),
                             [](const GUID& id) { return IsEqualGUID(id, IID_IQZSiteWindowed) || IsEqualGUID(id, kHookedClassId); }));

    // A child without an external factory of its own asks its parent's.
    IQZMediaPlatform* child = nullptr;
    ASSERT_EQ(platform->CreateChildContext(child), QZR_OK);
    ASSERT_EQ(child->Init(nullptr), QZR_OK);
    IQZCommonClassFactory* childFactory = nullptr;
    ASSERT_EQ(child->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&childFactory)), QZR_OK);
    auto* fromParent = Create<RecordingContextUser>(kUnknownClassId, childFactory);
    ASSERT_NE(fromParent, nullptr);
    // The parent's factory made the object, yet its context is the child, since the child was the
    // one asked.
    EXPECT_EQ(fromParent->registeredContext, static_cast<IUnknown*>(child));
    fromParent->Release();
    childFactory->Release();
    // The child is closed and released before TearDown, where the parent's last Release has to
    // reach zero.
    child->Close();
    child->Release();
}

TEST_F(MediaPlatformTest, ChildPassesServicesAndPluginPathsToItsParent)
{
    ASSERT_EQ(platform->Init(nullptr), QZR_OK);
    IQZMediaPlatform* child = nullptr;
    ASSERT_EQ(platform->CreateChildContext(child), QZR_OK);
    ASSERT_EQ(child->Init(nullptr), QZR_OK);
    IQZRegistry* parentRegistry = nullptr;
    IQZRegistry* childRegistry = nullptr;
    ASSERT_EQ(platform->QueryInterface(IID_IQZRegistry, reinterpret_cast<void**>(&parentRegistry)), QZR_OK);
    ASSERT_EQ(child->QueryInterface(IID_IQZRegistry, reinterpret_cast<void**>(&childRegistry)), QZR_OK);
    // Equal pointers show that the child hands on its parent's object and does not make a registry
    // of its own.
    EXPECT_EQ(parentRegistry, childRegistry);
    // Made on the scheduler's own thread, the child uses its parent's scheduler.
    IQZScheduler* parentScheduler = nullptr;
    IQZScheduler* childScheduler = nullptr;
    platform->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&parentScheduler));
    child->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&childScheduler));
    EXPECT_EQ(parentScheduler, childScheduler);
    EXPECT_EQ(child->Purge(), QZR_NOTIMPL);

    // The child's path lands in the parent's table. The next call repeats the name in another case
    // and the one after it repeats the path in another case; both answer QZR_OK without adding an
    // entry, so the count stays at 1 after three calls.
    EXPECT_EQ(child->AddPluginPath("codecs", "/usr/lib/vortane"), QZR_OK);
    EXPECT_EQ(platform->AddPluginPath("CODECS", "/elsewhere"), QZR_OK);
    EXPECT_EQ(platform->AddPluginPath("other", "/USR/LIB/VORTANE"), QZR_OK);
    EXPECT_EQ(platform->PluginPathCount(), 1u);
    EXPECT_EQ(platform->AddPluginPath("", "/x"), QZR_INVALID_PARAMETER);
    EXPECT_EQ(platform->AddPluginPath("x", nullptr), QZR_INVALID_PARAMETER);

    // Each query gave its own reference, so there are four releases although only two objects are
    // involved.
    for (IUnknown* held : {static_cast<IUnknown*>(parentRegistry), static_cast<IUnknown*>(childRegistry),
                           static_cast<IUnknown*>(parentScheduler), static_cast<IUnknown*>(childScheduler)})
        held->Release();
    child->Close();
    child->Release();
}

TEST_F(MediaPlatformTest, ResetDeletesEveryPreferenceAndCloses)
{
    context->values = {{"Volume", "40"}, {"NetworkThreading", "0"}, {"Title", "x"}};
    ASSERT_EQ(platform->Init(static_cast<IQZPreferences*>(context)), QZR_OK);
    IQZPreferences* prefs = nullptr;
    ASSERT_EQ(platform->QueryInterface(IID_IQZPreferences, reinterpret_cast<void**>(&prefs)), QZR_OK);
    // The preferences come from the Init context itself, so Reset below empties the context's own
    // values.
    EXPECT_EQ(prefs, static_cast<IQZPreferences*>(context));
    prefs->Release();
    EXPECT_EQ(platform->Reset(nullptr, false), QZR_OK);
    EXPECT_TRUE(context->values.empty());
    EXPECT_FALSE(platform->IsInitialized());
    // Reset left the platform closed, and a closed platform accepts Init again, this time without
    // a context.
    EXPECT_EQ(platform->Init(nullptr), QZR_OK);
}

TEST(MediaPlatformOpenTest, CreateNeedsOpenAndOpenRefusesOnceAnEngineExists)
{
    IQZMediaPlatform* made = nullptr;
    // Expects that nothing earlier in the process has opened the platform. The fixture tests do
    // not disturb this, as they call CQZMediaPlatform::CreateInstance directly.
    EXPECT_EQ(QZCreateMediaPlatform(&made), QZR_UNEXPECTED);
    EXPECT_EQ(made, nullptr);
    ASSERT_EQ(QZMediaPlatformOpen(), QZR_OK);
    ASSERT_EQ(QZCreateMediaPlatform(&made), QZR_OK);
    ASSERT_NE(made, nullptr);
    made->Release();

    IQZClientEngine* engine = nullptr;
    ASSERT_EQ(QZDLL_CreateEngine(engine), QZR_OK);
    // Open is refused only while the engine exists; after QZDLL_CloseEngine the same call
    // succeeds.
    EXPECT_EQ(QZMediaPlatformOpen(), QZR_FAIL);
    QZDLL_CloseEngine(engine);
    EXPECT_EQ(QZMediaPlatformOpen(), QZR_OK);
}

}  // namespace
