#include "framework/clientkit/client_engine_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/clientkit/client_kit_test_fakes.h"
#include "framework/runtime/qz_ref_count.h"

namespace {

std::vector<std::string> g_askedFeatures;
uint32_t g_reportedLength = 0;

bool ContextTestReadPref(const char*, uint8_t* pBuffer, uint32_t ulSize, uint32_t* pulLength)
{
    *pulLength = g_reportedLength;
    if (pBuffer)
        std::memset(pBuffer, 'v', ulSize);
    return true;
}
bool ContextTestWritePref(const char*, const uint8_t*, uint32_t) { return true; }
bool ContextTestHasFeature(const char* pszFeature)
{
    g_askedFeatures.emplace_back(pszFeature);
    return std::string(pszFeature) != "drm";
}

CQZClientEngineContext* MakeContext(const QZClientEngineCallbacks* callbacks)
{
    auto* context = new CQZClientEngineContext(callbacks);
    context->AddRef();
    return context;
}

TEST(ClientEngineContextTest, PreferenceInterfacesNeedBothReadAndWrite)
{
    const QZClientEngineCallbacks readOnly{ContextTestReadPref, nullptr, nullptr, nullptr};
    CQZClientEngineContext* context = MakeContext(&readOnly);
    void* answer = nullptr;
    EXPECT_EQ(context->QueryInterface(IID_IQZPreferences, &answer), QZR_NOINTERFACE);
    EXPECT_EQ(context->QueryInterface(IID_IQZPreferences3, &answer), QZR_NOINTERFACE);
    ASSERT_EQ(context->QueryInterface(IID_IQZSystemRequired, &answer), QZR_OK);
    static_cast<IQZSystemRequired*>(answer)->Release();
    EXPECT_EQ(context->DeletePref("x"), QZR_FAIL);
    EXPECT_EQ(context->WritePref("x", nullptr), QZR_INVALID_PARAMETER);
    context->Release();

    CQZClientEngineContext* none = MakeContext(nullptr);
    IQZBuffer* value = nullptr;
    EXPECT_EQ(none->ReadPref("x", value), QZR_UNEXPECTED);
    EXPECT_EQ(none->DeletePref("x"), QZR_UNEXPECTED);
    EXPECT_EQ(none->HasFeatures(static_cast<IQZSystemRequired*>(none)), QZR_FAIL);
    none->Release();
}

TEST(ClientEngineContextTest, ReadPrefOfLengthZeroFailsAndOtherwiseFillsABuffer)
{
    const QZClientEngineCallbacks callbacks{ContextTestReadPref, ContextTestWritePref, nullptr, nullptr};
    CQZClientEngineContext* context = MakeContext(&callbacks);
    IQZBuffer* value = nullptr;
    g_reportedLength = 0;
    EXPECT_EQ(context->ReadPref("volume", value), QZR_FAIL);
    EXPECT_EQ(value, nullptr);
    g_reportedLength = 3;
    ASSERT_EQ(context->ReadPref("volume", value), QZR_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value->GetBuffer()), value->GetSize()), "vvv");
    value->Release();
    context->Release();
}

TEST(ClientEngineContextTest, HasFeaturesRemovesEntriesWhoseFeaturesAreAllThere)
{
    const QZClientEngineCallbacks callbacks{nullptr, nullptr, nullptr, ContextTestHasFeature};
    CQZClientEngineContext* context = MakeContext(&callbacks);
    struct Case {
        std::string entry;
        QZRESULT result;
        std::vector<std::string> asked;
    };
    const std::string prefix = kClientFeatureNamespace;
    const Case cases[] = {
        {prefix + "video&drm", QZR_FAIL, {"video", "drm"}},
        {prefix + "video&audio", QZR_OK, {"video", "audio"}},
        {"drm&video", QZR_FAIL, {"drm"}},
        {"", QZR_OK, {}},
    };
    for (const Case& c : cases) {
        auto* collection = new clientkit_test::ComponentNameCollection({c.entry});
        collection->AddRef();
        g_askedFeatures.clear();
        EXPECT_EQ(context->HasFeatures(collection), c.result) << c.entry;
        EXPECT_EQ(g_askedFeatures, c.asked) << c.entry;
        EXPECT_EQ(collection->names.empty(), c.result == QZR_OK);
        collection->Release();
    }
    auto* empty = new clientkit_test::ComponentNameCollection({});
    empty->AddRef();
    EXPECT_EQ(context->HasFeatures(empty), QZR_INVALID_PARAMETER);
    empty->Release();
    context->Release();
}

}  // namespace
