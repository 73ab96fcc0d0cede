/*
 * Runs the context over small callback tables whose answers are steered by file-level variables:
 * the two lengths a preference reports, and the list of feature names asked so far. A context is
 * made with one reference, taken through its cases and released at the end. The variables outlive
 * a test, so the table-driven cases set or clear them before each call.
 */
#include "framework/clientkit/client_engine_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/clientkit/client_kit_test_fakes.h"
#include "framework/runtime/qz_ref_count.h"

namespace {

std::vector<std::string> g_askedFeatures;
// The lengths the preference reports: asked without a buffer, then when read.
uint32_t g_reportedLength = 0;
uint32_t g_readLength = 0;

// Imitates a value that changes between the two reads. The fill is capped by the buffer's size:
// with 3 reported and 7 read, only 3 bytes are written although 7 is the length given back.
bool ContextTestReadPref(const char*, uint8_t* pBuffer, uint32_t ulSize, uint32_t* pulLength)
{
    *pulLength = pBuffer ? g_readLength : g_reportedLength;
    if (pBuffer)
        std::memset(pBuffer, 'v', std::min(ulSize, g_readLength));
    return true;
}
bool ContextTestWritePref(const char*, const uint8_t*, uint32_t) { return true; }
// Has every feature but drm, and keeps the names in the order asked, which shows where the asking
// stopped.
bool ContextTestHasFeature(const char* pszFeature)
{
    g_askedFeatures.emplace_back(pszFeature);
    return std::string(pszFeature) != "drm";
}

// The caller owns the one reference. The context keeps only the pointer to the table, so the table
// must outlive it.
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
    // The null buffer is noticed before the missing callback, hence not QZR_UNEXPECTED.
    EXPECT_EQ(context->WritePref("x", nullptr), QZR_INVALID_PARAMETER);
    context->Release();

    CQZClientEngineContext* none = MakeContext(nullptr);
    IQZBuffer* value = nullptr;
    EXPECT_EQ(none->ReadPref("x", value), QZR_UNEXPECTED);
    EXPECT_EQ(none->DeletePref("x"), QZR_UNEXPECTED);
    // The context is no upgrade collection, but the missing table is found first, hence not
    // QZR_INVALID_PARAMETER.
    EXPECT_EQ(none->HasFeatures(static_cast<IQZSystemRequired*>(none)), QZR_FAIL);
    none->Release();
}

TEST(ClientEngineContextTest, ReadPrefOfLengthZeroFailsAndOtherwiseFillsABuffer)
{
    const QZClientEngineCallbacks callbacks{ContextTestReadPref, ContextTestWritePref, nullptr, nullptr};
    CQZClientEngineContext* context = MakeContext(&callbacks);
    const struct {
        uint32_t reported, read;
        QZRESULT result;
        const char* value;
    } cases[] = {
        {0, 0, QZR_FAIL, nullptr},
        {3, 3, QZR_OK, "vvv"},
        // The value changed between the two reads.
        {5, 2, QZR_OK, "vv"},
        {3, 7, QZR_FAIL, nullptr},
        {3, 0, QZR_FAIL, nullptr},
    };
    for (const auto& c : cases) {
        g_reportedLength = c.reported;
        g_readLength = c.read;
        IQZBuffer* value = nullptr;
        EXPECT_EQ(context->ReadPref("volume", value), c.result) << c.reported << "/" << c.read;
        if (!c.value) {
            EXPECT_EQ(value, nullptr);
            continue;
        }
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(value->GetBuffer()), value->GetSize()), c.value);
        value->Release();
    }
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
    // The asked lists pin the early stop: drm&video ends after drm, while video&drm needs both
    // questions. The empty and the unreadable entry both ask nothing, yet the first is removed and
    // the second stays.
    const Case cases[] = {
        {prefix + "video&drm", QZR_FAIL, {"video", "drm"}},
        {prefix + "video&audio", QZR_OK, {"video", "audio"}},
        {"drm&video", QZR_FAIL, {"drm"}},
        {"", QZR_OK, {}},
        {clientkit_test::ComponentNameCollection::kUnreadableName, QZR_FAIL, {}},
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
    // A collection that is empty from the start is a bad argument, unlike one the call itself
    // empties, which gives QZR_OK.
    EXPECT_EQ(context->HasFeatures(empty), QZR_INVALID_PARAMETER);
    empty->Release();
    context->Release();
}

}  // namespace
