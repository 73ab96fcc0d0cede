/*
 * Keeps one stream's bandwidth steps while its source's bandwidth is shared out. Construction asks
 * the stream for a fixed bandwidth or, failing that, its thresholds, and picks a starting step.
 * DistributeBw turns a share into a step and a cost, MatchBandwidth moves the upper limit, and
 * SetSubscriptions grants the current step to the stream while rule changes are gathered in the
 * owner. They share the current and upper threshold indexes, so a grant reflects whichever call
 * set them last.
 */
#include "framework/engine/asm/asm_stream_info.h"

#include <algorithm>
#include <new>

#include "framework/engine/asm/asm_source_info.h"
#include "framework/engine/asm/bandwidth_arithmetic.h"
#include "framework/engine/qz_stream.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_guids.h"

ASMStreamInfo::ASMStreamInfo(ASMSourceInfo* pOwner, IUnknown* pStream) : m_pOwner(pOwner)
{
    m_pNegotiator = QZQueryAs<IQZStreamBandwidthNegotiator>(pStream, IID_IQZStreamBandwidthNegotiator);
    m_pBias = QZQueryAs<IQZStreamBandwidthBias>(pStream, IID_IQZStreamBandwidthBias);
    m_pGather = QZQueryAs<IQZAtomicRuleGather>(pStream, IID_IQZAtomicRuleGather);
    if (IQZStream2* pNumbered = QZQueryAs<IQZStream2>(pStream, IID_IQZStream2)) {
        m_unStreamNumber = pNumbered->GetStreamNumber();
        pNumbered->Release();
    }
    if (m_pNegotiator && QZ_SUCCEEDED(m_pNegotiator->GetFixedBandwidth(m_ulFixedBandwidth)) && m_ulFixedBandwidth) {
        m_ulInitialBandwidth = m_ulFixedBandwidth;
        return;
    }
    // A failed call may have left a value behind; 0 is what marks the stream as threshold-based in
    // the other methods.
    m_ulFixedBandwidth = 0;

    // Room for what the negotiator says it writes, at least one value, all 0 until written.
    const uint32_t ulRoom = std::max<uint32_t>(m_pNegotiator ? m_pNegotiator->GetNumThresholds() : 0, 1);
    m_pThresholds = new (std::nothrow) float[ulRoom]();
    uint32_t ulCount = 0;
    if (m_pThresholds && m_pNegotiator && QZ_SUCCEEDED(m_pNegotiator->GetThresholdInfo(m_pThresholds, ulCount)))
        m_ulNumThresholds = std::min(ulCount, ulRoom);
    if (m_ulNumThresholds == 0)
        return;

    // The top threshold, then down through the run of thresholds of at least 2 above index 0.
    m_ulUpperThreshold = m_ulNumThresholds - 1;
    m_ulCurrentThreshold = m_ulUpperThreshold;
    m_ulInitialBandwidth = Threshold(m_ulUpperThreshold);
    // For thresholds 0, 1, 20000 and 34000 this starts at 34000 and stops at 20000, index 2. A top
    // threshold below 2 is kept as it is.
    for (uint32_t i = m_ulUpperThreshold; i >= 1 && Threshold(i) >= 2; --i) {
        m_ulInitialBandwidth = Threshold(i);
        m_ulCurrentThreshold = i;
    }
}

ASMStreamInfo::~ASMStreamInfo()
{
    // UnRegister needs the negotiator, so it comes before the release.
    if (m_pNegotiator)
        m_pNegotiator->UnRegister();
    delete[] m_pThresholds;
    QZReleaseAndNull(m_pNegotiator);
    QZReleaseAndNull(m_pBias);
    QZReleaseAndNull(m_pGather);
}

uint32_t ASMStreamInfo::Threshold(uint32_t ulIndex) const
{
    if (!m_pThresholds || ulIndex >= m_ulNumThresholds)
        return 0;
    return TruncToUnsigned(m_pThresholds[ulIndex]);
}

uint32_t ASMStreamInfo::Current() const
{
    return m_ulFixedBandwidth ? m_ulFixedBandwidth : Threshold(m_ulCurrentThreshold);
}

uint32_t ASMStreamInfo::Top() const
{
    return m_ulFixedBandwidth ? m_ulFixedBandwidth : Threshold(m_ulUpperThreshold);
}

uint32_t ASMStreamInfo::DistributeBw(uint32_t ulShare)
{
    if (m_ulFixedBandwidth) {
        m_ulCost = kCannotReduce;
        return m_ulFixedBandwidth;
    }
    if (m_pOwner && (m_pOwner->m_ulFlags & ASMSourceInfo::kPalomir)) {
        m_ulCurrentThreshold = m_ulUpperThreshold;
        if (m_ulNumThresholds)
            m_ulShare = Threshold(m_ulUpperThreshold);
        m_ulCost = kCannotReduce;
        return m_ulShare;
    }
    // A master offer is stored one too high so that 0 can mean none: 25001 stands for 25000, and 1
    // for an offer of 0.
    const uint32_t b = m_ulMasterOffer ? m_ulMasterOffer - 1 : ulShare;
    if (m_ulUpperThreshold == 0) {
        m_ulCost = kCannotReduce;
        return Threshold(0);
    }
    // Finds the first threshold from index 1 that covers b, or the upper one. With 0, 20000 and
    // 34000 and b = 25000, i becomes 2, the cost is (25000 - 20000) * 25000 = 125000000, and 34000
    // is returned. At index 1 no lower step is offered, hence kCannotReduce.
    uint32_t i = 1;
    while (i < m_ulUpperThreshold && !(static_cast<float>(b) <= m_pThresholds[i]))
        ++i;
    m_ulShare = b;
    m_ulCurrentThreshold = i;
    m_ulCost = i == 1 ? kCannotReduce : (b - Threshold(i - 1)) * b;
    return Threshold(i);
}

bool ASMStreamInfo::SetSubscriptions(uint32_t ulLeftover)
{
    uint32_t ulValue = m_ulFixedBandwidth ? m_ulFixedBandwidth : Threshold(m_ulCurrentThreshold);
    // A threshold of 1 is not granted literally; the stream gets the leftover bandwidth instead.
    if (ulValue == 1)
        ulValue = ulLeftover;
    const bool bChanged = ulValue != m_ulLastBandwidth && !m_ulFixedBandwidth;
    // The list is set before the grant, because the grant is what triggers rule changes, and
    // withdrawn with null afterwards.
    if (m_pOwner && m_pGather)
        m_pGather->RuleGather(&m_pOwner->m_gatheredChanges);
    m_ulLastBandwidth = ulValue;
    if (m_pNegotiator) {
        // SetBandwidthUsage overwrites its argument, so a copy is passed and HandleSlowSource
        // still receives the value offered.
        uint32_t ulGranted = ulValue;
        m_pNegotiator->SetBandwidthUsage(ulGranted, m_bTimeStampDelivery);
        if (m_bTimeStampDelivery && m_pOwner)
            m_pOwner->m_ulFlags |= ASMSourceInfo::kTimeStampDelivery;
        if (m_pOwner && (m_pOwner->m_ulFlags & ASMSourceInfo::kLatencyCongestion))
            m_pNegotiator->HandleSlowSource(ulValue);
    }
    if (m_pGather)
        m_pGather->RuleGather(nullptr);
    return bChanged;
}

// Only an exact match moves the upper limit. Returns true when the current step had to come down
// to it; a current step below it sets the owner's kRaise flag instead.
bool ASMStreamInfo::MatchBandwidth(uint32_t ulBandwidth)
{
    for (uint32_t k = 0; k < m_ulNumThresholds; ++k) {
        if (Threshold(k) != ulBandwidth)
            continue;
        m_ulUpperThreshold = k;
        if (m_ulCurrentThreshold > k) {
            m_ulCurrentThreshold = k;
            return true;
        }
        if (m_ulCurrentThreshold < k && m_pOwner)
            m_pOwner->m_ulFlags |= ASMSourceInfo::kRaise;
        return false;
    }
    return false;
}
