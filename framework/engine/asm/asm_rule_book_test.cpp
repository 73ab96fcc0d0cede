/*
 * Builds rule books from short texts and checks which rules answer at chosen bandwidths, which
 * thresholds come back and how ranges move when rules go away. The fixture owns a class factory
 * context and one variable set; its helpers write a bandwidth into that set, call the book and
 * hand back plain vectors or strings to compare. Disabling is a two-step path, Disable and then
 * ReCompute, while DeleteRule acts on the parsed rules at once. Several expected values rest on
 * how conditions parse: operators have no precedence and group to the right.
 */
#include "framework/engine/asm/asm_rule_book.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/asm/subscription_vars.h"
#include "framework/runtime/mini_ccf.h"

namespace {

class RuleBookTest : public ::testing::Test {
protected:
    RuleBookTest()
    {
        // The fixture holds its own reference for the whole test, so books and the variable set
        // can use the context until the destructor runs.
        m_pContext = new CQZMiniCCF;
        m_pContext->AddRef();
    }
    ~RuleBookTest() override
    {
        // The variable set was made through the context, so it is given up first.
        QZReleaseAndNull(m_pVariables);
        m_pContext->Release();
    }

    // The returned pointer is borrowed: the set stays in the member, is reused by the next call
    // and is released by the destructor. A later call therefore changes what an earlier pointer
    // shows.
    IQZValues* Bandwidth(uint32_t ulBandwidth)
    {
        EXPECT_EQ(QZSMUpdateSubscriptionVars(m_pContext, m_pVariables, ulBandwidth, false, 0.0f), QZR_OK);
        return m_pVariables;
    }

    std::vector<int32_t> Subscription(ASMRuleBook& book, uint32_t ulBandwidth)
    {
        // One slot more than there are rules keeps data() a real pointer for a book without rules.
        // The filler -7 is a flag no case expects, so a rule left unwritten fails the comparison.
        std::vector<int32_t> flags(book.GetNumRules() + 1, -7);
        EXPECT_EQ(book.GetSubscription(flags.data(), Bandwidth(ulBandwidth)), QZR_OK);
        flags.pop_back();
        return flags;
    }

    std::vector<float> Thresholds(ASMRuleBook& book, uint32_t ulRoom)
    {
        // The extra last slot is a guard: it must still hold -1 after the call, which shows that
        // GetPreEvaluate respected the room passed in ulCount. The same variable then carries the
        // number written, to which the vector is cut.
        std::vector<float> values(ulRoom + 1, -1.0f);
        uint32_t ulCount = ulRoom;
        EXPECT_EQ(book.GetPreEvaluate(values.data(), ulCount, Bandwidth(0), "Bandwidth"), QZR_OK);
        EXPECT_EQ(values[ulRoom], -1.0f) << "written past the room given";
        values.resize(ulCount);
        return values;
    }

    static std::string Property(ASMRuleBook& book, uint16_t unRule, const char* pszName)
    {
        // GetProperties hands out a reference, so the list is released here as well as the value
        // buffer. The two placeholder texts tell a rule without a list from a list without the
        // property.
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
    // A rule counts only once a ";" outside quotes ends it. The last text does contain one, but
    // inside the quoted value, so it gives no rule either.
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
    // The unparenthesised range reads as $Bandwidth >= (5000 && ($Bandwidth < 9000)). At 0 the
    // right side is 1 and 0 >= 1 fails; at 1 it holds; at 20000 the right side is 0 and 20000 >= 0
    // holds. Parentheses around both comparisons give the intended range.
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
        // Holds for "#((;" too: a rule whose condition gives no tree still has an expression, and
        // so is off instead of unconditional.
        EXPECT_TRUE(book.HasExpression()) << c.text;
    }
}

TEST_F(RuleBookTest, PropertiesKeepTheirTextAndQuotedValues)
{
    ASMRuleBook book(m_pContext,
                     "AverageBandwidth = 5000, Name=\"a b;c\";AverageBandwidth=5000,AverageBandwidth=7000,"
                     "Note='x y';Flag,Last=1");
    // The ";" inside the quoted name does not split, and "Flag,Last=1" after the last separator
    // makes no rule, which leaves two.
    ASSERT_EQ(book.GetNumRules(), 2);
    EXPECT_EQ(Property(book, 0, "AverageBandwidth"), "5000");
    EXPECT_EQ(Property(book, 0, "Name"), "a b;c");
    // A property assigned twice in one rule keeps the later value.
    EXPECT_EQ(Property(book, 1, "AverageBandwidth"), "7000");
    // Single quotes keep their characters and protect whitespace.
    EXPECT_EQ(Property(book, 1, "Note"), "'x y'");
    EXPECT_FALSE(book.HasExpression());
    EXPECT_EQ(Subscription(book, 0), (std::vector<int32_t>{1, 1}));

    // The pointer starts as a non-null dummy that is never dereferenced, to show that a rule
    // number past the end clears it while the call still reports QZR_OK.
    IQZValues* pProps = reinterpret_cast<IQZValues*>(1);
    EXPECT_EQ(book.GetProperties(2, pProps), QZR_OK);
    EXPECT_EQ(pProps, nullptr);
}

TEST_F(RuleBookTest, ThresholdsOfTheBandwidthVariable)
{
    ASMRuleBook book(m_pContext, "#($Bandwidth<5000),AverageBandwidth=1000;#($Bandwidth>=5000),AverageBandwidth=5000;");
    // The book starts at 1 and adds each condition's counter, itself 1 plus its variables: 1 + 2 +
    // 2 = 5. This is a capacity, not the number of values: 5000 occurs in both conditions but is
    // returned once.
    EXPECT_EQ(book.GetNumThresholds(), 5u);
    EXPECT_EQ(Thresholds(book, 5), (std::vector<float>{0.0f, 1000.0f, 5000.0f}));
    // Never more than the room given.
    EXPECT_EQ(Thresholds(book, 2), (std::vector<float>{0.0f, 1000.0f}));

    ASMRuleBook ranges(m_pContext,
                       "#($Bandwidth<5000);#($Bandwidth>=5000)&&($Bandwidth<10000),AverageBandwidth=3000;"
                       "#($Bandwidth>=10000),DropByN=1;");
    // By the same count this book has room for 1 + 2 + 3 + 2 = 8 values, the middle rule naming
    // the variable twice.
    ASSERT_LE(ranges.GetNumThresholds(), 16u);
    EXPECT_EQ(Thresholds(ranges, ranges.GetNumThresholds()), (std::vector<float>{0.0f, 5000.0f, 10000.0f}));
}

TEST_F(RuleBookTest, BookWithoutConditionsHasRoomForZeroAndItsSum)
{
    ASMRuleBook book(m_pContext, "AverageBandwidth=1000;AverageBandwidth=2000,DropByN=1;TimeStampDelivery=T;");
    // Without conditions the parse counter stays at 1, so the capacity has to be raised to 2 for
    // both values to fit.
    EXPECT_EQ(book.GetNumThresholds(), 2u);
    EXPECT_EQ(Thresholds(book, book.GetNumThresholds()), (std::vector<float>{0.0f, 3001.0f}));
}

TEST_F(RuleBookTest, DisabledRulesAnswerZeroAfterReCompute)
{
    ASMRuleBook book(m_pContext, "#($Bandwidth<5000);#($Bandwidth>=5000)&&($Bandwidth<10000);#($Bandwidth>=10000);");
    EXPECT_EQ(Subscription(book, 6000), (std::vector<int32_t>{0, 1, 0}));
    EXPECT_EQ(book.Disable(1), QZR_OK);
    // Disable only sets a mark; the parsed rules keep answering until ReCompute applies it.
    EXPECT_EQ(Subscription(book, 6000), (std::vector<int32_t>{0, 1, 0})) << "takes effect at ReCompute";
    EXPECT_EQ(book.ReCompute(), QZR_OK);
    EXPECT_EQ(Subscription(book, 6000), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(book.Enable(1), QZR_OK);
    EXPECT_EQ(book.ReCompute(), QZR_OK);
    EXPECT_EQ(Subscription(book, 6000), (std::vector<int32_t>{0, 1, 0}));
    // Rules are numbered from 0, so 3 is the first number past the end of this book.
    EXPECT_EQ(book.Disable(3), QZR_INVALID_PARAMETER);
    EXPECT_EQ(book.Enable(3), QZR_INVALID_PARAMETER);
}

TEST_F(RuleBookTest, DeletingARuleWidensItsNeighbours)
{
    const char* pszBook = "#($Bandwidth<5000);#($Bandwidth>=5000)&&($Bandwidth<10000);#($Bandwidth>=10000);";
    struct Case {
        uint16_t disabled;
        uint32_t bandwidth;
        std::vector<int32_t> flags;
    } cases[] = {
        // Rule 0 goes: rule 1 covers every bandwidth from 0 up to below 10000.
        {0, 0, {0, 1, 0}},
        {0, 9999, {0, 1, 0}},
        {0, 10000, {0, 0, 1}},
        // Rule 2 goes: rule 1 holds from 5000 on without an upper bound.
        {2, 4999, {1, 0, 0}},
        {2, 5000, {0, 1, 0}},
        {2, 2000000, {0, 1, 0}},
        // Rule 1 goes: neither neighbour changes.
        {1, 4999, {1, 0, 0}},
        {1, 7000, {0, 0, 0}},
        {1, 10000, {0, 0, 1}},
    };
    // A fresh book per case keeps the disabled mark of one case from reaching the next.
    for (const Case& c : cases) {
        ASMRuleBook book(m_pContext, pszBook);
        ASSERT_EQ(book.Disable(c.disabled), QZR_OK);
        ASSERT_EQ(book.ReCompute(), QZR_OK);
        EXPECT_EQ(Subscription(book, c.bandwidth), c.flags) << "rule " << c.disabled << " off at " << c.bandwidth;
    }

    // Each ReCompute rebuilds from the text: enabling again restores the ranges.
    ASMRuleBook book(m_pContext, pszBook);
    book.Disable(0);
    book.ReCompute();
    book.Enable(0);
    book.ReCompute();
    // Bandwidth 0 tells the two states apart: with rule 0 off, rule 1 reaches down to 0 and would
    // answer here.
    EXPECT_EQ(Subscription(book, 0), (std::vector<int32_t>{1, 0, 0}));
    EXPECT_EQ(book.DeleteRule(3), QZR_FAIL);
}

TEST_F(RuleBookTest, MirroredComparisonsAndRangeChecks)
{
    // The constant on the left is normalised to the variable on the left.
    ASMRuleBook book(m_pContext, "#(5000>$Bandwidth);#(5000<=$Bandwidth);");
    EXPECT_EQ(Subscription(book, 4000), (std::vector<int32_t>{1, 0}));
    // The two rules share the bound 5000 but differ in root operator, "<" against ">=" once
    // mirrored, so neither counts as a duplicate of the other.
    EXPECT_EQ(book.CheckCurrentRangeEmpty(0), 1);
    ASSERT_EQ(book.Disable(1), QZR_OK);
    ASSERT_EQ(book.ReCompute(), QZR_OK);
    EXPECT_EQ(Subscription(book, 4000), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(Subscription(book, 9000), (std::vector<int32_t>{1, 0})) << "the rule below loses its upper bound";

    // Two rules over the same range keep each other: deleting one changes nothing.
    ASMRuleBook twins(m_pContext, "#($Bandwidth<5000);#($Bandwidth<5000);#($Bandwidth>=5000);");
    EXPECT_EQ(twins.CheckCurrentRangeEmpty(0), 0);
    EXPECT_EQ(twins.CheckCurrentRangeEmpty(2), 1);
    // Called directly, without Disable or ReCompute, so it changes the parsed rules immediately.
    // Rule 1 still covers the range, so rule 2 must keep its bound of 5000; widened to 0 it would
    // also answer at 1000.
    ASSERT_EQ(twins.DeleteRule(0), QZR_OK);
    EXPECT_EQ(Subscription(twins, 1000), (std::vector<int32_t>{0, 1, 0}));
    EXPECT_EQ(Subscription(twins, 5000), (std::vector<int32_t>{0, 0, 1}));
}

TEST_F(RuleBookTest, FindVariableIgnoresCase)
{
    ASMRuleBook book(m_pContext, "#($bandwidth>1);#($PacketLoss<2)&&($BANDWIDTH>3);#($PacketLoss<1);A=1;");
    // Filled with -1 so that the 0 expected for the rule without a condition proves that its flag
    // was written.
    std::vector<int32_t> found(book.GetNumRules(), -1);
    EXPECT_EQ(book.FindVariable(found.data(), "Bandwidth"), QZR_OK);
    EXPECT_EQ(found, (std::vector<int32_t>{1, 1, 0, 0}));
    EXPECT_EQ(book.FindVariable(found.data(), "packetloss"), QZR_OK);
    EXPECT_EQ(found, (std::vector<int32_t>{0, 1, 1, 0}));
}

TEST_F(RuleBookTest, NestingBeyondTheBoundIsAnUnreadableCondition)
{
    // Every pass puts the previous condition one level deeper, as the left operand of a new "&&"
    // root.
    auto Nested = [](uint32_t ulDepth) {
        std::string condition = "$Bandwidth>0";
        for (uint32_t i = 0; i < ulDepth; ++i)
            condition = "(" + condition + ")&&($Bandwidth>0)";
        return "#" + condition + ";";
    };
    // With 63 passes the innermost comparison sits at depth 63 and its operands at 64, exactly the
    // limit. With 65 passes the innermost comparison itself is at 65, and the whole condition is
    // dropped.
    ASMRuleBook shallow(m_pContext, Nested(ASMRuleExpression::kMaxDepth - 1).c_str());
    EXPECT_EQ(Subscription(shallow, 5), (std::vector<int32_t>{1}));
    ASMRuleBook deep(m_pContext, Nested(ASMRuleExpression::kMaxDepth + 1).c_str());
    EXPECT_EQ(Subscription(deep, 5), (std::vector<int32_t>{0}));

    // A long chain of operators groups to the right and nests as deep.
    std::string chain = "#$Bandwidth";
    for (int i = 0; i < 1000; ++i)
        chain += ">1";
    ASMRuleBook chained(m_pContext, (chain + ";").c_str());
    EXPECT_EQ(Subscription(chained, 5), (std::vector<int32_t>{0}));
    // A condition without a tree must not stop the threshold computation, which still returns its
    // starting 0.
    EXPECT_GE(Thresholds(chained, chained.GetNumThresholds()).size(), 1u);
}

TEST_F(RuleBookTest, BookWithoutClassFactoryHasNoRules)
{
    ASMRuleBook book(nullptr, "AverageBandwidth=1000;");
    // The constructor cannot return a result, so the failure of its setup is read through
    // GetLastError.
    EXPECT_EQ(book.GetLastError(), QZR_OUTOFMEMORY);
    EXPECT_EQ(book.GetNumRules(), 0);
}

} // namespace
