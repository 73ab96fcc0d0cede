// The per-rule hand-over marks of a stream and the directives read from its rule book.
#include "framework/engine/asm/asm_rule_state.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// The parser relies on these being arrays: sizeof counts the terminating NUL, and that extra byte
// steps over the separator after the keyword. Here sizeof is 17, the 16 letters plus the "=".
constexpr char kWaitForSwitchOff[] = "WaitForSwitchOff";
constexpr char kOnDepend[] = "OnDepend";
constexpr char kOffDepend[] = "OffDepend";

// Needs ulPos <= ulLength, as the unsigned subtraction would wrap otherwise; the parser calls it
// with ulPos below the length. Case is ignored, and what follows the keyword is not checked.
bool MatchesAt(const char* pszText, uint32_t ulPos, uint32_t ulLength, const char* pszKeyword)
{
    const uint32_t ulKeyword = static_cast<uint32_t>(std::strlen(pszKeyword));
    return ulLength - ulPos >= ulKeyword && strncasecmp(pszText + ulPos, pszKeyword, ulKeyword) == 0;
}

// A fresh list of count entries, all end marks.
uint16_t* MakeList(uint16_t unNumRules)
{
    auto* pList = new uint16_t[unNumRules];
    std::fill_n(pList, unNumRules, CASMRuleState::kEndOfList);
    return pList;
}

// Reads the quoted comma-separated rule numbers that start at ulPos into the list; returns
// the position after the closing quote (or the end). Other characters are passed over.
uint32_t ReadDependList(const char* pszText, uint32_t ulPos, uint32_t ulLength, uint16_t* pList, uint16_t unNumRules)
{
    // Once unNumRules numbers are stored, further ones are read but dropped, and the full list has
    // no end mark. Readers must therefore stop at unNumRules as well as at kEndOfList.
    uint16_t unWritten = 0;
    uint32_t ulValue = 0;
    bool bDigits = false;
    auto flush = [&] {
        // Without a digit since the last comma nothing is stored, so "1,,2" gives two numbers and
        // not a 0 between them.
        if (bDigits && unWritten < unNumRules)
            pList[unWritten++] = static_cast<uint16_t>(std::min<uint32_t>(ulValue, CASMRuleState::kEndOfList));
        ulValue = 0;
        bDigits = false;
    };
    for (; ulPos < ulLength; ++ulPos) {
        const char c = pszText[ulPos];
        if (c == '"') {
            flush();
            return ulPos + 1;
        }
        if (c >= '0' && c <= '9') {
            // Clamping at each digit keeps the product within 32 bits however long the number is.
            // "70000" becomes 65535, which equals the end mark.
            ulValue = std::min<uint32_t>(ulValue * 10 + static_cast<uint32_t>(c - '0'), CASMRuleState::kEndOfList);
            bDigits = true;
        } else if (c == ',') {
            flush();
        }
    }
    flush();
    return ulPos;
}

// True when the list names a rule whose mark is set.
bool AnyMarked(const uint16_t* pList, uint16_t unNumRules, const int32_t* pMarks)
{
    for (uint16_t i = 0; i < unNumRules && pList[i] != CASMRuleState::kEndOfList; ++i) {
        // A number at or above the rule count is skipped here but makes AllMarked fail, so an
        // unknown rule never holds up an unsubscribe yet blocks a subscribe for good.
        if (pList[i] < unNumRules && pMarks[pList[i]])
            return true;
    }
    return false;
}

// True when every rule the list names has its mark set.
bool AllMarked(const uint16_t* pList, uint16_t unNumRules, const int32_t* pMarks)
{
    for (uint16_t i = 0; i < unNumRules && pList[i] != CASMRuleState::kEndOfList; ++i) {
        if (pList[i] >= unNumRules || !pMarks[pList[i]])
            return false;
    }
    // An empty list also ends here, so it sets no condition.
    return true;
}

} // namespace

CASMRuleState::CASMRuleState(uint16_t unNumRules, const char* pszRuleBook, uint32_t ulLength)
    : m_unNumRules(unNumRules)
{
    // Held in 32 bits because 65535 rules need 65536 entries. The trailing () on each array zeroes
    // it, which lets the destructor delete list slots that were never filled.
    const uint32_t ulEntries = uint32_t{unNumRules} + 1;
    m_pWaitForSwitchOff = new int32_t[ulEntries]();
    m_pSubsPending = new int32_t[ulEntries]();
    m_pSubscribed = new int32_t[ulEntries]();
    m_pUnsubPending = new int32_t[ulEntries]();
    m_pASMFlags = new uint8_t[ulEntries]();
    m_pOffDepends = new uint16_t*[ulEntries]();
    m_pOnDepends = new uint16_t*[ulEntries]();
    ParseRuleBookForDirectives(unNumRules, pszRuleBook, ulLength, m_pWaitForSwitchOff, m_pOffDepends, m_pOnDepends);
}

CASMRuleState::~CASMRuleState()
{
    // The counter is 32 bits wide: with 65535 rules a 16-bit one could never pass the limit and
    // the loop would not end.
    for (uint32_t i = 0; i <= m_unNumRules; ++i) {
        delete[] m_pOffDepends[i];
        delete[] m_pOnDepends[i];
    }
    delete[] m_pOffDepends;
    delete[] m_pOnDepends;
    delete[] m_pWaitForSwitchOff;
    delete[] m_pSubsPending;
    delete[] m_pSubscribed;
    delete[] m_pUnsubPending;
    delete[] m_pASMFlags;
    m_unNumRules = 0;
}

void CASMRuleState::StartSubscribePending(uint16_t unRule)
{
    if (unRule >= m_unNumRules)
        return;
    // A rule waiting to be unsubscribed has not been dropped yet, so the request is withdrawn and
    // no subscribe is left pending.
    if (m_pUnsubPending[unRule]) {
        m_pUnsubPending[unRule] = 0;
        m_pSubscribed[unRule] = 1;
    } else {
        m_pSubsPending[unRule] = 1;
    }
}

bool CASMRuleState::CanSubscribeNow(uint16_t unRule) const
{
    if (unRule >= m_unNumRules || !m_pOnDepends[unRule])
        return true;
    // Tests the subscribed marks, so a prerequisite that is merely pending does not count. With
    // OnDepend="0,2" both rules must be subscribed.
    return AllMarked(m_pOnDepends[unRule], m_unNumRules, m_pSubscribed);
}

void CASMRuleState::CompleteSubscribe(uint16_t unRule)
{
    if (unRule >= m_unNumRules)
        return;
    m_pSubsPending[unRule] = 0;
    m_pSubscribed[unRule] = 1;
}

void CASMRuleState::StartUnsubscribePending(uint16_t unRule)
{
    if (unRule >= m_unNumRules)
        return;
    // The subscribed mark stays until the unsubscribe completes, so the rule still satisfies or
    // blocks its dependants meanwhile. A rule not subscribed has nothing to undo but its pending
    // subscribe.
    if (m_pSubscribed[unRule])
        m_pUnsubPending[unRule] = 1;
    else
        m_pSubsPending[unRule] = 0;
}

bool CASMRuleState::CanUnsubscribeNow(uint16_t unRule) const
{
    if (unRule >= m_unNumRules || !m_pOffDepends[unRule])
        return true;
    // One listed rule that is still subscribed is enough to hold this rule back.
    return !AnyMarked(m_pOffDepends[unRule], m_unNumRules, m_pSubscribed);
}

void CASMRuleState::CompleteUnsubscribe(uint16_t unRule)
{
    if (unRule >= m_unNumRules)
        return;
    m_pUnsubPending[unRule] = 0;
    m_pSubscribed[unRule] = 0;
}

bool CASMRuleState::CanSwitchStreamsNow() const
{
    for (uint16_t i = 0; i < m_unNumRules; ++i) {
        // Subscribe-pending rules do not stand in the way; they are the ones CompleteStreamSwitch
        // turns into subscribed.
        if (m_pUnsubPending[i] || m_pSubscribed[i])
            return false;
    }
    return true;
}

void CASMRuleState::CompleteStreamSwitch()
{
    for (uint16_t i = 0; i < m_unNumRules; ++i) {
        if (m_pSubsPending[i]) {
            m_pSubsPending[i] = 0;
            m_pSubscribed[i] = 1;
        }
    }
}

// Subscribed and unsubscribe-pending marks are left as they are.
void CASMRuleState::CancelStreamSwitch() { std::fill_n(m_pSubsPending, m_unNumRules, 0); }

void CASMRuleState::CompleteAllUnsubscribes()
{
    // Subscribed rules without a pending mark keep their subscription.
    for (uint16_t i = 0; i < m_unNumRules; ++i) {
        if (m_pUnsubPending[i]) {
            m_pUnsubPending[i] = 0;
            m_pSubscribed[i] = 0;
        }
    }
}

bool CASMRuleState::AnyPendingUnsubscribes() const { return GetNextPendingUnsubscribe() < m_unNumRules; }

uint16_t CASMRuleState::GetNextPendingUnsubscribe() const
{
    for (uint16_t i = 0; i < m_unNumRules; ++i) {
        if (m_pUnsubPending[i])
            return i;
    }
    return m_unNumRules;
}

void CASMRuleState::ParseRuleBookForDirectives(uint16_t unNumRules, const char* pszRuleBook, uint32_t ulLength,
                                               int32_t* pWaitForSwitchOff, uint16_t** ppOffDepends,
                                               uint16_t** ppOnDepends)
{
    if (!pszRuleBook)
        return;
    // Cutting the length at the first NUL lets the later steps use ulLength as their one bound.
    ulLength = static_cast<uint32_t>(strnlen(pszRuleBook, ulLength));
    uint16_t unRule = 0;
    uint32_t ulPos = 0;
    // Text after the last expected rule is not read, which keeps unRule a valid index into the
    // arrays.
    while (ulPos < ulLength && unRule < unNumRules) {
        const char c = pszRuleBook[ulPos];
        if (c == ';') {
            ++unRule;
            ++ulPos;
        } else if ((c == 'w' || c == 'W') && MatchesAt(pszRuleBook, ulPos, ulLength, kWaitForSwitchOff)) {
            const uint32_t ulValue = ulPos + sizeof kWaitForSwitchOff;
            const char v = ulValue < ulLength ? pszRuleBook[ulValue] : '\0';
            // One character decides: "TRUE", "t" and "1" set the mark, while a quoted "1" does not
            // because the character seen is the quote.
            pWaitForSwitchOff[unRule] = (v == '1' || v == 'T' || v == 't') ? 1 : 0;
            // Stops on the value itself, so a ";" standing in its place is still counted as the
            // end of the rule.
            ulPos = std::min(ulValue, ulLength);
        } else if ((c == 'o' || c == 'O') && (MatchesAt(pszRuleBook, ulPos, ulLength, kOnDepend) ||
                                              MatchesAt(pszRuleBook, ulPos, ulLength, kOffDepend))) {
            const bool bOn = MatchesAt(pszRuleBook, ulPos, ulLength, kOnDepend);
            uint16_t*& pList = bOn ? ppOnDepends[unRule] : ppOffDepends[unRule];
            // A repeated directive replaces the earlier list. pList refers to the slot itself, so
            // the slot never keeps the freed pointer.
            delete[] pList;
            pList = MakeList(unNumRules);
            // Past the keyword and its separator.
            ulPos += static_cast<uint32_t>(bOn ? sizeof kOnDepend : sizeof kOffDepend);
            // An unquoted value leaves the list empty but not null: OffDepend=0 names no rule.
            if (ulPos < ulLength && pszRuleBook[ulPos] == '"')
                ulPos = ReadDependList(pszRuleBook, ulPos + 1, ulLength, pList, unNumRules);
        } else {
            ++ulPos;
        }
    }
}
