// The source record's life, its input operations (packets and losses, latency, upshift
// probes, transport type) and the delivery history they keep.
#include "framework/engine/asm/asm_source_info.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "framework/engine/asm/asm_rule_book.h"
#include "framework/engine/asm/asm_stream_info.h"
#include "framework/engine/asm/bandwidth_arithmetic.h"
#include "framework/engine/asm/bandwidth_log.h"
#include "framework/engine/bandwidth_manager.h"
#include "framework/engine/qz_source.h"
#include "framework/runtime/qz_ticks.h"

namespace {

// A size of this value marks a loss report; the two time arguments then bound an inclusive range
// of lost packets.
constexpr uint32_t kLossReport = 0xFFFFFFFFu;
constexpr uint32_t kLossWindowMs = 3000;

// Gives false and leaves the text untouched when the header, the property or its buffer is absent.
// The copy ends at the first NUL or at the buffer size, so a value without a NUL is not read past
// its end.
bool HeaderText(IQZValues* pHeader, const char* pszName, std::string& text)
{
    IQZBuffer* pValue = nullptr;
    if (!pHeader || QZ_FAILED(pHeader->GetPropertyCString(pszName, pValue)) || !pValue)
        return false;
    text.assign(reinterpret_cast<const char*>(pValue->GetBuffer()),
                strnlen(reinterpret_cast<const char*>(pValue->GetBuffer()), pValue->GetSize()));
    pValue->Release();
    return true;
}

} // namespace

ASMSourceInfo::ASMSourceInfo(QZSM* pOwner, QZSource* pSource, IQZSourceBandwidthInfo* pBandwidthInfo,
                             IUnknown* pContext)
    : m_pOwner(pOwner)
{
    m_pSource = pSource;
    m_pSource->AddRef();
    std::string ruleBook;
    if (HeaderText(pSource->GetFileHeader(), "ASMRuleBook", ruleBook))
        m_pRuleBook = new (std::nothrow) ASMRuleBook(pContext, ruleBook.c_str());
    m_pBandwidthInfo = pBandwidthInfo;
    m_pBandwidthInfo->AddRef();
    if (pSource->IsPalomir() && !pSource->IsSimulatedNetworkPlayback())
        m_ulFlags |= kPalomir;
    // The trailing () makes the slots null, so StreamAt answers null for a stream not yet entered.
    // If the allocation fails the stream count stays 0 and StreamAt answers null for every index.
    m_ppStreams = new (std::nothrow) ASMStreamInfo*[pSource->GetStreamCount()]();
    if (m_ppStreams)
        m_ulNumStreams = pSource->GetStreamCount();
    m_pContext = pContext;
    if (m_pContext)
        m_pContext->AddRef();
}

ASMSourceInfo::~ASMSourceInfo()
{
    delete[] m_pHistory;
    // Frees the array of pointers, not the stream records they point to.
    delete[] m_ppStreams;
    delete m_pRuleBook;
    // The list hands back untyped pointers, so each item is cast to its own type before it is
    // deleted.
    while (!m_gatheredChanges.IsEmpty())
        delete static_cast<QZRuleChangeRecord*>(m_gatheredChanges.RemoveHead());
    QZReleaseAndNull(m_pBandwidthInfo);
    QZReleaseAndNull(m_pSource);
    QZReleaseAndNull(m_pVariables);
    QZReleaseAndNull(m_pContext);
}

QZRESULT ASMSourceInfo::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZBandwidthManagerInput),
        QZ_QI_ENTRY(IQZBandwidthManagerInput),
    };
    return QIFind(entries, iid, out);
}

void ASMSourceInfo::Unregister()
{
    // The flag turns later reports into no-ops, which matters because they would otherwise use the
    // source pointer released below. History, rule book and context stay until the record itself
    // is destroyed.
    m_ulFlags |= kUnregistered;
    QZReleaseAndNull(m_pBandwidthInfo);
    QZReleaseAndNull(m_pSource);
}

bool ASMSourceInfo::IsFastStartOn() const
{
    // The source is null after Unregister, and the answer is then false.
    return m_pSource && m_pSource->IsFastStartOn();
}

bool ASMSourceInfo::IsLive() const
{
    return m_pSource && m_pSource->IsLive();
}

QZRESULT ASMSourceInfo::SetCongestionFactor(uint32_t)
{
    return QZR_OK;
}

QZRESULT ASMSourceInfo::SetTransportType(uint32_t ulType)
{
    if (IsUnregistered())
        return QZR_OK;
    m_ulTransportType = ulType;
    // TCP raises both latency thresholds from their initial 1000 ms to 5000 ms. The type also
    // chooses the first history size, which is fixed at the first received packet.
    if (ulType == kTransportTCP)
        m_ulHighLatencyThreshold = m_ulLowLatencyThreshold = 5000;
    return QZR_OK;
}

QZRESULT ASMSourceInfo::ReportDataPacket(uint32_t ulFirstTime, uint32_t ulSecondTime, uint32_t ulSize)
{
    if (IsUnregistered())
        return QZR_OK;
    QZSM& manager = *m_pOwner;
    const uint32_t ulNow = GetTickCount();
    // The loss window belongs to the manager, so the packets and losses of all its sources are
    // counted together. A start of 0 means that no window is open yet.
    if (manager.m_ulLossWindowStart == 0)
        manager.m_ulLossWindowStart = ulNow;
    if (ulSize == kLossReport) {
        // Both ends count: 5 to 7 is three lost packets. They are added to the total too, so the
        // loss is a share of received plus lost packets.
        const uint32_t ulLost = ulSecondTime - ulFirstTime + 1;
        manager.m_unLostPackets = static_cast<uint16_t>(manager.m_unLostPackets + ulLost);
        manager.m_ulLossWindowPackets += ulLost;
        return QZR_OK;
    }
    // Counted before the window may close below, so CloseLossWindow does not divide by zero.
    ++manager.m_ulLossWindowPackets;
    // Allocated at the first received packet. On failure the pointer stays null and the next
    // packet tries again.
    if (!m_pHistory) {
        const uint32_t ulCapacity = IsTCP() ? 300 : 20;
        m_pHistory = new (std::nothrow) DeliveryRecord[ulCapacity];
        if (!m_pHistory)
            return QZR_OUTOFMEMORY;
        m_ulHistoryCapacity = ulCapacity;
    }
    // The unsigned difference stays right when the tick count wraps. Loss reports return earlier,
    // so it takes a received packet to close a window.
    if (ulNow - manager.m_ulLossWindowStart > kLossWindowMs)
        CloseLossWindow(ulNow);
    StoreDeliveryRecord({ulSize, ulFirstTime, ulSecondTime});
    return QZR_OK;
}

void ASMSourceInfo::CloseLossWindow(uint32_t ulNow)
{
    QZSM& manager = *m_pOwner;
    manager.m_ulLossWindowStart = ulNow;
    const auto lost = static_cast<int16_t>(manager.m_unLostPackets);
    // A whole percentage, rounded down: 10 lost and 190 received give 5, and 3.9 counts as 3.
    const uint32_t ulLoss =
        TruncToUnsigned(static_cast<float>(lost) * 100.0f / static_cast<float>(manager.m_ulLossWindowPackets));
    const double rate = m_ulDeliveryRate;
    const double subscribed = m_ulSubscribedBandwidth;
    // The deep cut takes 15 percent off the rate but stays at least 5 percent above the minimum
    // bandwidth.
    const uint32_t ulDeepCut = TruncToUnsigned(std::max(0.85 * rate, 1.05 * m_ulMinimumBandwidth));
    bool bChange = false;
    uint32_t ulNew = 0;
    // A moderate loss lowers the ceiling when the rate is clearly above the subscribed bandwidth
    // and no rate is saved from a full buffer. Without that headroom a loss of 4 to 19 percent
    // changes nothing, while 20 percent or more still cuts below.
    if (ulLoss >= 4 && 0.95 * rate > subscribed && !m_ulSavedRate) {
        bChange = true;
        if (ulLoss <= 19) {
            // The cut equals the loss, up to 15 percent, and stops 5 percent above the subscribed
            // bandwidth. Rate 200000, subscribed 100000 and loss 10 give 180000; the floor would
            // be 105000.
            double lowered = rate * (1.0 - std::min<uint32_t>(ulLoss, 15) / 100.0);
            if (lowered <= 1.05 * subscribed)
                lowered = 1.05 * subscribed;
            ulNew = TruncToUnsigned(lowered);
        } else {
            ulNew = ulDeepCut;
        }
    } else if (ulLoss >= 20) {
        bChange = true;
        ulNew = ulDeepCut;
    }
    if (bChange) {
        m_ulMeasuredCeiling = ulNew;
        // Loss ends the fast start, and the ceiling is then also held to 1.05 times the maximum
        // bandwidth.
        if (IsFastStartOn()) {
            QZSM_LOG("TRAN", "(%p)ASM %d - Leaving Zintera", static_cast<void*>(m_pSource), 1743);
            m_pSource->LeaveFastStart(5);
            m_ulMeasuredCeiling = std::min(m_ulMeasuredCeiling, TruncToUnsigned(1.05 * m_ulMaximumBandwidth));
        }
        m_ulFlags |= kLossReduction;
        QZSM_LOG("TRAN", "(%p)Lower Loss %d", static_cast<void*>(m_pSource), static_cast<int>(m_ulMeasuredCeiling));
        manager.m_ulFlags |= QZSM::kReEstimate;
        // Both flags are set just for the RecalcAccel call, so that it sees this source as
        // congested, and are cleared right after it.
        m_ulFlags |= kLatencyCongestion;
        manager.RecalcAccel();
        m_ulFlags &= ~(kLatencyCongestion | kLossReduction);
    }
    // A loss of exactly 2 percent neither adds to the clean windows nor resets them.
    if (ulLoss <= 1)
        ++manager.m_ulCleanWindows;
    else if (ulLoss >= 3)
        manager.m_ulCleanWindows = 0;
    manager.m_unLostPackets = 0;
    manager.m_ulLossWindowPackets = 0;
}

// The history first grows as a plain array, with m_ulHistoryCount as the next free slot and always
// below the capacity. Once it covers enough time or cannot grow, it becomes a ring whose size is
// the count at that moment.
void ASMSourceInfo::StoreDeliveryRecord(const DeliveryRecord& record)
{
    if (m_ulHistoryFlags & kHistoryRing) {
        // In a ring the position marks the oldest record, which is the one overwritten next.
        m_pHistory[m_ulRingPosition] = record;
        if (++m_ulRingPosition >= m_ulHistoryCount)
            m_ulRingPosition = 0;
        return;
    }
    m_pHistory[m_ulHistoryCount] = record;
    // For the very first record this is the record itself, so the age tests see 0 and a ring holds
    // at least one record.
    const DeliveryRecord& oldest = m_pHistory[0];
    bool bRing = false;
    if (IsTCP())
        bRing = record.ulFirstTime - oldest.ulFirstTime > 30000 && m_ulHistoryCount > 300;
    else if (m_ulTransportType == 1)
        bRing = (record.ulFirstTime - oldest.ulFirstTime > 3000 && m_ulHistoryCount > 20) ||
                record.ulSecondTime - oldest.ulSecondTime > 3000;
    // The count is not raised, so the ring covers the records before this one and starts
    // overwriting at index 0.
    if (bRing) {
        m_ulHistoryFlags |= kHistoryRing;
        return;
    }
    if (++m_ulHistoryCount < m_ulHistoryCapacity)
        return;
    DeliveryRecord* pLarger = nullptr;
    if (m_ulHistoryCapacity < kHistoryMaxRecords) {
        // Doubling runs 20, 40, 80 and so on to 640, then stops at 1024; TCP goes 300, 600, 1024.
        const uint32_t ulCapacity = std::min(m_ulHistoryCapacity * 2, kHistoryMaxRecords);
        pLarger = new (std::nothrow) DeliveryRecord[ulCapacity];
        if (pLarger) {
            std::copy(m_pHistory, m_pHistory + m_ulHistoryCount, pLarger);
            delete[] m_pHistory;
            m_pHistory = pLarger;
            m_ulHistoryCapacity = ulCapacity;
        }
    }
    if (!pLarger) {
        // Giving up the last slot turns the full array into a ring one record smaller than the
        // capacity, for example 1023 of 1024.
        --m_ulHistoryCount;
        m_ulHistoryFlags |= kHistoryRing;
    }
}

uint32_t ASMSourceInfo::GetBandwidthSince(uint32_t ulSince, uint32_t ulNow)
{
    if (IsUnregistered() || !m_pHistory || m_ulHistoryCount == 0)
        return 0;
    const bool bRing = (m_ulHistoryFlags & kHistoryRing) != 0;
    // Before the ring exists, TCP alone can be measured, once its records span more than 1000 ms;
    // other types answer 0.
    if (!bRing && !(IsTCP() && m_pHistory[m_ulHistoryCount - 1].ulFirstTime - m_pHistory[0].ulFirstTime > 1000))
        return 0;

    // From the newest record backwards, never taking the oldest.
    const uint32_t ulOldest = bRing ? m_ulRingPosition : 0;
    uint32_t ulIndex = bRing ? (m_ulRingPosition == 0 ? m_ulHistoryCount - 1 : m_ulRingPosition - 1) : m_ulHistoryCount - 1;
    uint64_t ullBytes = 0;
    const DeliveryRecord* pEarliest = nullptr;
    // Stopping at the oldest index also ends the walk when each record is newer than ulSince.
    while (ulIndex != ulOldest && m_pHistory[ulIndex].ulSecondTime > ulSince) {
        ullBytes += m_pHistory[ulIndex].ulSize;
        pEarliest = &m_pHistory[ulIndex];
        ulIndex = ulIndex == 0 ? m_ulHistoryCount - 1 : ulIndex - 1;
    }
    // Avoids a division by zero when the earliest counted record carries the current time.
    if (!pEarliest || pEarliest->ulSecondTime == ulNow)
        return 0;
    // Bytes over milliseconds become bits per second: 250000 bytes in 2000 ms give 1000000.
    return TruncToUnsigned(8.0 * static_cast<double>(ullBytes) / ((ulNow - pEarliest->ulSecondTime) / 1000.0));
}

QZRESULT ASMSourceInfo::ReportLatency(uint32_t ulFirstTime, uint32_t ulSecondTime)
{
    if (IsUnregistered())
        return QZR_OK;
    QZSM& manager = *m_pOwner;
    const uint32_t ulDifference = ulSecondTime - ulFirstTime;
    int32_t lExtra = 0;
    // The base is the lowest difference seen, with 0 meaning none yet. The comparison is signed
    // because the difference can be negative.
    if (m_ulBaseLatency == 0 || AsSigned(ulDifference) < AsSigned(m_ulBaseLatency)) {
        m_ulBaseLatency = ulDifference;
    } else {
        lExtra = AsSigned(ulDifference - m_ulBaseLatency);
        if (m_lLastExtraLatency != 0) {
            // Rate times the change in extra latency, divided by 8000, is a change in queued
            // bytes: 800000 bits per second and 50 ms more give 5000. The 64-bit product cannot
            // overflow, and the clamp keeps the estimate from going below 0.
            const int64_t llQueue = int64_t{m_lQueueEstimate} +
                                    int64_t{AsSigned(m_ulDeliveryRate)} * (int64_t{lExtra} - m_lLastExtraLatency) / 8000;
            m_lQueueEstimate = static_cast<int32_t>(std::clamp<int64_t>(llQueue, 0, INT32_MAX));
        }
        m_lLastExtraLatency = lExtra;
    }

    // The measurement window of type 1 is at least 800 ms also when the low threshold has
    // moved above 4000 ms.
    const uint32_t ulWindow =
        m_ulTransportType == 1
            ? static_cast<uint32_t>(std::max<int64_t>(800, int64_t{4000} - int64_t{m_ulLowLatencyThreshold}))
            : 20000;
    // With the initial threshold of 1000 a type 1 source is measured over 3000 ms; at 3500 the
    // floor of 800 applies.
    const uint32_t ulBandwidth = GetBandwidthSince(ulSecondTime - ulWindow, ulSecondTime);

    if (lExtra >= AsSigned(m_ulHighLatencyThreshold)) {
        if (lExtra > AsSigned(m_ulLowLatencyThreshold) &&
            (AsSigned(m_ulMeasuredCeiling) > AsSigned(ulBandwidth) || m_ulMeasuredCeiling == 0)) {
            m_ulMeasuredCeiling = ulBandwidth;
            // The next cut needs 500 ms more latency than this one. After a cut at 1200 the
            // threshold is 1700, so a report of 1500 sets the flags but leaves the ceiling alone.
            m_ulLowLatencyThreshold = static_cast<uint32_t>(lExtra) + 500;
            manager.m_ulFlags |= QZSM::kReEstimate;
        }
        m_ulFlags |= kLatencyCongestion | kLatencyRising;
    } else {
        // Latency back under the high threshold ends the stepping, so the next rise is judged from
        // the start again.
        m_ulLowLatencyThreshold = m_ulHighLatencyThreshold;
        m_ulFlags &= ~kLatencyCongestion;
        if (lExtra > 400) {
            m_ulFlags |= kLatencyRising;
        } else {
            m_ulFlags &= ~kLatencyRising;
            if (IsTCP()) {
                QZSM_LOG("TRAN", "(%p)TCP Shift up = %d", static_cast<void*>(m_pSource),
                         static_cast<int>(manager.m_ulUpshiftEstimate));
                manager.m_ulUpshiftEstimate = std::max(manager.m_ulUpshiftEstimate, TruncToUnsigned(1.5 * ulBandwidth));
            }
        }
        // The first such report after an acceleration just clears the flag; it neither raises the
        // ceiling nor recalculates.
        if (m_ulFlags & kAccelerated) {
            m_ulFlags &= ~kAccelerated;
            m_ulLastReportTime = ulSecondTime;
            return QZR_OK;
        }
        const uint32_t ulRate = std::max(m_ulSavedRate, m_ulDeliveryRate);
        // Rate 100000 with 120000 measured gives 100001, one above the rate; with 90000 measured
        // and a ceiling set it gives 90000. The maximum below means that this branch never lowers
        // the ceiling.
        const uint32_t ulTarget =
            AsSigned(ulRate) < AsSigned(ulBandwidth) || m_ulMeasuredCeiling == 0 ? ulRate + 1 : ulBandwidth;
        m_ulMeasuredCeiling = std::max(m_ulMeasuredCeiling, ulTarget);
    }

    m_ulLastReportTime = ulSecondTime;
    ++manager.m_lReportCounter;
    if (!(m_ulFlags & kBufferFull)) {
        manager.RecalcAccel();
        return QZR_OK;
    }
    m_ulFlags &= ~kBufferFull;
    // The state is set before RecalcAccel so that the calculation runs with the full buffer known.
    manager.m_ulState = QZSM::kStateBufferFull;
    manager.RecalcAccel();
    if (IQZThinnableSource* pThinnable = Thinnable()) {
        // Taken after RecalcAccel, so it keeps the rate that call left. While it is not 0,
        // CloseLossWindow skips its moderate cut.
        m_ulSavedRate = m_ulDeliveryRate;
        // A ceiling above the maximum bandwidth gives the maximum; otherwise the rate drops to
        // three quarters of the subscribed bandwidth, 300000 for 400000.
        const uint32_t ulNew = m_ulMeasuredCeiling > m_ulMaximumBandwidth ? m_ulMaximumBandwidth
                                                                           : TruncToUnsigned(0.75 * m_ulSubscribedBandwidth);
        QZSM_LOG("TRAN", "(%p)Acceleration Buffer Full: NewTransmissionRate=%d %p", static_cast<void*>(m_pSource),
                 static_cast<int>(ulNew), static_cast<void*>(this));
        m_ulDeliveryRate = ulNew;
        pThinnable->SetDeliveryRate(ulNew, 0);
        // Thinnable hands out a reference on each call, which has to be given back here.
        pThinnable->Release();
    }
    return QZR_OK;
}

QZRESULT ASMSourceInfo::ReportUpshiftInfo(uint32_t ulFirst, uint32_t ulSecond)
{
    if (IsUnregistered() || IsTCP())
        return QZR_OK;
    // A zero divisor adds no sample, yet the recalculation still runs. 1500 over 12000 gives
    // 1000000; the product is formed in 64 bits because 1500 times 8000000 already exceeds 32.
    if (ulFirst != 0)
        m_pOwner->AddUpshiftSample(static_cast<uint32_t>(uint64_t{ulSecond} * 8000000u / ulFirst));
    m_pOwner->RecalcAccel();
    return QZR_OK;
}
