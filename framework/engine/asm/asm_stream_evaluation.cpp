// The rule-subscription stream's evaluation: the granted bandwidth and the measured loss run
// through the rule book, changed rules subscribed (or gathered for the transport), the
// figures of the subscribed rules, thresholds, the loss check, ReCompute and packets after
// the stream's end time.
#include <cstring>
#include <string>
#include <vector>

#include "framework/engine/asm/asm_rule_book.h"
#include "framework/engine/asm/asm_rule_state.h"
#include "framework/engine/asm/asm_stream.h"
#include "framework/engine/asm/subscription_vars.h"
#include "framework/engine/qz_stream_source_link.h"
#include "framework/interfaces/player_interfaces.h"
#include "framework/runtime/qz_player_interfaces.h"

namespace {

constexpr uint32_t kLossCheckIntervalMs = 1000;
// The packet flag that allows a pending unsubscribe to complete.
constexpr uint8_t kSwitchOffFlag = 0x2;

// The list holds bare pointers, so each record is taken off and deleted under its real type.
// Recalc uses this for its local list only; records put on a gathered list stay there for whoever
// supplied that list.
void FreeRecords(CQZSimpleList& list)
{
    while (!list.IsEmpty())
        delete static_cast<QZRuleChangeRecord*>(list.RemoveHead());
}

} // namespace

// ulBandwidth goes in as the grant and comes back as the sum of the subscribed rules' bandwidths.
// With a grant of 50000 and subscribed rules of 20000 and 14000 the caller gets 34000. Without a
// rule book both arguments are left as they came.
QZRESULT QZASMStream::SetBandwidthUsage(uint32_t& ulBandwidth, bool& bTimeStampDelivery)
{
    if (!m_pRuleBook)
        return QZR_OK;
    // Both members must be set before Recalc: it returns at once while m_bNegotiated is false, and
    // later loss checks evaluate again with this stored grant.
    m_ulLastBandwidth = ulBandwidth;
    m_bNegotiated = true;
    Recalc();

    uint32_t ulSubscribed = 0;
    bool bStamped = false;
    for (uint16_t i = 0; i < m_unNumRules; ++i) {
        if (m_pSubsVars[i]) {
            ulSubscribed += m_pRuleBw[i];
            bStamped = bStamped || m_pRuleTimeStampDelivery[i];
        }
    }
    ulBandwidth = ulSubscribed;
    if (bStamped)
        m_flags |= kTimeStampDelivered;
    else
        m_flags &= static_cast<uint8_t>(~kTimeStampDelivered);
    bTimeStampDelivery = bStamped;
    return QZR_OK;
}

float QZASMStream::PacketLoss()
{
    if (!m_pRegistry)
        return 0.0f;
    int32_t lLost = 0;
    int32_t lReceived = 0;
    m_pRegistry->GetIntById(m_ulIDLost, lLost);
    m_pRegistry->GetIntById(m_ulIDReceived, lReceived);
    if (lReceived == 0)
        return 0.0f;
    // The loss is measured against the packets received, not those sent: 5 lost and 200 received
    // give 2.5, and 100 lost with 100 received give 100. Converting before multiplying keeps the
    // fraction and avoids integer overflow.
    return static_cast<float>(lLost) * 100.0f / static_cast<float>(lReceived);
}

// Runs after each new grant and on each loss check. The rule book's answer is compared with
// m_pSubsVars, and only rules whose state differs are subscribed or unsubscribed, so a repeat with
// the same result causes no changes.
void QZASMStream::Recalc()
{
    if (!m_bNegotiated || !m_pRuleBook)
        return;
    const float fLoss = PacketLoss();
    QZSMUpdateSubscriptionVars(m_pCCF, m_pSubscriptionVariables, m_ulLastBandwidth, true, fLoss);
    std::vector<int32_t> flags(m_unNumRules);
    m_pRuleBook->GetSubscription(flags.data(), m_pSubscriptionVariables);

    CQZSimpleList localChanges;
    for (uint16_t i = 0; i < m_unNumRules; ++i) {
        // Reduced to 0 or 1 because it is compared directly with the stored value; a flag of 2
        // would otherwise differ from a stored 1.
        const int32_t lFlag = flags[i] != 0 ? 1 : 0;
        if (lFlag != m_pSubsVars[i]) {
            // With a rule-change interface each change is also recorded, on the caller's list
            // while one is gathering, otherwise on the local list that goes out below as a single
            // RuleChange.
            if (m_pAtomicRuleChange) {
                auto* pRecord = new QZRuleChangeRecord{i, m_unStreamNumber, lFlag};
                (m_pGatheredList ? *m_pGatheredList : localChanges).AddTail(pRecord);
            }
            if (lFlag)
                Subscribe(i);
            else
                Unsubscribe(i);
            m_pSubsVars[i] = lFlag;
        }
        // When subscriptions are locked before the first evaluation, that evaluation decides the
        // locked set: rules it leaves out are disabled in the book. kDisabledByLock keeps them
        // distinct from rules marked kDisabled.
        if ((m_flags & kFirstEvaluationPending) && m_bLocked && !m_pSubsVars[i]) {
            m_pEnableStates[i] = kDisabledByLock;
            m_pRuleBook->Disable(i);
        }
    }
    // Cleared only after the loop, so that every rule passes the lock test above, and the book is
    // recomputed once for all the disabled rules together.
    if (m_flags & kFirstEvaluationPending) {
        m_flags &= static_cast<uint8_t>(~kFirstEvaluationPending);
        m_pRuleBook->ReCompute();
    }
    if (m_pAtomicRuleChange && !m_pGatheredList && !localChanges.IsEmpty())
        m_pAtomicRuleChange->RuleChange(&localChanges);
    // The records are gone once this returns, so a receiver of RuleChange cannot keep pointers to
    // them.
    FreeRecords(localChanges);

    RecalcCurrentProps();
    // A non-zero handle means a check is already waiting, so a new grant in between does not start
    // a second chain of checks.
    if (m_pLossCB && !m_pLossCB->m_ulHandle)
        ScheduleLossCheck();
}

void QZASMStream::RecalcCurrentProps()
{
    uint32_t ulPreData = 0;
    uint32_t ulBandwidth = 0;
    for (uint16_t i = 0; i < m_unNumRules; ++i) {
        if (m_pSubsVars[i]) {
            ulPreData += m_pRulePreData[i];
            ulBandwidth += m_pRuleBw[i];
        }
    }
    m_ulCurrentPreData = ulPreData;
    m_ulCurrentBandwidth = ulBandwidth;

    // The registry is written only when the figure differs from the one stored there. Such a
    // difference also sets the player's ".StreamSwitchOccured" entry to 1, under the player's own
    // registry name.
    int32_t lClipBandwidth = 0;
    if (m_pSource && m_pSource->IsClipBandwidthStatsOn() && m_pRegistry &&
        QZ_SUCCEEDED(m_pRegistry->GetIntById(m_ulIDClipBandwidth, lClipBandwidth)) &&
        static_cast<uint32_t>(lClipBandwidth) != ulBandwidth) {
        m_pRegistry->SetIntById(m_ulIDClipBandwidth, static_cast<int32_t>(ulBandwidth));
        IQZPlayer* pPlayer = nullptr;
        m_pSource->GetPlayer(pPlayer);
        void* pOut = nullptr;
        if (pPlayer && QZ_SUCCEEDED(pPlayer->QueryInterface(IID_IQZRegistryID, &pOut))) {
            auto* pPlayerId = static_cast<IQZRegistryID*>(pOut);
            uint32_t ulPlayerId = 0;
            IQZBuffer* pName = nullptr;
            if (QZ_SUCCEEDED(pPlayerId->GetID(ulPlayerId)) &&
                QZ_SUCCEEDED(m_pRegistry->GetPropName(ulPlayerId, pName)) && pName) {
                const std::string key = std::string(reinterpret_cast<const char*>(pName->GetBuffer())) +
                                        ".StreamSwitchOccured";
                m_pRegistry->SetIntByName(key.c_str(), 1);
                pName->Release();
            }
            pPlayerId->Release();
        }
        QZReleaseAndNull(pPlayer);
    }
    // Keeps the last non-zero sum, so a moment with no subscribed bandwidth does not erase it.
    if (ulBandwidth)
        m_ulLastLimitBandwidth = ulBandwidth;
}

// pThresholds must have room for GetNumThresholds() values. The shared variables are overwritten
// with bandwidth 0 here, which does not disturb Recalc because it sets them again before
// evaluating.
QZRESULT QZASMStream::GetThresholdInfo(float* pThresholds, uint32_t& ulNumThresholds)
{
    if (!m_pRuleBook) {
        ulNumThresholds = 1;
        pThresholds[0] = 0.0f;
        return QZR_OK;
    }
    QZSMUpdateSubscriptionVars(m_pCCF, m_pSubscriptionVariables, 0, true, PacketLoss());
    ulNumThresholds = GetNumThresholds();
    return m_pRuleBook->GetPreEvaluate(pThresholds, ulNumThresholds, m_pSubscriptionVariables, "Bandwidth");
}

uint32_t QZASMStream::GetNumThresholds() { return m_pRuleBook ? m_pRuleBook->GetNumThresholds() : 1; }

// Tests whether the enabled rules still yield a subscription at bandwidth 0 and no loss. If none
// does, all rules are enabled again and QZR_FAIL tells the caller that its disabling was undone.
QZRESULT QZASMStream::ReCompute()
{
    if (!m_pRuleBook)
        return QZR_OK;
    m_pRuleBook->ReCompute();
    QZSMUpdateSubscriptionVars(m_pCCF, m_pSubscriptionVariables, 0, true, 0.0f);
    std::vector<int32_t> flags(m_unNumRules);
    m_pRuleBook->GetSubscription(flags.data(), m_pSubscriptionVariables);
    for (int32_t lFlag : flags) {
        if (lFlag == 1)
            return QZR_OK;
    }
    for (uint16_t i = 0; i < m_unNumRules; ++i)
        Enable(i);
    m_pRuleBook->ReCompute();
    return QZR_FAIL;
}

void QZASMStream::ScheduleLossCheck()
{
    if (m_pScheduler && m_pLossCB)
        m_pLossCB->m_ulHandle = m_pScheduler->RelativeEnter(m_pLossCB, kLossCheckIntervalMs);
}

void QZASMStream::RemoveLossCheck()
{
    if (m_pScheduler && m_pLossCB && m_pLossCB->m_ulHandle) {
        m_pScheduler->Remove(m_pLossCB->m_ulHandle);
        m_pLossCB->m_ulHandle = 0;
    }
}

QZRESULT QZASMStream::LossCheckCallback::QueryInterface(const GUID& iid, void** out)
{
    const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCallback), QZ_QI_ENTRY(IQZCallback)};
    return QIFind(entries, iid, out);
}

QZRESULT QZASMStream::LossCheckCallback::Func()
{
    // The scheduled entry has just fired, so its handle is dropped first. Recalc schedules the
    // next check only when the handle is 0; with the old value left in place the checks would stop
    // after one run.
    m_ulHandle = 0;
    if (m_pOwner)
        m_pOwner->Recalc();
    return QZR_OK;
}

QZRESULT QZASMStream::PostEndTimePacket(IQZPacket* pPacket, bool& bDeliver, bool& bEndReached)
{
    bDeliver = true;
    bEndReached = false;
    // Built on the first call. Each rule subscribed at that moment is marked subscribed and then
    // pending unsubscribe, so the end of the stream is handled as an unsubscribe of every active
    // rule. Without a rule book the end is reached at once.
    if (!m_pRuleState) {
        std::string text;
        IQZBuffer* pText = nullptr;
        if (!m_pHeader || QZ_FAILED(m_pHeader->GetPropertyCString("ASMRuleBook", pText)) || !pText) {
            bDeliver = false;
            bEndReached = true;
            return QZR_OK;
        }
        // The length is bounded by the buffer size, so text without a terminating zero is not read
        // past its end.
        text.assign(reinterpret_cast<const char*>(pText->GetBuffer()),
                    strnlen(reinterpret_cast<const char*>(pText->GetBuffer()), pText->GetSize()));
        pText->Release();
        m_pRuleState = new CASMRuleState(m_unNumRules, text.c_str(), static_cast<uint32_t>(text.size()));
        for (uint16_t i = 0; i < m_unNumRules; ++i) {
            if (m_pSubscribed[i]) {
                m_pRuleState->CompleteSubscribe(i);
                m_pRuleState->StartUnsubscribePending(i);
            }
        }
    }
    // A null packet still gets the rule state built, and reports delivery with the end not
    // reached.
    if (!pPacket)
        return QZR_OK;
    const uint16_t unRule = pPacket->GetASMRuleNumber();
    if (unRule >= m_unNumRules)
        return QZR_OK;
    // A packet of an unsubscribed rule skips this block and is delivered while other rules are
    // still pending.
    if (m_pSubscribed[unRule] || !m_pRuleState->AnyPendingUnsubscribes()) {
        if ((pPacket->GetASMFlags() & kSwitchOffFlag) && m_pRuleState->m_pUnsubPending[unRule] &&
            m_pRuleState->CanUnsubscribeNow(unRule))
            m_pRuleState->CompleteUnsubscribe(unRule);
        bDeliver = m_pRuleState->m_pSubscribed[unRule] != 0;
        // With nothing left pending the stream is over, and even this packet is held back.
        // Otherwise kEndOneRuleEndAll lets the first undelivered rule end the whole stream;
        // without it the remaining rules play on to their own switch-off packets.
        if (!m_pRuleState->AnyPendingUnsubscribes()) {
            bDeliver = false;
            bEndReached = true;
        } else if (!bDeliver && (m_flags & kEndOneRuleEndAll)) {
            bEndReached = true;
        }
    }
    return QZR_OK;
}
