// The bandwidth manager's rule recalculation (the offer shared among the streams, cheapest
// reductions first) and its central pass (sums, fast-start cut-off, redistribution,
// congestion and upshift). Sums and comparisons are unsigned 32-bit unless marked signed;
// products with decimal factors are computed in double and truncated.
#include <algorithm>
#include <vector>

#include "framework/engine/asm/asm_source_info.h"
#include "framework/engine/asm/asm_stream_info.h"
#include "framework/engine/asm/bandwidth_arithmetic.h"
#include "framework/engine/asm/bandwidth_log.h"
#include "framework/engine/bandwidth_manager.h"
#include "framework/engine/qz_source.h"

namespace {

template <class T>
T* RecalcItemAt(CQZSimpleList::Position pos)
{
    return static_cast<T*>(pos->item);
}

uint32_t SubtractToZero(uint32_t ulFrom, uint32_t ulAmount)
{
    return ulAmount < ulFrom ? ulFrom - ulAmount : 0;
}

// A stream's even share of what is left, plus its bias above the mean.
uint32_t BiasedShare(uint32_t ulLeft, int32_t lStreams, bool bBiasRead, int32_t lBias, float fMean, float fScale)
{
    if (lStreams == 0)
        return 0;
    uint32_t ulShare = ulLeft / static_cast<uint32_t>(lStreams);
    if (bBiasRead)
        ulShare += TruncToUnsigned((static_cast<float>(lBias) - fMean) * fScale);
    return ulShare;
}

} // namespace

void QZSM::Recalc()
{
    const uint32_t ulOffer = m_ulOffer;
    for (CQZSimpleList::Position pos = m_sources.GetHeadPosition(); pos; pos = pos->next) {
        RecalcItemAt<ASMSourceInfo>(pos)->m_ulMasterOffer = 0;
        RecalcItemAt<ASMSourceInfo>(pos)->m_ulFlags &= ~ASMSourceInfo::kTimeStampDelivery;
    }

    // Biases of the streams and what the streams of fixed bandwidth leave. With every stream
    // fixed no bias is added, and a fixed sum above the offer leaves 0.
    struct Bias {
        bool bRead = false;
        int32_t lValue = 0;
    };
    std::vector<Bias> biases(static_cast<size_t>(m_streams.GetCount()));
    int32_t lFree = m_streams.GetCount();
    uint32_t ulLeft = ulOffer;
    float fBiasSum = 0.0f;
    size_t n = 0;
    for (CQZSimpleList::Position pos = m_streams.GetHeadPosition(); pos; pos = pos->next, ++n) {
        ASMStreamInfo* pStream = RecalcItemAt<ASMStreamInfo>(pos);
        if (pStream->m_pBias && QZ_SUCCEEDED(pStream->m_pBias->GetBiasFactor(biases[n].lValue))) {
            biases[n].bRead = true;
            fBiasSum += static_cast<float>(biases[n].lValue);
        }
        pStream->m_ulMasterOffer = 0;
        ulLeft = SubtractToZero(ulLeft, pStream->m_ulFixedBandwidth);
        if (pStream->m_ulFixedBandwidth)
            --lFree;
    }
    const float fMean = lFree ? fBiasSum / static_cast<float>(lFree) : 0.0f;
    const float fScale = lFree ? (static_cast<float>(ulLeft) / 100.0f) * (2.0f / static_cast<float>(lFree)) : 0.0f;

    // The master offers of sources with a source-level rule book.
    uint32_t ulLeftAfterMasters = ulLeft;
    n = 0;
    for (CQZSimpleList::Position pos = m_streams.GetHeadPosition(); pos; pos = pos->next, ++n) {
        ASMStreamInfo* pStream = RecalcItemAt<ASMStreamInfo>(pos);
        if (pStream->m_ulFixedBandwidth || !pStream->m_pOwner->m_pRuleBook)
            continue;
        const uint32_t ulShare = BiasedShare(ulLeft, lFree, biases[n].bRead, biases[n].lValue, fMean, fScale);
        pStream->m_pOwner->m_ulMasterOffer += ulShare;
        ulLeftAfterMasters = SubtractToZero(ulLeftAfterMasters, ulShare);
    }
    for (CQZSimpleList::Position pos = m_sources.GetHeadPosition(); pos; pos = pos->next)
        RecalcItemAt<ASMSourceInfo>(pos)->SetMasterRuleBookOffer();

    // Every stream's allotment, then the cheapest reductions until the offer is met.
    const float fScaleAfterMasters =
        lFree ? (static_cast<float>(ulLeftAfterMasters) / 100.0f) * (2.0f / static_cast<float>(lFree)) : 0.0f;
    uint32_t ulDistributed = 0;
    n = 0;
    for (CQZSimpleList::Position pos = m_streams.GetHeadPosition(); pos; pos = pos->next, ++n) {
        const uint32_t ulShare =
            BiasedShare(ulLeftAfterMasters, lFree, biases[n].bRead, biases[n].lValue, fMean, fScaleAfterMasters);
        ulDistributed += RecalcItemAt<ASMStreamInfo>(pos)->DistributeBw(ulShare);
    }
    while (AsSigned(ulDistributed) > AsSigned(ulOffer)) {
        ASMStreamInfo* pCheapest = nullptr;
        for (CQZSimpleList::Position pos = m_streams.GetHeadPosition(); pos; pos = pos->next) {
            if (!pCheapest || RecalcItemAt<ASMStreamInfo>(pos)->m_ulCost < pCheapest->m_ulCost)
                pCheapest = RecalcItemAt<ASMStreamInfo>(pos);
        }
        if (!pCheapest || pCheapest->m_ulCost == ASMStreamInfo::kCannotReduce)
            break;
        const uint32_t i = pCheapest->m_ulCurrentThreshold;
        if (i < 2) {
            pCheapest->m_ulCost = ASMStreamInfo::kCannotReduce;
            continue;
        }
        ulDistributed -= pCheapest->Threshold(i) - pCheapest->Threshold(i - 1);
        pCheapest->m_ulCurrentThreshold = i - 1;
        pCheapest->m_ulCost = i - 1 == 1 ? ASMStreamInfo::kCannotReduce
                                         : (pCheapest->m_ulShare - pCheapest->Threshold(i - 2)) * pCheapest->m_ulShare;
    }

    // What is left of the offer goes to the streams that take the leftover; nothing is left
    // when the allotments exceed it.
    const uint32_t ulLeftover = SubtractToZero(ulOffer, ulDistributed);
    bool bChanged = false;
    for (CQZSimpleList::Position pos = m_streams.GetHeadPosition(); pos; pos = pos->next)
        bChanged = RecalcItemAt<ASMStreamInfo>(pos)->SetSubscriptions(ulLeftover) || bChanged;
    for (CQZSimpleList::Position pos = m_sources.GetHeadPosition(); pos; pos = pos->next)
        RecalcItemAt<ASMSourceInfo>(pos)->FlushSubscriptions();

    if (m_ulState == kStateCongested || m_ulState == kStateSettling) {
        RecalcAccel();
    } else if (m_ulState == kStateSourcesRegistered) {
        m_ulState = kStateFirstDistribution;
        RecalcAccel();
    } else if (bChanged) {
        m_ulState = kStateSettling;
        RecalcAccel();
    }
}

void QZSM::SumStreams(uint32_t& ulCurrentSum, uint32_t& ulTopSum)
{
    for (CQZSimpleList::Position pos = m_sources.GetHeadPosition(); pos; pos = pos->next) {
        RecalcItemAt<ASMSourceInfo>(pos)->m_ulSubscribedBandwidth = 0;
        RecalcItemAt<ASMSourceInfo>(pos)->m_ulMaximumBandwidth = 0;
    }
    ulCurrentSum = ulTopSum = 0;
    for (CQZSimpleList::Position pos = m_streams.GetHeadPosition(); pos; pos = pos->next) {
        ASMStreamInfo* pStream = RecalcItemAt<ASMStreamInfo>(pos);
        const uint32_t ulCurrent = pStream->Current();
        const uint32_t ulTop = pStream->Top();
        pStream->m_pOwner->m_ulSubscribedBandwidth += ulCurrent;
        pStream->m_pOwner->m_ulMaximumBandwidth += ulTop;
        ulCurrentSum += ulCurrent;
        ulTopSum += ulTop;
    }
}

void QZSM::RecalcAccel()
{
    if (m_ulState == kStateSourcesRegistered) {
        m_ulOffer = std::min(m_ulEstimate, m_ulMaxBandwidth);
        Recalc();
        return;
    }

    uint32_t C = 0;
    uint32_t T = 0;
    SumStreams(C, T);
    bool bFastStart = false;
    uint32_t S = 0;
    bool bNoCeiling = true;
    int32_t lRising = 0;
    int32_t lCongested = 0;
    uint32_t ulMaximumSum = 0;
    for (CQZSimpleList::Position pos = m_sources.GetHeadPosition(); pos; pos = pos->next) {
        ASMSourceInfo* pRecord = RecalcItemAt<ASMSourceInfo>(pos);
        if (pRecord->m_ulDeliveryRate == 0xFFFFFFFFu)
            pRecord->m_ulDeliveryRate = pRecord->m_ulSubscribedBandwidth;
        bFastStart = bFastStart || pRecord->IsFastStartOn();
        S += pRecord->m_ulMeasuredCeiling ? pRecord->m_ulMeasuredCeiling : pRecord->m_ulSubscribedBandwidth;
        bNoCeiling = bNoCeiling && pRecord->m_ulMeasuredCeiling == 0;
        lRising += (pRecord->m_ulFlags & ASMSourceInfo::kLatencyRising) ? 1 : 0;
        lCongested += (pRecord->m_ulFlags & ASMSourceInfo::kLatencyCongestion) ? 1 : 0;
        ulMaximumSum += pRecord->m_ulMaximumBandwidth;
    }

    // Fast start ends when the starting allotment cannot carry the streams' top rates.
    const double ratio = ulMaximumSum < 1 ? 0.0 : static_cast<double>(m_ulStartingAllotment) / ulMaximumSum;
    for (CQZSimpleList::Position pos = m_sources.GetHeadPosition(); pos; pos = pos->next) {
        if (QZSource* pSource = RecalcItemAt<ASMSourceInfo>(pos)->m_pSource)
            pSource->m_dBandwidthHeadroomRatio = ratio;
    }
    if (ratio <= 1.0 || m_ulStartingAllotment <= 109999) {
        for (CQZSimpleList::Position pos = m_sources.GetHeadPosition(); pos; pos = pos->next) {
            ASMSourceInfo* pRecord = RecalcItemAt<ASMSourceInfo>(pos);
            if (pRecord->IsFastStartOn()) {
                QZSM_LOG("TRAN", "(%p)ASM %d - Leaving Zintera", static_cast<void*>(pRecord), 847);
                pRecord->m_pSource->LeaveFastStart(4);
            }
        }
        bFastStart = false;
    }

    if (m_ulFlags & kReEstimate) {
        m_ulEstimate = m_ulCeiling = static_cast<uint32_t>(std::max(AsSigned(S), 100));
        m_ulFlags &= ~(kFirstGuess | kReEstimate);
    }

    switch (m_ulState) {
    case kStateSourcesChanged:
        m_ulState = kStateSettling;
        m_ulOffer = m_ulEstimate;
        Recalc();
        return;
    case kStateFirstDistribution:
    case kStateSettling: {
        uint32_t ulBandwidth = S;
        if ((m_ulFlags & kFirstGuess) || m_ulState == kStateSettling) {
            ulBandwidth = bFastStart && m_ulState == kStateFirstDistribution
                              ? m_ulMaxBandwidth
                              : static_cast<uint32_t>(std::min(AsSigned(m_ulCeiling), AsSigned(S)));
        }
        DistributeAndSetBandwidth(C, ulBandwidth);
        m_ulState = kStateIdle;
        return;
    }
    case kStateBufferFull:
        m_ulOffer = S;
        m_ulState = kStateIdle;
        Recalc();
        break;
    default:
        break;
    }

    // Congestion: a source's latency reached its high threshold, or nothing is measured and
    // the sum exceeds the maximum bandwidth.
    if (lCongested != 0 || (AsSigned(m_ulMaxBandwidth + 100) < AsSigned(S) && bNoCeiling)) {
        m_lReportCounter = -2;
        uint32_t t = AsSigned(m_ulMaxBandwidth) >= AsSigned(S) || (lCongested != 0 && !bNoCeiling) ? S : m_ulMaxBandwidth;
        const uint32_t L = m_ulLastAccelerationBase;
        if (0.9 * AsSigned(L) < AsSigned(t) && AsSigned(t) < 1.1 * AsSigned(L)) {
            m_ulLastAccelerationBase = 0;
            m_ulUpshiftStep = std::max<uint32_t>(1500, TruncToUnsigned(0.85 * m_ulUpshiftStep));
            t = L;
        }
        if (m_ulState == kStateCongested)
            HandleCongestionState(static_cast<float>(0.7 * t), static_cast<float>(0.97 * t), C);
        else
            EnterCongestionState(static_cast<float>(0.97 * t), C);
        return;
    }

    // Upshift towards what probes showed reachable, within the resistance rate.
    if (lRising != 0)
        return;
    int32_t lTarget = AsSigned(S);
    if (AsSigned(m_ulUpshiftEstimate) > AsSigned(S)) {
        lTarget = AsSigned(S) + TruncToSigned(static_cast<double>(AsSigned(m_ulUpshiftEstimate) - AsSigned(S)) *
                                              (m_ulUpshiftStep / 10000.0));
    }
    uint32_t ulTarget = std::min(static_cast<uint32_t>(std::max(lTarget, 0)), m_ulMaxBandwidth);
    double factor = 1.05;
    bool bRaised = false;
    bool bLimited = false;
    uint32_t ulNew = ulTarget;
    if (m_ulResistanceRate < ulTarget) {
        const uint32_t r = m_ulResistanceRate < C ? TruncToUnsigned(1.05 * C) : m_ulResistanceRate;
        if (ulTarget > r) {
            if (m_ulCleanWindows > (r < T ? 5u : 10u)) {
                factor = 1.01;
                if (m_ulStartingResistance > r && r < T)
                    factor = std::max(1.01, (r + 0.1 * (static_cast<double>(m_ulStartingResistance) - r)) / r);
                ulNew = TruncToUnsigned(r * factor);
                bRaised = true;
            } else {
                ulNew = r;
            }
        }
        bLimited = ulTarget >= ulNew;
        ulNew = std::min(ulTarget, ulNew);
    }
    if (m_lReportCounter < 2)
        return;
    if (AsSigned(m_ulEstimate) < AsSigned(S)) {
        m_ulEstimate = m_ulCeiling = S;
        m_ulFlags &= ~kFirstGuess;
    }

    bool bAccelerated = false;
    bool bAbove = false;
    if (AsSigned(ulNew) > AsSigned(S)) {
        m_ulLastAccelerationBase = S;
        for (CQZSimpleList::Position pos = m_sources.GetHeadPosition(); pos; pos = pos->next) {
            ASMSourceInfo* pRecord = RecalcItemAt<ASMSourceInfo>(pos);
            const double maximum = pRecord->m_ulMaximumBandwidth;
            double rate = static_cast<float>(pRecord->m_ulSubscribedBandwidth) / static_cast<float>(C) * static_cast<double>(ulNew);
            rate = std::min(rate, 4.0 * maximum);
            if (pRecord->IsLive())
                rate = std::min(rate, 1.07 * maximum);
            if (maximum < rate && 3.0 * pRecord->m_ulSubscribedBandwidth < rate && pRecord->m_ulDeliveryRate > maximum)
                rate = std::min(rate, 1.1 * maximum);
            bAbove = bAbove || pRecord->m_ulDeliveryRate > maximum;
            if (!(pRecord->m_ulFlags & ASMSourceInfo::kAccelerationPermitted) || !pRecord->m_pSource)
                continue;
            void* pOut = nullptr;
            if (QZ_FAILED(pRecord->m_pSource->QueryInterface(IID_IQZThinnableSource, &pOut)) || !pOut)
                continue;
            auto* pThinnable = static_cast<IQZThinnableSource*>(pOut);
            const double f = bLimited ? 1.005 : pRecord->IsLive() ? 1.01 : 1.05;
            if (rate > pRecord->m_ulDeliveryRate * f) {
                const uint32_t ulRate = TruncToUnsigned(rate);
                QZSM_LOG("TRAN", "(%p)Accelerating: NewTransmissionRate=%d", static_cast<void*>(pRecord->m_pSource),
                         static_cast<int>(ulRate));
                m_ulCleanWindows = 0;
                if (rate > pRecord->m_ulSubscribedBandwidth)
                    pRecord->m_pSource->LeaveBufferedPlay();
                if (pRecord->m_ulFlags & ASMSourceInfo::kTimeStampDelivery)
                    pRecord->m_ulMeasuredCeiling = ulRate;
                m_lReportCounter = 0;
                pRecord->m_ulFlags |= ASMSourceInfo::kAccelerated;
                m_ulFlags &= ~kUpshiftOfferOutstanding;
                pRecord->m_ulDeliveryRate = ulRate;
                pThinnable->SetDeliveryRate(ulRate, 0);
                bAccelerated = true;
            }
            pThinnable->Release();
        }
        if (bAccelerated && bRaised) {
            m_ulResistanceRate = TruncToUnsigned(m_ulResistanceRate * factor);
            QZSM_LOG("TRAN", "Went over ResistanceBitRate %d", static_cast<int>(m_ulResistanceRate));
        }
    }
    if (((!bAccelerated && m_lReportCounter > 4) || bAbove) && !(m_ulFlags & kUpshiftOfferOutstanding)) {
        m_ulFlags |= kUpshiftOfferOutstanding;
        m_ulState = kStateIdle;
        m_ulOffer = S;
        QZSM_LOG("TRAN", "Upshift Offer to Recalc() %d", static_cast<int>(m_ulOffer));
        Recalc();
    }
}

void QZSM::DistributeAndSetBandwidth(uint32_t ulCurrentSum, uint32_t ulBandwidth)
{
    for (CQZSimpleList::Position pos = m_sources.GetHeadPosition(); pos; pos = pos->next) {
        RecalcItemAt<ASMSourceInfo>(pos)->DistributeAndSetBandwidth(ulCurrentSum, ulBandwidth, m_fAccelerationFactor,
                                                              m_ulStartingAllotment, m_ulResistanceRate,
                                                              (m_ulFlags & kSendRates) != 0);
    }
}

void QZSM::HandleCongestionState(float fLow, float fHigh, uint32_t ulCurrentSum)
{
    m_ulState = kStateIdle;
    bool bLowered = false;
    uint32_t ulSum = 0;
    for (CQZSimpleList::Position pos = m_sources.GetHeadPosition(); pos; pos = pos->next) {
        ASMSourceInfo* pRecord = RecalcItemAt<ASMSourceInfo>(pos);
        const float fPart = static_cast<float>(pRecord->m_ulSubscribedBandwidth) / static_cast<float>(ulCurrentSum);
        double x = static_cast<double>(fPart) * fLow;
        if (x < pRecord->m_ulSubscribedBandwidth) {
            x = static_cast<double>(fPart) * fHigh;
            if (pRecord->IsFastStartOn()) {
                QZSM_LOG("TRAN", "(%p)ASM %d - Leaving Zintera", static_cast<void*>(this), 1285);
                pRecord->m_pSource->LeaveFastStart(5);
            }
        }
        ulSum += pRecord->ChangeBwBecauseOfCongestion(TruncToUnsigned(x), bLowered);
    }
    if (bLowered) {
        m_lReportCounter = -10;
        m_ulResistanceRate = std::max<uint32_t>(ulSum, 15000);
        QZSM_LOG("TRAN", "Resistance Move %d", static_cast<int>(m_ulResistanceRate));
    }
}

void QZSM::EnterCongestionState(float fOffer, uint32_t ulCurrentSum)
{
    for (CQZSimpleList::Position pos = m_sources.GetHeadPosition(); pos; pos = pos->next) {
        ASMSourceInfo* pRecord = RecalcItemAt<ASMSourceInfo>(pos);
        const float fPart = static_cast<float>(pRecord->m_ulSubscribedBandwidth) / static_cast<float>(ulCurrentSum);
        if (!(static_cast<double>(fPart) * fOffer < pRecord->m_ulSubscribedBandwidth))
            continue;
        m_ulState = kStateCongested;
        m_ulOffer = TruncToUnsigned(fOffer);
        QZSM_LOG("TRAN", "CONGESTION to Recalc() %d", static_cast<int>(m_ulOffer));
        if (pRecord->IsFastStartOn()) {
            QZSM_LOG("TRAN", "(%p)ASM %d - Leaving Zintera", static_cast<void*>(pRecord), 1232);
            pRecord->m_pSource->LeaveFastStart(5);
        }
        Recalc();
        return;
    }
    m_ulState = kStateCongested;
    RecalcAccel();
}
