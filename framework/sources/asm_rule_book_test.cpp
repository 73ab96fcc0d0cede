/*
 * Builds small rule books from text and checks what ASMRuleBook answers about them: rule count,
 * properties, subscription flags and bandwidth thresholds. The fixture holds a class factory
 * context and one list of variables; its helpers set Bandwidth in that list, pass it to the book
 * and turn the answer into a vector or string that compares easily. Expected values are written
 * out by hand, so the tests also record the grammar of the rule text, odd cases included.
 */
#include "framework/sources/asm_rule_book.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/runtime/mini_ccf.h"
#include "framework/sources/subscription_vars.h"

namespace {

class RuleBookTest : public ::testing::Test {
protected:
    RuleBookTest()
    {
        m_pContext = new CQZMiniCCF;
        m_pContext->AddRef();
    }
    ~RuleBookTest() override
    {
        QZReleaseAndNull(m_pVariables);
        m_pContext->Release();
    }

    // Lends the fixture's own list with Bandwidth set to the value given; the destructor releases
    // it, so callers must not.
    IQZValues* Bandwidth(uint32_t ulBandwidth)
    {
        EXPECT_EQ(QZSMUpdateSubscriptionVars(m_pContext, m_pVariables, ulBandwidth, false, 0.0f), QZR_OK);
        return m_pVariables;
    }

    std::vector<int32_t> Subscription(ASMRuleBook& book, uint32_t ulBandwidth)
    {
        // One element more than there are rules, so data() points at real storage even for a book
        // without rules. The extra element is removed before the comparison.
        std::vector<int32_t> flags(book.GetNumRules() + 1, -7);
        EXPECT_EQ(book.GetSubscription(flags.data(), Bandwidth(ulBandwidth)), QZR_OK);
        flags.pop_back();
        return flags;
    }

    std::vector<float> Thresholds(ASMRuleBook& book, uint32_t ulRoom)
    {
        // ulCount goes in as the room and comes back as the number of values written. With room 5
        // the vector has six elements, the sixth staying -1 as a guard, and an answer of three
        // shrinks it to three.
        std::vector<float> values(ulRoom + 1, -1.0f);
        uint32_t ulCount = ulRoom;
        EXPECT_EQ(book.GetPreEvaluate(values.data(), ulCount, Bandwidth(0), "Bandwidth"), QZR_OK);
        EXPECT_EQ(values[ulRoom], -1.0f) << "written past the room given";
        values.resize(ulCount);
        return values;
    }

    // The two placeholder texts tell a rule without a property list from a list without the
    // property when a comparison fails.
    static std::string Property(ASMRuleBook& book, uint16_t unRule, const char* pszName)
    {
        IQZValues* pProps = nullptr;
        book.GetProperties(unRule, pProps);
        if (!pProps)
            return "<no list>";
        IQZBuffer* pValue = nullptr;
        std::string text = "<absent>";
        if (QZ_SUCCEEDED(pProps->GetPropertyCString(pszName, pValue)) && pValue) {
            text = reinterpret_cast<const char*>(pValue->GetBuffer());
            pValue->Release();
        }
        pProps->Release();
        return text;
    }

    CQZMiniCCF* m_pContext = nullptr;
    IQZValues* m_pVariables = nullptr;
};

TEST_F(RuleBookTest, TextWithoutRuleSeparatorGivesNoRules)
{
    // A rule exists only once a semicolon ends it. The last text has one, but inside quotes, where
    // it does not separate. Even with no rules the thresholds still hold the single value 0.
    for (const char* pszText : {"", "AverageBandwidth=5000", "#($Bandwidth>1),A=1", "Name=\"a;b\""}) {
        ASMRuleBook book(m_pContext, pszText);
        EXPECT_EQ(book.GetNumRules(), 0) << pszText;
        EXPECT_FALSE(book.HasExpression()) << pszText;
        EXPECT_TRUE(Subscription(book, 6000).empty()) << pszText;
        EXPECT_EQ(Thresholds(book, 4), (std::vector<float>{0.0f})) << pszText;
    }
}

TEST_F(RuleBookTest, ConditionsEvaluateAtBandwidths)
{
    // Grouping to the right turns $Bandwidth>=5000&&$Bandwidth<9000 into
    // $Bandwidth>=(5000&&($Bandwidth<9000)). At 1 the inner part gives 1 and 1>=1 holds; at 20000
    // it gives 0 and 20000>=0 holds; at 0 the test is 0>=1, which fails. Parentheses restore the
    // usual range check.
    struct Case {
        const char* text;
        uint32_t bandwidth;
        std::vector<int32_t> flags;
    } cases[] = {
        {"#($Bandwidth>=5000),AverageBandwidth=5000;", 6000, {1}},
        {"#($Bandwidth>=5000),AverageBandwidth=5000;", 4000, {0}},
        {"#($Bandwidth>=5000),AverageBandwidth=5000;AverageBandwidth=1;", 4000, {0, 1}},
        // Operators bind alike and group to the right.
        {"#$Bandwidth>=5000&&$Bandwidth<9000;", 0, {0}},
        {"#$Bandwidth>=5000&&$Bandwidth<9000;", 1, {1}},
        {"#$Bandwidth>=5000&&$Bandwidth<9000;", 20000, {1}},
        {"#($Bandwidth>=5000)&&($Bandwidth<9000);", 20000, {0}},
        {"#($Bandwidth>=5000)&&($Bandwidth<9000);", 6000, {1}},
        {"#($Bandwidth<5000)||($Bandwidth>=9000);", 6000, {0}},
        {"#($Bandwidth<5000)||($Bandwidth>=9000);", 9000, {1}},
        // "-1" reads as 1.
        {"#($Bandwidth<-1);", 0, {1}},
        {"#($Bandwidth<-1);", 5, {0}},
        // Whitespace outside quotes is dropped, also inside conditions.
        {"# ( $Bandwidth >= 5000 ) , AverageBandwidth = 5000 ;", 5000, {1}},
        {"#($Bandwidth==2.5);", 2, {0}},
        {"#($Bandwidth!=2);", 3, {1}},
        // An unreadable condition has no tree and is off; an absent variable counts as 0.
        {"#((;", 6000, {0}},
        {"#($PacketLoss<1);", 6000, {1}},
        // Only the first condition of a rule counts.
        {"#($Bandwidth>10),#($Bandwidth<10);", 20, {1}},
        // A lone variable gives its value truncated.
        {"#$Bandwidth;", 7, {7}},
    };
    for (const Case& c : cases) {
        ASMRuleBook book(m_pContext, c.text);
        EXPECT_EQ(Subscription(book, c.bandwidth), c.flags) << c.text << " at " << c.bandwidth;
        // True even for the condition that cannot be read: its presence counts, not whether it
        // gave a tree.
        EXPECT_TRUE(book.HasExpression()) << c.text;
    }
}

TEST_F(RuleBookTest, PropertiesKeepTheirTextAndQuotedValues)
{
    ASMRuleBook book(m_pContext,
                     "AverageBandwidth = 5000, Name=\"a b;c\";AverageBandwidth=5000,AverageBandwidth=7000,"
                     "Note='x y';Flag,Last=1");
    // The tail "Flag,Last=1" has no closing semicolon and so makes no third rule.
    ASSERT_EQ(book.GetNumRules(), 2);
    EXPECT_EQ(Property(book, 0, "AverageBandwidth"), "5000");
    EXPECT_EQ(Property(book, 0, "Name"), "a b;c");
    // Given twice in the same rule, the later value wins.
    EXPECT_EQ(Property(book, 1, "AverageBandwidth"), "7000");
    // Single quotes keep their characters and protect whitespace.
    EXPECT_EQ(Property(book, 1, "Note"), "'x y'");
    EXPECT_FALSE(book.HasExpression());
    EXPECT_EQ(Subscription(book, 0), (std::vector<int32_t>{1, 1}));

    // Starts as a non-null dummy so the check below proves that an index past the last rule sets
    // the pointer to null, although the call succeeds.
    IQZValues* pProps = reinterpret_cast<IQZValues*>(1);
    EXPECT_EQ(book.GetProperties(2, pProps), QZR_OK);
    EXPECT_EQ(pProps, nullptr);
}

TEST_F(RuleBookTest, ThresholdsOfTheBandwidthVariable)
{
    ASMRuleBook book(m_pContext, "#($Bandwidth<5000),AverageBandwidth=1000;#($Bandwidth>=5000),AverageBandwidth=5000;");
    // This is the room to provide, not the number of answers: five here, while three values come
    // back. 5000 stands in both conditions and in a property, yet is listed once.
    EXPECT_EQ(book.GetNumThresholds(), 5u);
    EXPECT_EQ(Thresholds(book, 5), (std::vector<float>{0.0f, 1000.0f, 5000.0f}));
    // Never more than the room given.
    EXPECT_EQ(Thresholds(book, 2), (std::vector<float>{0.0f, 1000.0f}));

    ASMRuleBook ranges(m_pContext,
                       "#($Bandwidth<5000);#($Bandwidth>=5000)&&($Bandwidth<10000),AverageBandwidth=3000;"
                       "#($Bandwidth>=10000),DropByN=1;");
    ASSERT_LE(ranges.GetNumThresholds(), 16u);
    EXPECT_EQ(Thresholds(ranges, ranges.GetNumThresholds()), (std::vector<float>{0.0f, 5000.0f, 10000.0f}));
}

TEST_F(RuleBookTest, BookWithoutConditionsHasRoomForZeroAndItsSum)
{
    ASMRuleBook book(m_pContext, "AverageBandwidth=1000;AverageBandwidth=2000,DropByN=1;TimeStampDelivery=T;");
    EXPECT_EQ(book.GetNumThresholds(), 2u);
    // With no conditions the value after zero is 3001, one more than the sum 1000 + 2000 of the
    // average bandwidths.
    EXPECT_EQ(Thresholds(book, book.GetNumThresholds()), (std::vector<float>{0.0f, 3001.0f}));
}

TEST_F(RuleBookTest, DisabledRulesAnswerZeroAfterReCompute)
{
    ASMRuleBook book(m_pContext, "#($Bandwidth<5000);#($Bandwidth>=5000)&&($Bandwidth<10000);#($Bandwidth>=10000);");
    EXPECT_EQ(Subscription(book, 6000), (std::vector<int32_t>{0, 1, 0}));
    EXPECT_EQ(book.Disable(1), QZR_OK);
    EXPECT_EQ(Subscription(book, 6000), (std::vector<int32_t>{0, 1, 0})) << "takes effect at ReCompute";
    EXPECT_EQ(book.ReCompute(), QZR_OK);
    EXPECT_EQ(Subscription(book, 6000), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(book.Enable(1), QZR_OK);
    EXPECT_EQ(book.ReCompute(), QZR_OK);
    EXPECT_EQ(Subscription(book, 6000), (std::vector<int32_t>{0, 1, 0}));
    // Indexes run from 0 to 2 in this book, so 3 is the first one refused.
    EXPECT_EQ(book.Disable(3), QZR_INVALID_PARAMETER);
    EXPECT_EQ(book.Enable(3), QZR_INVALID_PARAMETER);
}

TEST_F(RuleBookTest, BookWithoutClassFactoryHasNoRules)
{
    ASMRuleBook book(nullptr, "AverageBandwidth=1000;");
    // A constructor cannot return a result, so the failure is read from GetLastError.
    EXPECT_EQ(book.GetLastError(), QZR_OUTOFMEMORY);
    EXPECT_EQ(book.GetNumRules(), 0);
}

} // namespace
