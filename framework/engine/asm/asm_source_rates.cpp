// The source record's rate computations (congestion, redistribution, the acceleration
// buffer) and its part in the rule distribution (bandwidth changes, the source-level rule
// book, gathered rule changes).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/engine/asm/asm_rule_book.h"
#include "framework/engine/asm/asm_source_info.h"
#include "framework/engine/asm/asm_stream_info.h"
#include "framework/engine/asm/bandwidth_arithmetic.h"
#include "framework/engine/asm/bandwidth_log.h"
#include "framework/engine/asm/subscription_vars.h"
#include "framework/engine/buffer_control_interfaces.h"
#include "framework/engine/qz_source.h"

// Sets the rate at which a source is asked to deliver and spreads bandwidth offers over its
// streams. Congestion, redistribution and acceleration buffer reports all work on
// m_ulDeliveryRate, m_ulSavedRate and m_ulFlags, and reach the source through the interface that
// Thinnable() queries; each caller owns that reference and releases it. On the rule side, an offer
// is turned into subscribed rules, and the rules' properties into a bandwidth per stream. A
// lowered stream sets kChanged, which the next redistribution reads. Gathered rule changes leave
// together through the first stream.
IQZThinnableSource* ASMSourceInfo::Thinnable() const
{
    void* pOut = nullptr;
    if (!m_pSource || QZ_FAILED(m_pSource->QueryInterface(IID_IQZThinnableSource, &pOut)))
        return nullptr;
    return static_cast<IQZThinnableSource*>(pOut);
}

// TCP is never sent less than 1.1 times its subscription: with 40000 subscribed, a rate of 30000
// goes out as 44000. Other transports get the rate as it is.
uint32_t ASMSourceInfo::RateToSend(uint32_t ulRate) const
{
    return IsTCP() ? std::max(ulRate, TruncToUnsigned(1.1 * m_ulSubscribedBandwidth)) : ulRate;
}

// Sends the rate as given, without the TCP minimum of RateToSend().
void ASMSourceInfo::SendRate(IQZThinnableSource* pThinnable, uint32_t ulRate)
{
    m_ulDeliveryRate = ulRate;
    pThinnable->SetDeliveryRate(ulRate, 0);
}

// Only ever lowers the rate. Returns the new rate, or 0 when nothing was lowered or the source has
// no thinnable interface. bLowered is set on a loss reduction and otherwise left alone, so the
// caller must initialise it.
uint32_t ASMSourceInfo::ChangeBwBecauseOfCongestion(uint32_t ulRate, bool& bLowered)
{
    // A cut made because of loss stops at the subscription: asked for 30000 with 40000 subscribed,
    // it goes to 40000.
    if ((m_ulFlags & kLossReduction) && m_ulSubscribedBandwidth > ulRate) {
        QZSM_LOG("TRAN", "(%p)No Loss Reduce: Will Force BP", static_cast<void*>(m_pSource));
        ulRate = m_ulSubscribedBandwidth;
    }
    IQZThinnableSource* pThinnable = Thinnable();
    if (!pThinnable)
        return 0;
    uint32_t ulLoweredTo = 0;
    if (m_ulDeliveryRate > ulRate) {
        QZSM_LOG("TRAN", "(%p)Congestion: Slow Tranmission Rate to %d %p", static_cast<void*>(m_pSource),
                 static_cast<int>(ulRate), static_cast<void*>(this));
        if (m_ulFlags & kLossReduction) {
            m_ulMeasuredCeiling = ulRate;
            bLowered = true;
        }
        // A saved rate would be restored when the acceleration buffer is half empty again.
        // Replacing it with the lowered rate keeps that step from going back to the rate that met
        // congestion.
        if (m_ulSavedRate) {
            m_ulSavedRate = ulRate;
            void* pOut = nullptr;
            if (QZ_SUCCEEDED(m_pSource->QueryInterface(IID_IQZWatermarkBufferControl, &pOut)) && pOut) {
                static_cast<IQZWatermarkBufferControl*>(pOut)->ClearChillState();
                static_cast<IQZWatermarkBufferControl*>(pOut)->Release();
            }
            m_ulFlags = (m_ulFlags & ~kBufferFull) | kAccelerationPermitted;
        }
        if (ulRate < m_ulSubscribedBandwidth && m_ulSubscribedBandwidth >= 11)
            m_pSource->EnterBufferedPlay();
        // The record keeps the computed rate while TCP may be sent more, so later comparisons with
        // m_ulDeliveryRate use the value before the TCP minimum.
        m_ulDeliveryRate = ulRate;
        pThinnable->SetDeliveryRate(RateToSend(ulRate), 0);
        ulLoweredTo = ulRate;
    }
    pThinnable->Release();
    return ulLoweredTo;
}

// Holds the interface reference around DistributeTo(), whose early returns then need no release of
// their own.
void ASMSourceInfo::DistributeAndSetBandwidth(uint32_t ulCurrentSum, uint32_t ulBandwidth, float fAccelerationFactor,
                                              uint32_t ulStartingAllotment, uint32_t ulResistanceRate, bool bSendRate)
{
    IQZThinnableSource* pThinnable = Thinnable();
    if (!pThinnable)
        return;
    DistributeTo(pThinnable, ulCurrentSum, ulBandwidth, fAccelerationFactor, ulStartingAllotment, ulResistanceRate,
                 bSendRate);
    pThinnable->Release();
}

void ASMSourceInfo::DistributeTo(IQZThinnableSource* pThinnable, uint32_t ulCurrentSum, uint32_t ulBandwidth,
                                 float fAccelerationFactor, uint32_t ulStartingAllotment, uint32_t ulResistanceRate,
                                 bool bSendRate)
{
    // The source gets the part of ulBandwidth that its subscription has in ulCurrentSum: 40000 of
    // a sum of 80000 with 100000 to share gives 50000.
    double share = static_cast<float>(m_ulSubscribedBandwidth) / static_cast<float>(ulCurrentSum) * static_cast<double>(ulBandwidth);
    const double rate = m_ulDeliveryRate;
    const double maximum = m_ulMaximumBandwidth;
    const double subscribed = m_ulSubscribedBandwidth;
    // Differences within 2 percent are ignored to avoid constant small rate changes: at a rate of
    // 100000, a share of 99000 does nothing. A live source with kChanged set passes regardless.
    if (!(share > 1.02 * rate || share < 0.98 * rate || ((m_ulFlags & kChanged) && IsLive())))
        return;
    const bool bFastStart = IsFastStartOn();
    if (bFastStart) {
        share = std::min({share, maximum * fAccelerationFactor, static_cast<double>(m_pSource->m_ulZinteraBandwidthCap) * 1000.0,
                          static_cast<double>(ulStartingAllotment)});
    } else {
        share = std::min(share, 4.0 * maximum);
        if (IsLive())
            share = std::min(share, 1.07 * maximum);
    }
    m_ulFlags &= ~kChanged;
    // A source already sending above its maximum is held to 1.1 times that maximum if its share is
    // also over three times the subscription. With both at 40000, a rate of 100000 and a share of
    // 150000, the share becomes 44000.
    if (maximum < share && 3.0 * subscribed < share && rate > maximum)
        share = std::min(share, 1.1 * maximum);
    // Buffered play is settled before the return below, so the play mode follows the share even
    // when the rate stays as it is.
    if (share < subscribed && m_ulSubscribedBandwidth >= 11)
        m_pSource->EnterBufferedPlay();
    if (share >= subscribed)
        m_pSource->LeaveBufferedPlay();
    // A lower rate always goes through; a higher one needs kAccelerationPermitted or kRaise.
    if (!(rate > share || (m_ulFlags & (kAccelerationPermitted | kRaise))))
        return;
    // Outside fast start the resistance rate is the ceiling, unless the subscriptions already
    // exceed it. With a sum of 40000 and a resistance of 30000, a share of 50000 becomes 42000.
    if (!bFastStart && share > ulResistanceRate)
        share = std::min(share, ulResistanceRate < ulCurrentSum ? 1.05 * ulCurrentSum : static_cast<double>(ulResistanceRate));
    // kRaise works once and replaces the share after every cap above: 40000 subscribed gives
    // 46000.
    if (m_ulFlags & kRaise) {
        m_ulFlags &= ~kRaise;
        share = 1.15 * subscribed;
    }
    m_ulDeliveryRate = TruncToUnsigned(share);
    const uint32_t ulSent = RateToSend(m_ulDeliveryRate);
    QZSM_LOG("TRAN", "(%p)Redist: Tranmission Rate to %d", static_cast<void*>(m_pSource), static_cast<int>(ulSent));
    // Without bSendRate the record still takes the new rate, but the source is not told.
    if (bSendRate)
        pThinnable->SetDeliveryRate(ulSent, 0);
    if (bFastStart)
        m_pSource->m_ulZinteraDeliveryRate = ulSent;
}

// Refusals have two stages. The first clears kAccelerationPermitted and sends nothing; a further
// one, arriving with the flag already clear, means way full and cuts the rate to ulFactor percent
// of the subscription.
void ASMSourceInfo::ChangeAccelerationStatus(bool bMayAccelerate, uint32_t ulFactor)
{
    IQZThinnableSource* pThinnable = Thinnable();
    if (!bMayAccelerate && !(m_ulFlags & kAccelerationPermitted)) {
        QZSM_LOG("TRAN", "(%p)Acceleration Buffer Way Full: Factor=%d", static_cast<void*>(m_pSource),
                 static_cast<int>(ulFactor));
        // The product is taken in 64 bits because bandwidth times percent can exceed 32. 40000 at
        // 80 percent gives 32000.
        if (pThinnable)
            SendRate(pThinnable, static_cast<uint32_t>(uint64_t{m_ulSubscribedBandwidth} * ulFactor / 100));
    } else {
        m_ulFlags = bMayAccelerate ? m_ulFlags | kAccelerationPermitted : m_ulFlags & ~kAccelerationPermitted;
        if (!bMayAccelerate && m_ulDeliveryRate > m_ulSubscribedBandwidth)
            m_ulFlags |= kBufferFull;
        if (bMayAccelerate && m_ulSavedRate && pThinnable) {
            const double saved = m_ulSavedRate;
            // The closer the subscription is to the saved rate, the less is taken off. A saved
            // 100000 returns as 70000 with 40000 subscribed, as 85000 with 60000 and unchanged
            // with 80000. From 150000 up it returns in full.
            if (m_ulSavedRate <= 149999) {
                if (0.5 * saved > m_ulSubscribedBandwidth)
                    m_ulSavedRate = TruncToUnsigned(0.7 * saved);
                else if (0.7 * saved > m_ulSubscribedBandwidth)
                    m_ulSavedRate = TruncToUnsigned(0.85 * saved);
            }
            QZSM_LOG("TRAN", "(%p)Acceleration Buffer at 50 percent: NewTransmissionRate=%d",
                     static_cast<void*>(m_pSource), static_cast<int>(m_ulSavedRate));
            SendRate(pThinnable, m_ulSavedRate);
            // Zero means no saved rate, so the next report does not send it again.
            m_ulSavedRate = 0;
        }
    }
    if (pThinnable)
        pThinnable->Release();
}

// Without a source-level rule book the whole offer goes to the first stream. kChanged lets a live
// source past the 2 percent band in DistributeTo().
void ASMSourceInfo::ChangeBW(uint32_t ulBandwidth)
{
    bool bLowered = false;
    if (!m_pRuleBook) {
        if (ASMStreamInfo* pFirst = StreamAt(0))
            bLowered = pFirst->MatchBandwidth(ulBandwidth);
    } else {
        bLowered = MatchRuleBookBandwidths(ulBandwidth);
    }
    if (bLowered || (m_ulFlags & kRaise))
        m_ulFlags |= kChanged;
}

bool ASMSourceInfo::MatchRuleBookBandwidths(uint32_t ulBandwidth)
{
    if (QZ_FAILED(QZSMUpdateSubscriptionVars(m_pContext, m_pVariables, ulBandwidth, false, 0.0f)))
        return false;
    std::vector<int32_t> subscribed(m_pRuleBook->GetNumRules());
    m_pRuleBook->GetSubscription(subscribed.data(), m_pVariables);
    bool bLowered = false;
    for (uint16_t rule = 0; rule < subscribed.size(); ++rule) {
        if (!subscribed[rule])
            continue;
        IQZValues* pProperties = nullptr;
        m_pRuleBook->GetProperties(rule, pProperties);
        for (uint32_t j = 0; j < m_ulNumStreams; ++j) {
            uint32_t ulStreamBandwidth = 0;
            if (QZ_SUCCEEDED(GetStreamBW(pProperties, StreamAt(j), ulStreamBandwidth)))
                bLowered = StreamAt(j)->MatchBandwidth(ulStreamBandwidth) || bLowered;
        }
        QZReleaseAndNull(pProperties);
    }
    return bLowered;
}

// Only the first subscribed rule counts: flags 0, 1, 1 select rule 1. A stream that this rule does
// not name is offered 0.
void ASMSourceInfo::SetMasterRuleBookOffer()
{
    if (!m_pRuleBook || QZ_FAILED(QZSMUpdateSubscriptionVars(m_pContext, m_pVariables, m_ulMasterOffer, false, 0.0f)))
        return;
    std::vector<int32_t> subscribed(m_pRuleBook->GetNumRules());
    m_pRuleBook->GetSubscription(subscribed.data(), m_pVariables);
    const auto first = std::find_if(subscribed.begin(), subscribed.end(), [](int32_t flag) { return flag != 0; });
    if (first == subscribed.end())
        return;
    IQZValues* pProperties = nullptr;
    m_pRuleBook->GetProperties(static_cast<uint16_t>(first - subscribed.begin()), pProperties);
    for (uint32_t j = 0; j < m_ulNumStreams; ++j) {
        if (ASMStreamInfo* pStream = StreamAt(j)) {
            uint32_t ulStreamBandwidth = 0;
            GetStreamBW(pProperties, pStream, ulStreamBandwidth);
            pStream->m_ulMasterOffer = ulStreamBandwidth;
        }
    }
    QZReleaseAndNull(pProperties);
}

void ASMSourceInfo::FlushSubscriptions()
{
    if (m_gatheredChanges.IsEmpty())
        return;
    ASMStreamInfo* pFirst = StreamAt(0);
    if (pFirst && pFirst->m_pGather)
        pFirst->m_pGather->RuleFlush(&m_gatheredChanges);
    // The list owns its records and they are deleted even when no stream took them, so a receiver
    // of RuleFlush() must not keep pointers to them.
    while (!m_gatheredChanges.IsEmpty())
        delete static_cast<QZRuleChangeRecord*>(m_gatheredChanges.RemoveHead());
}

// Reads the rule's property for this stream, "Stream2Bandwidth" for stream 2. On failure
// ulBandwidth is left untouched, which callers use by presetting 0.
QZRESULT GetStreamBW(IQZValues* pRuleProperties, ASMStreamInfo* pStreamRecord, uint32_t& ulBandwidth)
{
    if (!pRuleProperties || !pStreamRecord)
        return QZR_FAIL;
    char szKey[32];
    std::snprintf(szKey, sizeof szKey, "Stream%uBandwidth", static_cast<unsigned>(pStreamRecord->m_unStreamNumber));
    IQZBuffer* pValue = nullptr;
    if (QZ_FAILED(pRuleProperties->GetPropertyCString(szKey, pValue)) || !pValue)
        return QZR_FAIL;
    // The value need not be terminated, so its length is bounded by the buffer's size before
    // atoi() sees it.
    const std::string text(reinterpret_cast<const char*>(pValue->GetBuffer()),
                           strnlen(reinterpret_cast<const char*>(pValue->GetBuffer()), pValue->GetSize()));
    pValue->Release();
    ulBandwidth = static_cast<uint32_t>(std::atoi(text.c_str()));
    return QZR_OK;
}
