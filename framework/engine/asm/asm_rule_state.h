// The per-rule hand-over state of one stream while its reader switches rules: subscribe and
// unsubscribe marks, and the "WaitForSwitchOff", "OnDepend" and "OffDepend" directives read
// from the stream's rule book. The owner decides when to start, complete or cancel; this class
// records and answers. Rule numbers at or above the rule count are ignored.
#pragma once

#include <cstdint>

class CASMRuleState {
public:
    static constexpr uint16_t kEndOfList = 0xFFFF;

    // ulLength bounds the text (its NUL ends it earlier).
    CASMRuleState(uint16_t unNumRules, const char* pszRuleBook, uint32_t ulLength);
    ~CASMRuleState();
    CASMRuleState(const CASMRuleState&) = delete;
    CASMRuleState& operator=(const CASMRuleState&) = delete;

    void StartSubscribePending(uint16_t unRule);
    bool CanSubscribeNow(uint16_t unRule) const;
    void CompleteSubscribe(uint16_t unRule);
    void StartUnsubscribePending(uint16_t unRule);
    bool CanUnsubscribeNow(uint16_t unRule) const;
    void CompleteUnsubscribe(uint16_t unRule);
    bool CanSwitchStreamsNow() const;
    void CompleteStreamSwitch();
    void CancelStreamSwitch();
    void CompleteAllUnsubscribes();
    bool AnyPendingUnsubscribes() const;
    // The lowest unsubscribe-pending rule; the rule count when there is none.
    uint16_t GetNextPendingUnsubscribe() const;

    // Reads the directives of every rule from the text into the marks and lists.
    static void ParseRuleBookForDirectives(uint16_t unNumRules, const char* pszRuleBook, uint32_t ulLength,
                                           int32_t* pWaitForSwitchOff, uint16_t** ppOffDepends,
                                           uint16_t** ppOnDepends);

    uint16_t m_unNumRules = 0;
    // One entry per rule (and one spare), 0 or 1.
    int32_t* m_pWaitForSwitchOff = nullptr;
    int32_t* m_pSubsPending = nullptr;
    int32_t* m_pSubscribed = nullptr;
    int32_t* m_pUnsubPending = nullptr;
    // The owner's per-rule byte.
    uint8_t* m_pASMFlags = nullptr;
    // Per rule null or m_unNumRules entries ended by the first kEndOfList.
    uint16_t** m_pOffDepends = nullptr;
    uint16_t** m_pOnDepends = nullptr;
};
