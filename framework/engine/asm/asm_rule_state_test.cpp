/*
 * Checks the rule state from the text of a rule book to the marks that a stream switch leaves
 * behind. A table of short books covers the parser, reading the public arrays directly, since no
 * method returns the parsed lists. Two further tests walk one object through a sequence of calls,
 * so each expectation there depends on the marks left by the calls before it. The last one sets
 * the text length against the range of a 16-bit position.
 */
#include "framework/engine/asm/asm_rule_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint16_t> List(const uint16_t* pList, uint16_t unNumRules)
{
    std::vector<uint16_t> numbers;
    // Both bounds are needed, as a list filled to the rule count has no end mark. Null and empty
    // lists both give an empty vector, so the table checks for null separately.
    for (uint16_t i = 0; pList && i < unNumRules && pList[i] != CASMRuleState::kEndOfList; ++i)
        numbers.push_back(pList[i]);
    return numbers;
}

CASMRuleState Make(uint16_t unNumRules, const std::string& text)
{
    // The class cannot be copied; returning the temporary directly builds it in the caller's
    // variable. The text may be a temporary too, since it is parsed within the constructor.
    return CASMRuleState(unNumRules, text.c_str(), static_cast<uint32_t>(text.size()));
}

TEST(RuleStateTest, DirectivesOfTheRuleBook)
{
    struct Case {
        const char* text;
        uint16_t rule;
        bool onList;
        bool offList;
        std::vector<uint16_t> on;
        std::vector<uint16_t> off;
        int32_t waitForSwitchOff;
    } cases[] = {
        {"AverageBandwidth=1000;AverageBandwidth=2000;", 1, false, false, {}, {}, 0},
        {"A=1;OnDepend=\"0\";", 1, true, false, {0}, {}, 0},
        {"OnDepend=\"1,3\";;;;", 0, true, false, {1, 3}, {}, 0},
        {"OffDepend=0;", 0, false, true, {}, {}, 0},
        {"OffDepend=\"2, x3\",OnDepend=\"1\";;;;", 0, true, true, {1}, {2, 3}, 0},
        {"OnDepend=\"1\",OnDepend=\"2\";;;", 0, true, false, {2}, {}, 0},
        {"WaitForSwitchOff=TRUE;", 0, false, false, {}, {}, 1},
        {"waitforswitchoff=1;", 0, false, false, {}, {}, 1},
        {"WaitForSwitchOff=0;", 0, false, false, {}, {}, 0},
        {"WaitForSwitchOff=\"1\";", 0, false, false, {}, {}, 0},
        // At most the rule count of numbers; a ";" inside the list does not end the rule.
        {"OnDepend=\"0,1,1,0;1\";", 0, true, false, {0, 1}, {}, 0},
    };
    for (const Case& c : cases) {
        // The count also sets the capacity of each list, so at least two rules are made. Rule 0
        // gives 2, enough for {1, 3}; the 3 is kept although no such rule exists, because parsing
        // does not check numbers against the count.
        const uint16_t unCount = c.rule + 1 > 2 ? c.rule + 1 : 2;
        CASMRuleState state = Make(unCount, c.text);
        EXPECT_EQ(state.m_pOnDepends[c.rule] != nullptr, c.onList) << c.text;
        EXPECT_EQ(state.m_pOffDepends[c.rule] != nullptr, c.offList) << c.text;
        EXPECT_EQ(List(state.m_pOnDepends[c.rule], unCount), c.on) << c.text;
        EXPECT_EQ(List(state.m_pOffDepends[c.rule], unCount), c.off) << c.text;
        EXPECT_EQ(state.m_pWaitForSwitchOff[c.rule], c.waitForSwitchOff) << c.text;
    }
}

TEST(RuleStateTest, DependenciesGateSubscribeAndUnsubscribe)
{
    // Rule 1 carries both conditions: it waits for rule 0 before subscribing and for rule 2 to be
    // gone before unsubscribing.
    CASMRuleState state = Make(3, "A=1;OnDepend=\"0\",OffDepend=\"2\";A=2;");
    EXPECT_TRUE(state.CanSubscribeNow(0));
    EXPECT_FALSE(state.CanSubscribeNow(1));
    state.StartSubscribePending(0);
    EXPECT_FALSE(state.CanSubscribeNow(1)) << "pending is not subscribed";
    state.CompleteSubscribe(0);
    EXPECT_TRUE(state.CanSubscribeNow(1));

    // Rule 1 was never subscribed itself; the answer depends on the rules in its list and not on
    // its own mark.
    EXPECT_TRUE(state.CanUnsubscribeNow(1));
    state.CompleteSubscribe(2);
    EXPECT_FALSE(state.CanUnsubscribeNow(1));
    state.CompleteUnsubscribe(2);
    EXPECT_TRUE(state.CanUnsubscribeNow(1));
    // Numbers past the rule count are never subscribed.
    EXPECT_TRUE(state.CanUnsubscribeNow(7));
}

TEST(RuleStateTest, HandOverMarks)
{
    CASMRuleState state = Make(3, "A=1;A=2;A=3;");
    // With nothing pending the answer is the rule count, 3, which is no valid rule number; rule 0
    // pending gives 0 further down.
    EXPECT_EQ(state.GetNextPendingUnsubscribe(), 3);
    EXPECT_FALSE(state.AnyPendingUnsubscribes());
    EXPECT_TRUE(state.CanSwitchStreamsNow());

    state.CompleteSubscribe(0);
    EXPECT_FALSE(state.CanSwitchStreamsNow());
    state.StartUnsubscribePending(0);
    EXPECT_EQ(state.GetNextPendingUnsubscribe(), 0);
    EXPECT_TRUE(state.AnyPendingUnsubscribes());
    // A subscribe started on an unsubscribe-pending rule returns it to subscribed.
    state.StartSubscribePending(0);
    EXPECT_EQ(state.m_pUnsubPending[0], 0);
    EXPECT_EQ(state.m_pSubscribed[0], 1);
    EXPECT_EQ(state.m_pSubsPending[0], 0);

    // An unsubscribe started on a rule only pending drops the pending subscribe.
    state.StartSubscribePending(1);
    state.StartUnsubscribePending(1);
    EXPECT_EQ(state.m_pSubsPending[1], 0);
    EXPECT_EQ(state.m_pUnsubPending[1], 0);

    state.StartSubscribePending(1);
    state.StartSubscribePending(2);
    state.CancelStreamSwitch();
    EXPECT_EQ(state.m_pSubsPending[1] + state.m_pSubsPending[2], 0);
    // Rule 1 lost its pending mark in the cancel, so the switch completes rule 2 alone.
    state.StartSubscribePending(2);
    state.CompleteStreamSwitch();
    EXPECT_EQ(state.m_pSubscribed[2], 1);

    state.StartUnsubscribePending(0);
    state.StartUnsubscribePending(2);
    // Rules 0 and 2 were the last subscribed ones, so clearing both opens the way for a switch.
    state.CompleteAllUnsubscribes();
    EXPECT_FALSE(state.AnyPendingUnsubscribes());
    EXPECT_TRUE(state.CanSwitchStreamsNow());
}

TEST(RuleStateTest, LengthBoundsTheTextPastSixteenBits)
{
    // The first ";" moves on to rule 1, and the keyword starts at position 70004. A length cut to
    // 16 bits would turn 70023 into 4487 and end among the x characters.
    std::string text = "A=1;" + std::string(70000, 'x') + "WaitForSwitchOff=1;";
    CASMRuleState whole = Make(2, text);
    EXPECT_EQ(whole.m_pWaitForSwitchOff[1], 1);
    // 70000 characters end just before the keyword, so the mark stays 0.
    CASMRuleState cut(2, text.c_str(), 70000);
    EXPECT_EQ(cut.m_pWaitForSwitchOff[1], 0);
}

} // namespace
