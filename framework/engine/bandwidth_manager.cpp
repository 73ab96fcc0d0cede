// The bandwidth manager's registration of sources and streams, the first estimate from the
// connection bandwidth, and its interface operations.
#include "framework/engine/bandwidth_manager.h"

#include <new>

#include "framework/engine/asm/asm_source_info.h"
#include "framework/engine/asm/asm_stream_info.h"
#include "framework/engine/asm/bandwidth_arithmetic.h"
#include "framework/engine/asm/bandwidth_log.h"
#include "framework/engine/connection_bw_info.h"
#include "framework/engine/qz_source.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_url.h"

namespace {

// A reported connection speed with the estimate and the ceiling to start from. A row applies only
// on an exact match of ulReported: 28800 gives 21600 and 24480, while 28801 falls through to the
// percentages in InitBandwidthVars.
struct ConnectionSpeed {
    uint32_t ulReported;
    uint32_t ulEstimate;
    uint32_t ulCeiling;
};

constexpr ConnectionSpeed kConnectionSpeeds[] = {
    {14400, 11000, 12240},   {19200, 14400, 16320}, {28800, 21600, 24480},  {33600, 25000, 28560},
    {34400, 34400, 34400},   {57600, 50000, 51840}, {65536, 56360, 58980}, {115200, 100000, 104000},
};

// Stands in for both estimate and ceiling when neither the connection interface nor the preference
// yields a speed. Being nonzero, it also keeps later registrations from running InitBandwidthVars
// again.
constexpr uint32_t kUnknownConnectionBandwidth = 40000;

// The cast is unchecked, so the caller must name the type that was put into the list:
// ASMSourceInfo for m_sources, ASMStreamInfo for m_streams.
template <class T>
T* ItemAt(CQZSimpleList::Position pos)
{
    return static_cast<T*>(pos->item);
}

} // namespace

// Returns null when memory runs out, and adds no reference itself.
QZSM* QZSM::Create()
{
    return new (std::nothrow) QZSM;
}

QZSM::QZSM()
{
    m_upshiftMedian.Init(kUpshiftSamples);
}

QZSM::~QZSM()
{
    // A transport may outlive the manager with a record: the record no longer reaches it.
    while (!m_sources.IsEmpty()) {
        // The list owns one reference to each source record, taken in RegisterSource, and it is
        // given back here. Stream records are not counted and are deleted outright.
        auto* pRecord = static_cast<ASMSourceInfo*>(m_sources.RemoveHead());
        pRecord->Unregister();
        pRecord->m_pOwner = nullptr;
        pRecord->Release();
    }
    while (!m_streams.IsEmpty())
        delete static_cast<ASMStreamInfo*>(m_streams.RemoveHead());
    QZReleaseAndNull(m_pErrorMessages);
}

QZRESULT QZSM::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZBandwidthManager),
        QZ_QI_ENTRY(IQZBandwidthManager),
    };
    return QIFind(entries, iid, out);
}

// A linear search by pointer. The record comes back without an added reference, and null means the
// source has none, which the callers treat as a normal case.
ASMSourceInfo* QZSM::FindRecord(QZSource* pSource) const
{
    for (CQZSimpleList::Position pos = m_sources.GetHeadPosition(); pos; pos = pos->next) {
        if (ItemAt<ASMSourceInfo>(pos)->m_pSource == pSource)
            return ItemAt<ASMSourceInfo>(pos);
    }
    return nullptr;
}

// A copy of the list, so the caller can unregister sources while walking it. The pointers carry no
// added references.
std::vector<QZSource*> QZSM::GetRegisteredSources() const
{
    std::vector<QZSource*> sources;
    for (CQZSimpleList::Position pos = m_sources.GetHeadPosition(); pos; pos = pos->next)
        sources.push_back(ItemAt<ASMSourceInfo>(pos)->m_pSource);
    return sources;
}

// Gives the source a counted record and each of its streams a stream record. Distribution waits
// for RegisterSourcesDone, so several sources can be registered first and share the bandwidth
// together.
QZRESULT QZSM::RegisterSource(QZSource* pSource, IUnknown* pContext)
{
    if (!pSource)
        return QZR_INVALID_PARAMETER;
    // The interface of the latest context replaces the earlier one; with a null context the member
    // stays null.
    QZReleaseAndNull(m_pErrorMessages);
    if (pContext)
        pContext->QueryInterface(IID_IQZErrorMessages, reinterpret_cast<void**>(&m_pErrorMessages));
    // The URL may carry a password: the log line shows it without.
    QZSM_LOG("BAND", "Register Source %p %s", static_cast<void*>(pSource),
             static_cast<const char*>(QZURLUtil::RemovePassword(pSource->GetURL())));

    IQZSourceBandwidthInfo* pInfo = nullptr;
    // A source without this interface is accepted but gets no record. Later calls for it find
    // none: ChangeBW ignores it and ChangeAccelerationStatus drives it directly.
    if (QZ_FAILED(pSource->QueryInterface(IID_IQZSourceBandwidthInfo, reinterpret_cast<void**>(&pInfo))) || !pInfo)
        return QZR_OK;
    auto* pRecord = new (std::nothrow) ASMSourceInfo(this, pSource, pInfo, pContext);
    if (pRecord)
        pRecord->AddRef();
    if (!pRecord || !m_sources.AddTail(pRecord)) {
        if (pRecord)
            pRecord->Release();
        pInfo->Release();
        return QZR_OUTOFMEMORY;
    }
    ++m_lNumSources;
    pInfo->InitBw(pRecord);
    pInfo->Release();

    // Zero means no estimate yet, as for the first source or after PresentationDone. Later sources
    // share the estimate already in use, including what has been learned since.
    if (m_ulEstimate == 0)
        InitBandwidthVars(pContext);
    if (m_netInterfaces.NeedsInit())
        m_netInterfaces.Init(pContext, this, static_NetInterfacesUpdated);

    bool bAnyNotLeftover = false;
    for (uint32_t i = 0; i < pRecord->m_ulNumStreams; ++i) {
        IUnknown* pStream = nullptr;
        // A stream that cannot be fetched or recorded is skipped without failing the registration;
        // it adds nothing to the minimum bandwidth.
        if (QZ_FAILED(pSource->GetStream(static_cast<uint16_t>(i), pStream)) || !pStream)
            continue;
        auto* pStreamRecord = new (std::nothrow) ASMStreamInfo(pRecord, pStream);
        pStream->Release();
        if (!pStreamRecord)
            continue;
        if (!m_streams.AddTail(pStreamRecord)) {
            delete pStreamRecord;
            continue;
        }
        // The slot index equals the stream's index in the source, so skipped streams leave gaps
        // instead of shifting the others.
        pRecord->m_ppStreams[i] = pStreamRecord;
        pRecord->m_ulMinimumBandwidth += pStreamRecord->GetInitialBandwidth();
        bAnyNotLeftover = bAnyNotLeftover || pStreamRecord->m_ulFixedBandwidth != 1;
    }
    // Decided anew at each registration: the flag is cleared only if the source has streams and
    // every recorded one has a fixed bandwidth of 1.
    if (pRecord->m_ulNumStreams == 0 || bAnyNotLeftover)
        m_ulFlags |= kSendRates;
    else
        m_ulFlags &= ~kSendRates;
    return QZR_OK;
}

// Sets the starting estimate, ceiling and resistance rate. The "Bandwidth" preference is read only
// if the context lacks the connection interface; an interface that reports 0 leads to the fallback
// constant, not to the preference.
void QZSM::InitBandwidthVars(IUnknown* pContext)
{
    uint32_t ulBandwidth = 0;
    IQZConnectionBWInfo* pConnection = nullptr;
    if (pContext && QZ_SUCCEEDED(pContext->QueryInterface(IID_IQZConnectionBWInfo, reinterpret_cast<void**>(&pConnection))) &&
        pConnection) {
        pConnection->GetConnectionBW(ulBandwidth, false);
        pConnection->Release();
    } else if (pContext) {
        ReadPrefUINT32(pContext, "Bandwidth", ulBandwidth);
    }

    if (ulBandwidth != 0) {
        m_ulFlags |= kFirstGuess;
        const ConnectionSpeed* pKnown = nullptr;
        for (const ConnectionSpeed& speed : kConnectionSpeeds) {
            if (speed.ulReported == ulBandwidth)
                pKnown = &speed;
        }
        if (pKnown) {
            m_ulEstimate = pKnown->ulEstimate;
            m_ulCeiling = pKnown->ulCeiling;
        } else if (ulBandwidth > 150000) {
            // Faster links keep a larger share: 200000 gives an estimate of 180000 and a ceiling
            // of 182000, while 100000 takes the branch below and gives 85000 and 90000. Exactly
            // 150000 still counts as slow.
            m_ulEstimate = TruncToUnsigned(0.90 * ulBandwidth);
            m_ulCeiling = TruncToUnsigned(0.91 * ulBandwidth);
        } else {
            m_ulEstimate = TruncToUnsigned(0.85 * ulBandwidth);
            m_ulCeiling = TruncToUnsigned(0.90 * ulBandwidth);
        }
        // The tests use the reported speed, not the estimate: 28800 gives 65000, 100000 gives its
        // ceiling of 90000, and 1000000 gives 600000.
        m_ulResistanceRate = ulBandwidth <= 64999 ? 65000 : ulBandwidth > 599999 ? 600000 : m_ulCeiling;
        m_ulStartingResistance = m_ulResistanceRate;
    } else {
        m_ulEstimate = m_ulCeiling = kUnknownConnectionBandwidth;
    }
    if (pContext) {
        ReadPrefFLOAT(pContext, "AccelerationFactor", m_fAccelerationFactor);
        ReadPrefUINT32(pContext, "MaxBandwidth", m_ulMaxBandwidth);
    }
    m_ulStartingAllotment = m_ulEstimate;
}

QZRESULT QZSM::RegisterSourcesDone()
{
    // Without a source record and a stream record there is nothing to distribute, so the state
    // stays as it was.
    if (m_sources.IsEmpty() || m_streams.IsEmpty())
        return QZR_OK;
    QZSM_LOG("TRAN", "RegisterSourcesDone AccelFactor:%f", static_cast<double>(m_fAccelerationFactor));
    for (CQZSimpleList::Position pos = m_sources.GetHeadPosition(); pos; pos = pos->next) {
        if (ItemAt<ASMSourceInfo>(pos)->IsFastStartOn())
            ItemAt<ASMSourceInfo>(pos)->m_ulDeliveryRate = 0;
    }
    m_ulState = kStateSourcesRegistered;
    RecalcAccel();
    return QZR_OK;
}

// Compares the estimate with the sum over all sources, but reports a shortage only if at least one
// is live. Subscriptions of 50000 and 32000 fit an estimate of 85000; an exact fit is also enough.
bool QZSM::NotEnoughBandwidth()
{
    bool bLive = false;
    uint32_t ulSubscribed = 0;
    for (CQZSimpleList::Position pos = m_sources.GetHeadPosition(); pos; pos = pos->next) {
        bLive = bLive || ItemAt<ASMSourceInfo>(pos)->IsLive();
        ulSubscribed += ItemAt<ASMSourceInfo>(pos)->m_ulSubscribedBandwidth;
    }
    return bLive && m_ulEstimate < ulSubscribed;
}

void QZSM::RemoveStreamRecordsOf(ASMSourceInfo* pRecord)
{
    for (CQZSimpleList::Position pos = m_streams.GetHeadPosition(); pos;) {
        auto* pStream = ItemAt<ASMStreamInfo>(pos);
        if (pStream->m_pOwner != pRecord) {
            pos = pos->next;
            continue;
        }
        // The successor is read before the node is removed, because the node must not be used
        // afterwards.
        CQZSimpleList::Position next = pos->next;
        m_streams.RemoveNode(pos);
        delete pStream;
        pos = next;
    }
    // The record can outlive this call through other references, so its slots must not keep
    // pointers to deleted stream records.
    for (uint32_t i = 0; i < pRecord->m_ulNumStreams; ++i)
        pRecord->m_ppStreams[i] = nullptr;
}

QZRESULT QZSM::UnRegisterSource(QZSource* pSource)
{
    QZSM_LOG("BAND", "UnRegister Source %p %s", static_cast<void*>(pSource),
             static_cast<const char*>(QZURLUtil::RemovePassword(pSource ? pSource->GetURL() : nullptr)));
    ASMSourceInfo* pRecord = FindRecord(pSource);
    if (!pSource || !pRecord)
        return QZR_OK;
    // The record leaves the list first, so the redistribution below covers only the remaining
    // sources. Its release comes after the stream cleanup, which still reads it.
    m_sources.RemoveNode(m_sources.Find(pRecord));
    pRecord->Unregister();
    RemoveStreamRecordsOf(pRecord);
    pRecord->Release();
    --m_lNumSources;
    if (!m_sources.IsEmpty()) {
        m_ulState = kStateSourcesChanged;
        RecalcAccel();
    }
    return QZR_OK;
}

// With a record the request goes through it, with the factor; without one the source is resumed or
// paused at once and the factor is unused.
QZRESULT QZSM::ChangeAccelerationStatus(QZSource* pSource, bool bMayAccelerate, bool, uint32_t ulFactor)
{
    if (!pSource)
        return QZR_OK;
    if (ASMSourceInfo* pRecord = FindRecord(pSource))
        pRecord->ChangeAccelerationStatus(bMayAccelerate, ulFactor);
    else if (bMayAccelerate)
        pSource->DoResume(0, 0);
    else
        pSource->DoPause();
    return QZR_OK;
}

// Resets the estimates and loss counters once the last source is gone; while any is registered it
// does nothing.
QZRESULT QZSM::PresentationDone(IUnknown*)
{
    if (!m_sources.IsEmpty())
        return QZR_OK;
    // The zero estimate makes the next RegisterSource run InitBandwidthVars again.
    m_ulEstimate = m_ulCeiling = m_ulUpshiftEstimate = 0;
    m_lReportCounter = 2;
    m_ulOffer = 0;
    m_ulState = kStateIdle;
    m_ulFlags = (m_ulFlags | kFirstGuess) & ~(kReEstimate | kUpshiftOfferOutstanding);
    m_ulLossWindowStart = 0;
    m_ulLossWindowPackets = 0;
    m_unLostPackets = 0;
    m_ulCleanWindows = 0;
    m_ulUpshiftStep = 4000;
    return QZR_OK;
}

QZRESULT QZSM::ChangeBW(uint32_t ulBandwidth, QZSource* pSource)
{
    QZSM_LOG("TRAN", "(%p)Request to change BW to %ld", static_cast<void*>(pSource), static_cast<long>(ulBandwidth));
    ASMSourceInfo* pRecord = pSource ? FindRecord(pSource) : nullptr;
    if (!pRecord)
        return QZR_OK;
    pRecord->ChangeBW(ulBandwidth);
    m_ulState = kStateSourcesChanged;
    RecalcAccel();
    return QZR_OK;
}

void QZSM::AddUpshiftSample(uint32_t ulSample)
{
    if (!m_upshiftMedian.AddSample(ulSample))
        return;
    // The count stops at kUpshiftSamples; from then on each accepted sample refreshes the
    // estimate.
    if (m_ulUpshiftSampleCount < kUpshiftSamples)
        ++m_ulUpshiftSampleCount;
    if (m_ulUpshiftSampleCount == kUpshiftSamples)
        m_ulUpshiftEstimate = m_upshiftMedian.Median();
}

QZRESULT QZSM::GetUpshiftBW(uint32_t& ulBandwidth)
{
    // Until enough samples are in, the call fails and leaves ulBandwidth untouched.
    if (m_ulUpshiftSampleCount < kUpshiftSamples)
        return QZR_FAIL;
    ulBandwidth = m_upshiftMedian.Median();
    return QZR_OK;
}

// Callback given to m_netInterfaces with the manager as user data. Samples from before the change
// are dropped, so GetUpshiftBW fails until a full set has been collected again.
QZRESULT QZSM::static_NetInterfacesUpdated(void* pUserData)
{
    auto* pManager = static_cast<QZSM*>(pUserData);
    pManager->m_upshiftMedian.Reset();
    pManager->m_ulUpshiftSampleCount = 0;
    return QZR_OK;
}
