// The latency mode of live headers, the audio push-down and resend delays per mode, the
// preferences that replace them, and modes outside the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/latency_mode_helper.h"
#include "tests/support/engine/fake_engine.h"
#include "tests/support/engine/fake_entry_host.h"
#include "tests/support/engine/fake_media_platform.h"
#include "tests/support/engine/scripted_test_source.h"

namespace engine_test {
namespace {

// Stands in for the transport: it does nothing with the delays but store one {minimum, maximum,
// extra} triple per call, so a test can check both the values and how often they were sent.
class RecordingResendControl final : public IQZResendBufferControl2 {
public:
    // The interface's own destructor is protected and not virtual, so the object can be deleted
    // only as this class, not through an interface pointer.
    virtual ~RecordingResendControl() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZResendBufferControl2), QZ_QI_ENTRY(IQZResendBufferControl2)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT SetResendDelays(uint32_t ulMinimum, uint32_t ulMaximum, uint32_t ulExtra) override
    {
        delays.push_back({ulMinimum, ulMaximum, ulExtra});
        return QZR_OK;
    }
    std::vector<std::vector<uint32_t>> delays;
};

// Connects one helper to a context that offers both a resend control and an audio push-down. The
// raw pointers let the tests read what the helper did to each; the fixture does not release these
// two itself.
class LatencyModeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = FakeMediaPlatform::Make();
        context = FakeEngine::Make(platform);
        resend = new RecordingResendControl;
        pushdown = new FakeAudioPushdown;
        // Both offers have to precede Init, which fails with QZR_NOINTERFACE when the context
        // lacks either one.
        context->Offer(IID_IQZResendBufferControl2, resend);
        context->Offer(IID_IQZAudioPushdown2, pushdown);
        ASSERT_EQ(helper.Init(context), QZR_OK);
    }
    void TearDown() override
    {
        // The helper is a member and outlives TearDown, so it gives up its interfaces here, while
        // the context and platform still exist.
        helper.Close();
        context->Release();
        platform->Close();
        platform->Release();
    }
    void Pref(const std::string& name, const std::string& value) { platform->Preferences()->SetText(name, value); }
    IQZValues* Header(const std::vector<ScriptedProperty>& properties) { return MakeScriptedValues(platform, properties); }

    FakeMediaPlatform* platform = nullptr;
    FakeEngine* context = nullptr;
    RecordingResendControl* resend = nullptr;
    FakeAudioPushdown* pushdown = nullptr;
    CQZLatencyModeHelper helper;
};

TEST_F(LatencyModeTest, LiveHeadersChooseTheModeAndItsPushdown)
{
    // Each row is one header with its preferences. Mode 5 borrows mode 0's default of 1000 but not
    // mode 0's preference: with both set, 777 from "LatencyMode5AudioPushdown" is used and the 1
    // is ignored. 0xFFFFFFFE read as a signed number is -2, which is why that row's preference is
    // called "LatencyMode-2AudioPushdown". 0xFFFFFFFF is -1, the value of kNoMode, and is refused.
    struct Case {
        const char* pszName;
        std::vector<ScriptedProperty> header;
        std::vector<std::pair<std::string, std::string>> preferences;
        QZRESULT result;
        int32_t lMode;
        uint32_t ulPushdown;
    } cases[] = {
        {"not live", {{"LatencyMode", 1}}, {}, QZR_OK, -1, 0},
        {"live, mode 0", {{"LiveStream", 1}}, {}, QZR_OK, 0, 1000},
        {"header mode 1", {{"LiveStream", 1}, {"LatencyMode", 1}}, {}, QZR_OK, 1, 500},
        {"minimize latency", {{"LiveStream", 1}, {"LatencyMode", 1}, {"MinimizeLatency", 1}}, {}, QZR_OK, 2, 250},
        {"the preference wins", {{"LiveStream", 1}, {"MinimizeLatency", 1}}, {{"LatencyMode", "1"}}, QZR_OK, 1, 500},
        {"preference minimize", {{"LiveStream", 1}}, {{"MinimizeLatency", "1"}}, QZR_OK, 2, 250},
        {"mode 5 has mode 0's defaults", {{"LiveStream", 1}, {"LatencyMode", 5}}, {}, QZR_OK, 5, 1000},
        {"and mode 5's preferences",
         {{"LiveStream", 1}, {"LatencyMode", 5}},
         {{"LatencyMode5AudioPushdown", "777"}, {"LatencyMode0AudioPushdown", "1"}},
         QZR_OK,
         5,
         777},
        {"a negative mode uses mode 0's record",
         {{"LiveStream", 1}, {"LatencyMode", 0xFFFFFFFEu}},
         {{"LatencyMode-2AudioPushdown", "333"}},
         QZR_OK,
         -2,
         333},
        {"mode -1 is none", {{"LiveStream", 1}, {"LatencyMode", 0xFFFFFFFFu}}, {}, QZR_INVALID_PARAMETER, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // All rows share one preference store, so a "LatencyMode" of 1 left from one row would
        // decide the mode of the rows after it.
        platform->Preferences()->m_values.clear();
        for (const auto& preference : c.preferences)
            Pref(preference.first, preference.second);
        helper.Init(context);
        // Cleared so that an expected 0 means the push-down was not touched. The row before the
        // last sets 333, which would otherwise still be there when the last row expects 0.
        pushdown->pushdown = 0;
        IQZValues* header = Header(c.header);
        EXPECT_EQ(helper.OnFileHeader(header), c.result);
        EXPECT_EQ(helper.GetLatencyMode(), c.lMode);
        EXPECT_EQ(pushdown->pushdown, c.ulPushdown);
        // The chosen mode is also written back to the header: "minimize latency" goes in with 1
        // and must read back as 2. 12345 is no row's mode, so it cannot pass for a written one.
        // The check leaves out the row that is not live, whose header keeps its own value.
        uint32_t written = 12345;
        header->GetPropertyULONG32("LatencyMode", written);
        if (c.lMode != -1 || c.result != QZR_OK) {
            EXPECT_EQ(static_cast<int32_t>(written), c.lMode);
        }
        header->Release();
    }
    EXPECT_EQ(helper.OnFileHeader(nullptr), QZR_INVALID_PARAMETER);
}

TEST_F(LatencyModeTest, DelaysAndIncrementsOfTheMode)
{
    // Without a mode: nothing for the transport, mode 0's values for the source.
    EXPECT_EQ(helper.SetTransportDelays(), QZR_OK);
    EXPECT_TRUE(resend->delays.empty());
    EXPECT_EQ(helper.MaxResendBufferDelay(), 15000u);
    EXPECT_EQ(helper.MaxPrerollIncrement(), 3000u);
    EXPECT_EQ(helper.RebufferPrerollIncrement(), 1000u);

    IQZValues* header = Header({{"LiveStream", 1}, {"LatencyMode", 1}});
    ASSERT_EQ(helper.OnFileHeader(header), QZR_OK);
    header->Release();
    // Set after the header was handled, yet expected below: preferences are looked up when a value
    // is asked for, not when the mode is chosen.
    Pref("LatencyMode1MaxPrerollIncrement", "2222");
    EXPECT_EQ(helper.SetTransportDelays(), QZR_OK);
    // Comparing the whole list also shows that the earlier call without a mode sent nothing.
    EXPECT_EQ(resend->delays, (std::vector<std::vector<uint32_t>>{{1000, 1000, 0}}));
    EXPECT_EQ(helper.MaxResendBufferDelay(), 1000u);
    EXPECT_EQ(helper.MaxPrerollIncrement(), 2222u);
    EXPECT_EQ(helper.RebufferPrerollIncrement(), 100u);

    header = Header({{"LiveStream", 1}, {"LatencyMode", 5}});
    ASSERT_EQ(helper.OnFileHeader(header), QZR_OK);
    header->Release();
    Pref("LatencyMode5MaximumResendDelay", "9000");
    EXPECT_EQ(helper.SetTransportDelays(), QZR_OK);
    // The minimum and extra delays are mode 0's defaults, and the maximum is mode 5's own
    // preference.
    EXPECT_EQ(resend->delays.back(), (std::vector<uint32_t>{2000, 9000, 2000}));
}

TEST_F(LatencyModeTest, InitTakesWhatTheContextOffersInOrder)
{
    EXPECT_EQ(helper.Init(nullptr), QZR_INVALID_PARAMETER);
    // Without a resend-buffer control Init fails after the preferences; without the audio
    // push-down a live header cannot set it.
    FakeEngine* bare = FakeEngine::Make(platform);
    // This context offers neither the resend control nor the push-down.
    EXPECT_EQ(helper.Init(bare), QZR_NOINTERFACE);
    EXPECT_EQ(helper.SetTransportDelays(), QZR_OK);
    bare->Offer(IID_IQZResendBufferControl2, new RecordingResendControl);
    EXPECT_EQ(helper.Init(bare), QZR_NOINTERFACE);
    IQZValues* header = Header({{"LiveStream", 1}});
    EXPECT_EQ(helper.OnFileHeader(header), QZR_INVALID_PARAMETER);
    // The mode is stored although the push-down could not be set and the call failed.
    EXPECT_EQ(helper.GetLatencyMode(), 0);
    EXPECT_EQ(helper.SetTransportDelays(), QZR_OK);
    header->Release();

    // Counted while the helper has no push-down, since its last Init was with the bare context.
    // The next Init must therefore add exactly one reference, and Close must give it back.
    const int32_t held = pushdown->m_lRefCount.load();
    ASSERT_EQ(helper.Init(context), QZR_OK);
    EXPECT_EQ(pushdown->m_lRefCount.load(), held + 1);
    helper.Close();
    EXPECT_EQ(pushdown->m_lRefCount.load(), held);
    EXPECT_EQ(helper.GetLatencyMode(), -1);
    bare->Release();
}

} // namespace
} // namespace engine_test
