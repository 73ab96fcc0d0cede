/*
 * Checks the subscription helpers against rule books given as short strings. One fixture owns the
 * context and the variable list; a second builds on it with property lists that stand for file and
 * stream headers, and with a source that records each rule change asked of it. The tests build
 * headers in array order, call a helper, then compare its result, the recorded calls or the
 * thresholds with values worked out by hand from the books. Much of the checking is at edges:
 * missing arguments, a condition's exact boundary, and arrays with too little room.
 */
#include "framework/engine/asm/subscription_vars.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "framework/engine/asm/asm_interfaces.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_ref_count.h"

namespace {

// Copies the property's text and gives "<absent>" both for a failed lookup and for a null buffer.
// A pointer handed out through ppBuffer carries no reference, so it may be used only while the
// list still holds that buffer.
std::string Text(IQZValues* pVariables, const char* pszName, IQZBuffer** ppBuffer = nullptr)
{
    IQZBuffer* pValue = nullptr;
    if (QZ_FAILED(pVariables->GetPropertyCString(pszName, pValue)) || !pValue)
        return "<absent>";
    // The text is copied before the release below, so the result doesn't depend on the buffer's
    // lifetime.
    std::string text = reinterpret_cast<const char*>(pValue->GetBuffer());
    if (ppBuffer)
        *ppBuffer = pValue;
    pValue->Release();
    return text;
}

class SubscriptionVarsTest : public ::testing::Test {
protected:
    SubscriptionVarsTest()
    {
        m_pContext = new CQZMiniCCF;
        m_pContext->AddRef();
    }
    ~SubscriptionVarsTest() override
    {
        QZReleaseAndNull(m_pVariables);
        m_pContext->Release();
    }

    CQZMiniCCF* m_pContext = nullptr;
    // Passed by reference to the call under test, which fills it while it is null and reuses it
    // afterwards; the fixture holds the resulting reference until its destructor.
    IQZValues* m_pVariables = nullptr;
};

TEST_F(SubscriptionVarsTest, ListWithoutLossFailsWhenAskedForLossAfterWritingBandwidth)
{
    ASSERT_EQ(QZSMUpdateSubscriptionVars(m_pContext, m_pVariables, 56000, false, 0.0f), QZR_OK);
    ASSERT_NE(m_pVariables, nullptr);
    IQZBuffer* pFirst = nullptr;
    EXPECT_EQ(Text(m_pVariables, "Bandwidth", &pFirst), "56000");
    EXPECT_EQ(pFirst->GetSize(), 128u);
    EXPECT_EQ(Text(m_pVariables, "PacketLoss"), "<absent>");

    IQZValues* pSame = m_pVariables;
    // The list was made without "PacketLoss", so this call fails, yet the checks below show the
    // new bandwidth already in place and the list not replaced.
    EXPECT_TRUE(QZ_FAILED(QZSMUpdateSubscriptionVars(m_pContext, m_pVariables, 128000, true, 2.5f)));
    EXPECT_EQ(m_pVariables, pSame);
    IQZBuffer* pSecond = nullptr;
    EXPECT_EQ(Text(m_pVariables, "Bandwidth", &pSecond), "128000");
    EXPECT_EQ(pSecond, pFirst) << "rewritten inside the stored buffer";
}

TEST_F(SubscriptionVarsTest, ListWithLossCarriesBoth)
{
    ASSERT_EQ(QZSMUpdateSubscriptionVars(m_pContext, m_pVariables, 0x7FFFFFFF, true, 12.5f), QZR_OK);
    EXPECT_EQ(Text(m_pVariables, "Bandwidth"), "2147483647");
    EXPECT_EQ(Text(m_pVariables, "PacketLoss"), "12.500");
    // The largest uint32_t must come out as 4294967295; passing through a signed 32-bit value
    // would give -1.
    ASSERT_EQ(QZSMUpdateSubscriptionVars(m_pContext, m_pVariables, 4294967295u, true, 0.0f), QZR_OK);
    EXPECT_EQ(Text(m_pVariables, "Bandwidth"), "4294967295");
    // "0.000" is shorter than the "12.500" it overwrites, so this also shows that nothing of the
    // old text is left behind.
    EXPECT_EQ(Text(m_pVariables, "PacketLoss"), "0.000");
}

TEST_F(SubscriptionVarsTest, NoClassFactoryIsOutOfMemory)
{
    // With no context there is nothing to make the list with, and the caller's pointer must stay
    // null.
    EXPECT_EQ(QZSMUpdateSubscriptionVars(nullptr, m_pVariables, 1, false, 0.0f), QZR_OUTOFMEMORY);
    EXPECT_EQ(m_pVariables, nullptr);
}

// Records the rule changes asked of a source; a rule number in failOn fails.
class RecordingASMSource final : public IQZASMSource {
public:
    virtual ~RecordingASMSource() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZASMSource), QZ_QI_ENTRY(IQZASMSource)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT Subscribe(uint16_t unStream, uint16_t unRule) override { return Record(true, unStream, unRule); }
    QZRESULT Unsubscribe(uint16_t unStream, uint16_t unRule) override { return Record(false, unStream, unRule); }

    std::vector<std::tuple<bool, uint16_t, uint16_t>> m_calls;
    // Wider than a rule number and signed, so that -1 matches no uint16_t rule and means that
    // every call succeeds.
    int32_t m_lFailOn = -1;

private:
    QZRESULT Record(bool bSubscribe, uint16_t unStream, uint16_t unRule)
    {
        // Recorded before the result is chosen, so failed calls appear in the list too.
        m_calls.emplace_back(bSubscribe, unStream, unRule);
        return unRule == m_lFailOn ? QZR_FAIL : QZR_OK;
    }
};

using SubscriptionCalls = std::vector<std::tuple<bool, uint16_t, uint16_t>>;

// Its destructor body runs before the base's, so the headers and the source are released while the
// context still exists.
class SubscriptionHelpersTest : public SubscriptionVarsTest {
protected:
    SubscriptionHelpersTest() { m_pSource->AddRef(); }
    ~SubscriptionHelpersTest() override
    {
        for (IQZValues* pHeader : m_headers)
            pHeader->Release();
        m_pSource->Release();
    }

    // A header with the given numbers and rule book (none when null).
    IQZValues* AddHeader(const char* pszRuleBook, std::vector<std::pair<const char*, uint32_t>> numbers = {})
    {
        IQZValues* pHeader = nullptr;
        EXPECT_EQ(CreateValuesCCF(pHeader, m_pContext), QZR_OK);
        if (pszRuleBook)
            SetCStringPropertyCCF(pHeader, "ASMRuleBook", pszRuleBook, m_pContext);
        for (const auto& [pszName, ulValue] : numbers)
            pHeader->SetPropertyULONG32(pszName, ulValue);
        // The vector takes over the reference from the creation; callers get a borrowed pointer
        // and must not release it.
        m_headers.push_back(pHeader);
        return pHeader;
    }

    // Counts the file header as well as the streams, as the source-wide functions expect.
    uint16_t Count() const { return static_cast<uint16_t>(m_headers.size()); }

    // In the source-wide tests the order of the AddHeader calls matters: the first header made is
    // the file header.
    std::vector<IQZValues*> m_headers;
    RecordingASMSource* m_pSource = new RecordingASMSource;
};

// Rules are numbered from 0 in book order. Rule 0 holds up to 15999, rule 1 from 16000 on, and
// rule 2 has no condition and holds at every bandwidth, so exactly two rules hold each time.
constexpr char kSubscriptionStreamBook[] =
    "#($Bandwidth<16000),AverageBandwidth=8000;#($Bandwidth>=16000),AverageBandwidth=64000;AverageBandwidth=1;";

TEST_F(SubscriptionHelpersTest, StreamSubscribesTheRulesThatHold)
{
    IQZValues* pStream = AddHeader(kSubscriptionStreamBook, {{"StreamNumber", 3}});
    EXPECT_EQ(QZASMSubscribeStreamToBandwidth(m_pContext, pStream, 20000, m_pSource, true), QZR_OK);
    EXPECT_EQ(QZASMSubscribeStreamToBandwidth(m_pContext, pStream, 1000, m_pSource, false), QZR_OK);
    // At 20000 rules 1 and 2 hold, at 1000 rules 0 and 2. The unsubscribe touches only the rules
    // holding at its own bandwidth, so rule 1 stays subscribed.
    EXPECT_EQ(m_pSource->m_calls, (SubscriptionCalls{{true, 3, 1}, {true, 3, 2}, {false, 3, 0}, {false, 3, 2}}));

    // The first failure is kept while the later rules are still asked.
    m_pSource->m_calls.clear();
    // Rule 0 is the first of the two rules holding at 1000; rule 2 then succeeds, and that success
    // must not replace the failure.
    m_pSource->m_lFailOn = 0;
    EXPECT_EQ(QZASMSubscribeStreamToBandwidth(m_pContext, pStream, 1000, m_pSource, true), QZR_FAIL);
    EXPECT_EQ(m_pSource->m_calls.size(), 2u);

    // Missing arguments, books and interfaces.
    EXPECT_EQ(QZASMSubscribeStreamToBandwidth(nullptr, pStream, 1, m_pSource, true), QZR_FAIL);
    EXPECT_EQ(QZASMSubscribeStreamToBandwidth(m_pContext, nullptr, 1, m_pSource, true), QZR_FAIL);
    EXPECT_EQ(QZASMSubscribeStreamToBandwidth(m_pContext, pStream, 1, nullptr, true), QZR_FAIL);
    // The context is a live object without IQZASMSource, so this reaches the interface lookup
    // instead of the null check.
    EXPECT_TRUE(QZ_FAILED(QZASMSubscribeStreamToBandwidth(m_pContext, pStream, 1, m_pContext, true)));
    EXPECT_TRUE(QZ_FAILED(QZASMSubscribeStreamToBandwidth(m_pContext, AddHeader(nullptr, {{"StreamNumber", 1}}), 1,
                                                          m_pSource, true)));
    // The book is usable here, but without "StreamNumber" there is no stream to name in the calls.
    EXPECT_TRUE(QZ_FAILED(QZASMSubscribeStreamToBandwidth(m_pContext, AddHeader(kSubscriptionStreamBook), 1,
                                                          m_pSource, true)));
    EXPECT_EQ(QZASMSubscribeStreamToBandwidth(m_pContext, AddHeader("no rules", {{"StreamNumber", 1}}), 1,
                                              m_pSource, true),
              QZR_FAIL);
}

TEST_F(SubscriptionHelpersTest, SourceWithoutRuleBookSharesTheBandwidth)
{
    AddHeader(nullptr, {{"StreamCount", 2}});
    AddHeader(kSubscriptionStreamBook, {{"StreamNumber", 0}});
    AddHeader(kSubscriptionStreamBook, {{"StreamNumber", 1}});
    // 32001 / 2 = 16000 each: the second rule.
    EXPECT_EQ(QZASMSubscribeSourceToBandwidth(m_pContext, m_headers.data(), Count(), 32001, m_pSource, true), QZR_OK);
    EXPECT_EQ(m_pSource->m_calls, (SubscriptionCalls{{true, 0, 1}, {true, 0, 2}, {true, 1, 1}, {true, 1, 2}}));
    m_pSource->m_calls.clear();
    // 31999 / 2 rounds down to 15999: the first rule.
    EXPECT_EQ(QZASMSubscribeSourceToBandwidth(m_pContext, m_headers.data(), Count(), 31999, m_pSource, true), QZR_OK);
    EXPECT_EQ(m_pSource->m_calls, (SubscriptionCalls{{true, 0, 0}, {true, 0, 2}, {true, 1, 0}, {true, 1, 2}}));

    // The count is the divisor of the equal share, so 0 has to be refused before dividing.
    m_headers[0]->SetPropertyULONG32("StreamCount", 0);
    EXPECT_EQ(QZASMSubscribeSourceToBandwidth(m_pContext, m_headers.data(), Count(), 1, m_pSource, true), QZR_FAIL);
    EXPECT_EQ(QZASMSubscribeSourceToBandwidth(m_pContext, m_headers.data(), 0, 1, m_pSource, true), QZR_FAIL);
}

TEST_F(SubscriptionHelpersTest, SourceRuleBookGivesEachStreamItsBandwidth)
{
    AddHeader("#($Bandwidth>=50000),Stream0Bandwidth=40000,Stream7Bandwidth=20000;"
              "#($Bandwidth<50000),Stream0Bandwidth=8000,Stream7Bandwidth=100000;");
    AddHeader(kSubscriptionStreamBook, {{"StreamNumber", 0}});
    // The group number counts for the bandwidth; the stream number for the rules.
    AddHeader(kSubscriptionStreamBook, {{"StreamNumber", 1}, {"StreamGroupNumber", 7}});
    // This header has no "StreamNumber". The source call still returns QZR_OK and no recorded call
    // comes from it.
    AddHeader(kSubscriptionStreamBook);
    EXPECT_EQ(QZASMSubscribeSourceToBandwidth(m_pContext, m_headers.data(), Count(), 64000, m_pSource, true), QZR_OK);
    // At 64000 the first file rule gives 40000 to stream 0 and 20000 to group 7, both at least
    // 16000, so rules 1 and 2 hold for each.
    EXPECT_EQ(m_pSource->m_calls, (SubscriptionCalls{{true, 0, 1}, {true, 0, 2}, {true, 1, 1}, {true, 1, 2}}));
    m_pSource->m_calls.clear();
    EXPECT_EQ(QZASMSubscribeSourceToBandwidth(m_pContext, m_headers.data(), Count(), 1000, m_pSource, false), QZR_OK);
    // At 1000 the second file rule gives stream 0 8000, which selects rule 0, and group 7 100000,
    // which selects rule 1. The calls name stream 1, not group 7.
    EXPECT_EQ(m_pSource->m_calls, (SubscriptionCalls{{false, 0, 0}, {false, 0, 2}, {false, 1, 1}, {false, 1, 2}}));

    IQZValues* pRule = nullptr;
    EXPECT_EQ(CreateValuesCCF(pRule, m_pContext), QZR_OK);
    SetCStringPropertyCCF(pRule, "Stream12Bandwidth", "4096", m_pContext);
    EXPECT_EQ(QZASMGetStreamBw(pRule, 12), 4096u);
    // "Stream12Bandwidth" must not answer for stream 1.
    EXPECT_EQ(QZASMGetStreamBw(pRule, 1), 0u);
    pRule->Release();
}

TEST_F(SubscriptionHelpersTest, StreamThresholds)
{
    IQZValues* pStream = AddHeader("#($Bandwidth<5000),AverageBandwidth=1000;#($Bandwidth>=5000),AverageBandwidth=5000;");
    uint32_t ulCount = 0;
    EXPECT_EQ(QZASMGetBwThresholdInfo(m_pContext, pStream, nullptr, ulCount), QZR_OK);
    // This is room to allocate, not the final number: the fill below writes only 3 of the 5.
    EXPECT_EQ(ulCount, 5u);
    // One element more than the room reported, kept at -1 to show a write past the end.
    std::vector<float> thresholds(ulCount + 1, -1.0f);
    EXPECT_EQ(QZASMGetBwThresholdInfo(m_pContext, pStream, thresholds.data(), ulCount), QZR_OK);
    EXPECT_EQ(ulCount, 3u);
    EXPECT_EQ(std::vector<float>(thresholds.begin(), thresholds.begin() + 3), (std::vector<float>{0, 1000, 5000}));
    EXPECT_EQ(thresholds[5], -1.0f);

    IQZValues* pFlat = AddHeader("AverageBandwidth=3000;");
    EXPECT_EQ(QZASMGetBwThresholdInfo(m_pContext, pFlat, nullptr, ulCount), QZR_OK);
    EXPECT_EQ(ulCount, 2u);
    // ulCount still holds the 2 from the query above and serves here as the array's room.
    EXPECT_EQ(QZASMGetBwThresholdInfo(m_pContext, pFlat, thresholds.data(), ulCount), QZR_OK);
    EXPECT_EQ(ulCount, 2u);
    EXPECT_EQ(thresholds[1], 3000.0f);
    EXPECT_EQ(QZASMGetBwThresholdInfo(m_pContext, AddHeader(nullptr), nullptr, ulCount), QZR_FAIL);
}

TEST_F(SubscriptionHelpersTest, SourceThresholdsAddGroupsAlignedAtTheTop)
{
    AddHeader(nullptr, {{"StreamGroupCount", 2}});
    AddHeader("#($Bandwidth<5000),AverageBandwidth=1000;#($Bandwidth>=5000),AverageBandwidth=5000;",
              {{"StreamNumber", 0}, {"StreamGroupNumber", 0}});
    // A second stream of group 0 and a stream of a group beyond the count are not used.
    AddHeader("AverageBandwidth=99;", {{"StreamNumber", 1}, {"StreamGroupNumber", 0}});
    AddHeader("AverageBandwidth=77;", {{"StreamNumber", 2}, {"StreamGroupNumber", 5}});
    AddHeader("AverageBandwidth=300;", {{"StreamNumber", 3}, {"StreamGroupNumber", 1}});

    uint32_t ulCount = 0;
    EXPECT_EQ(QZASMGetSourceBwThresholdInfo(m_pContext, m_headers.data(), Count(), nullptr, ulCount), QZR_OK);
    // The groups' capacities are 5 and 2; they overlap when added, so the larger is enough and not
    // their sum of 7.
    EXPECT_EQ(ulCount, 5u) << "the largest capacity";
    std::vector<float> thresholds(6, -1.0f);
    ulCount = 5;
    EXPECT_EQ(QZASMGetSourceBwThresholdInfo(m_pContext, m_headers.data(), Count(), thresholds.data(), ulCount), QZR_OK);
    // Group 0: 0, 1000, 5000; group 1: 0, 300, aligned at their highest entries.
    EXPECT_EQ(ulCount, 3u);
    // From the top: 5000 + 300 = 5300, then 1000 + 0 = 1000, then 0 alone. Neither 99 nor 77 shows
    // up in a sum.
    EXPECT_EQ(std::vector<float>(thresholds.begin(), thresholds.begin() + 3), (std::vector<float>{0, 1000, 5300}));
    EXPECT_EQ(thresholds[5], -1.0f);

    // ulCount is both input and output, so it is set anew before each filling call. Room for 2
    // can't take the three summed entries.
    ulCount = 2;
    EXPECT_EQ(QZASMGetSourceBwThresholdInfo(m_pContext, m_headers.data(), Count(), thresholds.data(), ulCount),
              QZR_INVALID_PARAMETER);

    // The file header's own book answers when it has one.
    SetCStringPropertyCCF(m_headers[0], "ASMRuleBook", "AverageBandwidth=10;", m_pContext);
    ulCount = 5;
    EXPECT_EQ(QZASMGetSourceBwThresholdInfo(m_pContext, m_headers.data(), Count(), thresholds.data(), ulCount), QZR_OK);
    // Two entries, 0 and 10, instead of three show that the stream headers no longer take part.
    EXPECT_EQ(ulCount, 2u);
    EXPECT_EQ(thresholds[1], 10.0f);
    EXPECT_EQ(QZASMGetSourceBwThresholdInfo(m_pContext, nullptr, 1, nullptr, ulCount), QZR_FAIL);
}

} // namespace
