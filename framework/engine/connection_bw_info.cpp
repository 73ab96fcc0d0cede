/*
 * Turns bandwidth measurements from several sources into one published estimate. Results arrive
 * through AutoBWDetectDone and AutoBWCalibrationDone, or are pulled in when GetConnectionBW finds
 * a recalculation due. These paths lead to Recalculate, which takes the first nonzero value, and
 * from there to Publish, which averages it, stores it and tells the sinks. While a detection sink
 * is listed the measured sources are left alone, so a detection's result counts only after its own
 * sink is gone. Operations such as AddABDInfo call others that lock the same mutex again, so it
 * must allow re-entry by its own thread.
 */
#include "framework/engine/connection_bw_info.h"

#include <cstdio>
#include <new>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/mutex_lock.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_registry_interfaces.h"

namespace {

// In bits per second; Recalculate uses it when no source gives a value and the "Bandwidth"
// preference is 0.
constexpr uint32_t kFallbackBandwidth = 40000;

} // namespace

QZRESULT QZConnBWInfoABDSink::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZAutoBWDetectionAdviseSink),
        QZ_QI_ENTRY(IQZAutoBWDetectionAdviseSink),
    };
    return QIFind(entries, iid, out);
}

QZRESULT QZConnBWInfoABDSink::Init(IQZAutoBWDetection* pDetection)
{
    if (!pDetection)
        return QZR_INVALID_PARAMETER;
    if (m_pDetection)
        Leave();
    // Registering comes before taking the reference, so after a refusal the sink holds no
    // detection and Leave has nothing to undo.
    const QZRESULT res = pDetection->AddAutoBWDetectionSink(this);
    if (QZ_FAILED(res))
        return res;
    m_pDetection = pDetection;
    m_pDetection->AddRef();
    return QZR_OK;
}

void QZConnBWInfoABDSink::Leave()
{
    if (m_pDetection) {
        // The member is cleared before the calls out, so a nested or repeated Leave, such as the
        // one in the destructor, finds no detection and does not remove or release twice.
        IQZAutoBWDetection* pDetection = m_pDetection;
        m_pDetection = nullptr;
        pDetection->RemoveAutoBWDetectionSink(this);
        pDetection->Release();
    }
    m_pOwner = nullptr;
}

QZRESULT QZConnBWInfoABDSink::AutoBWDetectionDone(QZRESULT status, uint32_t ulBandwidth)
{
    // The owner may drop this sink while it handles the result.
    AddRef();
    // After Leave both pointers are null and a late result is dropped. Otherwise a detection that
    // reports 500 hands 500000 to the owner.
    if (m_pOwner && m_pDetection)
        m_pOwner->AutoBWDetectDone(m_pDetection, status, ulBandwidth * 1000);
    Release();
    return QZR_OK;
}

QZRESULT QZConnectionBWInfo::Create(IUnknown* pContext, IUnknown* pOuter, IUnknown*& pOut)
{
    pOut = nullptr;
    QZConnectionBWInfo* pObject = nullptr;
    QZRESULT res = CreateObject(&pObject);
    if (QZ_FAILED(res))
        return res;
    IUnknown* pInner = nullptr;
    res = pObject->SetupAggregation(pOuter, &pInner);
    if (QZ_FAILED(res)) {
        // Without a successful SetupAggregation there is no inner unknown to release, so the
        // object is deleted directly. From then on releasing pInner destroys it, together with
        // whatever Init had already acquired.
        delete pObject;
        return res;
    }
    res = pObject->Init(pContext);
    if (QZ_FAILED(res)) {
        pInner->Release();
        return res;
    }
    pOut = pInner;
    return QZR_OK;
}

QZRESULT QZConnectionBWInfo::Init(IUnknown* pContext)
{
    if (!pContext)
        return QZR_INVALID_PARAMETER;
    m_pContext = pContext;
    m_pContext->AddRef();
    // Recalculate tests each of these three pointers before use, so a context without one of the
    // services just loses that source.
    m_pTransportManager = QZQueryAs<IQZPreferredTransportManager>(pContext, IID_IQZPreferredTransportManager);
    m_pCalibrator = QZQueryAs<IQZAutoBWCalibration>(pContext, IID_IQZAutoBWCalibration);
    m_pBandwidthManager = QZQueryAs<IQZBandwidthManager>(pContext, IID_IQZBandwidthManager);
    m_netInterfaces.Init(pContext, this, NetInterfacesUpdated);
    CreateInstanceCCF(IID_IQZMutex, reinterpret_cast<void**>(&m_pMutex), pContext);
    // Past the context check, these are the conditions that make Init fail: no mutex, or no room
    // for the median's or the average's samples.
    if (!m_pMutex || !m_median.Init(5) || !m_average.Init(3))
        return QZR_FAIL;
    return QZR_OK;
}

QZConnectionBWInfo::~QZConnectionBWInfo()
{
    for (auto it = m_detectionSinks.Begin(); it != m_detectionSinks.End(); ++it) {
        auto* pSink = static_cast<QZConnBWInfoABDSink*>(*it);
        // Leave takes the sink off its detection and clears its owner, so a detection that still
        // holds the sink cannot reach the destroyed object through it.
        pSink->Leave();
        pSink->Release();
    }
    m_detectionSinks.RemoveAll();
    for (auto it = m_transports.Begin(); it != m_transports.End(); ++it) {
        // The map stores plain pointers, so the references AddABDInfo took on the detection and on
        // its transport, if there is one, are given back by hand.
        static_cast<IQZAutoBWDetection*>(it.get_key())->Release();
        if (*it)
            static_cast<IQZPreferredTransport*>(*it)->Release();
    }
    m_transports.RemoveAll();
    delete m_pStatistic;
    if (m_pCalibrator && m_bCalibrationSinkAdded)
        m_pCalibrator->RemoveAutoBWCalibrationSink(this);
    QZReleaseAndNull(m_pCalibrator);
    QZReleaseAndNull(m_pBandwidthManager);
    QZReleaseAndNull(m_pTransportManager);
    QZReleaseAndNull(m_pContext);
    QZReleaseAndNull(m_pMutex);
    while (!m_sinks.IsEmpty())
        static_cast<IQZConnectionBWAdviseSink*>(m_sinks.RemoveHead())->Release();
}

QZRESULT QZConnectionBWInfo::_ActualQI(const GUID& iid, void** out)
{
    if (!out)
        return QZR_POINTER;
    QZInterfaceEntry entries[] = {
        {&IID_IUnknown, static_cast<IUnknown*>(static_cast<CUnknownIMP*>(this))},
        QZ_QI_ENTRY(IQZConnectionBWInfo),
        QZ_QI_ENTRY(IQZStatistics),
    };
    return QIFind(entries, iid, out);
}

QZRESULT QZConnectionBWInfo::AddABDInfo(IQZAutoBWDetection* pDetection, IQZPreferredTransport* pTransport)
{
    if (!pDetection)
        return QZR_INVALID_PARAMETER;
    CQZMutexLock lock(m_pMutex);
    // Adding a detection again replaces its entry. The old sink and references must go first, or
    // SetAt would overwrite pointers that still own them.
    RemoveABDInfo(pDetection);
    bool bEnabled = true;
    ReadPrefBOOL(m_pContext, "AutoBWDetection", bEnabled);
    QZRESULT res = pDetection->EnableAutoBWDetection(bEnabled);
    // Switched off by preference, the detection is told so but gets neither a map entry nor a
    // sink; a later RemoveABDInfo answers QZR_ELEMENT_NOT_FOUND.
    if (!bEnabled)
        return res;
    if (!m_transports.SetAt(pDetection, pTransport)) {
        RemoveABDInfo(pDetection);
        return QZR_OUTOFMEMORY;
    }
    // References are taken once the map holds the pair, to match the releases in RemoveABDInfo,
    // which undoes the whole entry if the sink cannot be made.
    pDetection->AddRef();
    if (pTransport)
        pTransport->AddRef();
    const QZRESULT made = MakeDetectionSink(pDetection);
    if (QZ_FAILED(made)) {
        RemoveABDInfo(pDetection);
        return made;
    }
    return res;
}

QZRESULT QZConnectionBWInfo::MakeDetectionSink(IQZAutoBWDetection* pDetection)
{
    auto* pSink = new (std::nothrow) QZConnBWInfoABDSink(this);
    if (!pSink)
        return QZR_OUTOFMEMORY;
    // This reference passes to the map on success and is released below on failure.
    pSink->AddRef();
    QZRESULT res = pSink->Init(pDetection);
    if (QZ_SUCCEEDED(res) && !m_detectionSinks.SetAt(pDetection, pSink)) {
        // The detection already knows the sink here. If it holds a reference of its own, the
        // release below would not reach the destructor, so the link must be cut explicitly.
        pSink->Leave();
        res = QZR_OUTOFMEMORY;
    }
    if (QZ_FAILED(res))
        pSink->Release();
    return res;
}

void QZConnectionBWInfo::RemoveDetectionSink(IQZAutoBWDetection* pDetection)
{
    void* pFound = nullptr;
    if (!m_detectionSinks.Lookup(pDetection, pFound))
        return;
    // The key goes before Leave calls out, so a nested call no longer finds a sink that is on its
    // way out.
    m_detectionSinks.RemoveKey(pDetection);
    auto* pSink = static_cast<QZConnBWInfoABDSink*>(pFound);
    pSink->Leave();
    pSink->Release();
}

QZRESULT QZConnectionBWInfo::RemoveABDInfo(IQZAutoBWDetection* pDetection)
{
    if (!pDetection)
        return QZR_INVALID_PARAMETER;
    CQZMutexLock lock(m_pMutex);
    // A finished detection has lost its sink but still has its transport entry, so a missing sink
    // is no error here.
    RemoveDetectionSink(pDetection);
    void* pTransport = nullptr;
    if (!m_transports.Lookup(pDetection, pTransport))
        return QZR_ELEMENT_NOT_FOUND;
    m_transports.RemoveKey(pDetection);
    pDetection->Release();
    if (pTransport)
        static_cast<IQZPreferredTransport*>(pTransport)->Release();
    return QZR_OK;
}

QZRESULT QZConnectionBWInfo::AutoBWDetectDone(IQZAutoBWDetection* pDetection, QZRESULT status, uint32_t ulBandwidth)
{
    CQZMutexLock lock(m_pMutex);
    // A time-out is not final: the sink stays listed, and Recalculate goes on holding back the
    // measured sources until another result arrives.
    if (status == QZR_TIMEOUT)
        return QZR_OK;
    if (status == QZR_OK && ulBandwidth != 0) {
        void* pTransport = nullptr;
        if (m_transports.Lookup(pDetection, pTransport) && pTransport)
            static_cast<IQZPreferredTransport*>(pTransport)->SetAutoBWDetectionValue(ulBandwidth);
        m_median.AddSample(ulBandwidth);
        m_bNewMedian = true;
    }
    // This must precede Recalculate, which skips the measured sources while a detection sink is
    // listed. With two detections running, the first result waits in the median, with m_bNewMedian
    // set, until the second is done.
    RemoveDetectionSink(pDetection);
    Recalculate();
    return QZR_OK;
}

QZRESULT QZConnectionBWInfo::AutoBWCalibrationStarted(const char*)
{
    // Recalculate set the running state before it started the calibration, so there is nothing
    // left to record.
    return QZR_OK;
}

QZRESULT QZConnectionBWInfo::AutoBWCalibrationDone(QZRESULT status, uint32_t ulBandwidth)
{
    CQZMutexLock lock(m_pMutex);
    // Failure is assumed and turned back to idle on success. A failed calibration is not started
    // again until a network change resets the state.
    m_ulCalibrationState = kCalibrationFailed;
    if (status == QZR_OK) {
        m_lCalibratedValue = static_cast<int32_t>(ulBandwidth * 1000);
        // Recalculate asks the manager before it looks at m_lCalibratedValue, so a later
        // calculation may take the value from there.
        if (m_pTransportManager)
            m_pTransportManager->SetAutoBWDetectionValue(static_cast<uint32_t>(m_lCalibratedValue));
        m_ulCalibrationState = kCalibrationIdle;
    }
    Recalculate();
    return QZR_OK;
}

uint32_t QZConnectionBWInfo::TransportMedian()
{
    bool bAny = false;
    for (auto it = m_transports.Begin(); it != m_transports.End(); ++it) {
        uint32_t ulValue = 0;
        if (*it && QZ_SUCCEEDED(static_cast<IQZPreferredTransport*>(*it)->GetAutoBWDetectionValue(ulValue))) {
            // The stored values join the window that also receives the detection results, so
            // earlier samples still weigh in the median.
            m_median.AddSample(ulValue);
            bAny = true;
        }
    }
    return bAny ? m_median.Median() : 0;
}

// Asks the sources in turn, going on to the next only while ulValue is 0. It ends by publishing a
// measured value, by publishing a stored or fallback one, or by returning with nothing published
// while a calibration runs.
void QZConnectionBWInfo::Recalculate()
{
    uint32_t ulValue = 0;
    bool bMeasured = false;
    // Remembered so that GetConnectionBW can notice a later change of the preference.
    ReadPrefUINT32(m_pContext, "Bandwidth", m_ulBandwidthPreference);
    bool bSystemEnabled = true;
    ReadPrefBOOL(m_pContext, "ABDSystemEnabled", bSystemEnabled);

    if (m_detectionSinks.IsEmpty() && bSystemEnabled) {
        // A detection result is news once. The flag is cleared on use, so the next calculation
        // turns to the other sources instead of publishing the same median again.
        if (m_bNewMedian) {
            m_bNewMedian = false;
            ulValue = m_median.Median();
            bMeasured = ulValue != 0;
        }
        if (ulValue == 0 && m_pBandwidthManager) {
            uint32_t ulUpshift = 0;
            const QZRESULT res = m_pBandwidthManager->GetUpshiftBW(ulUpshift);
            // Not implemented is taken as a lasting answer, so the manager is let go and not asked
            // again. After other failures it is kept for the next calculation.
            if (res == QZR_NOTIMPL) {
                QZReleaseAndNull(m_pBandwidthManager);
            } else if (QZ_SUCCEEDED(res)) {
                ulValue = ulUpshift;
                bMeasured = ulValue != 0;
            }
        }
        if (ulValue == 0 && !m_transports.IsEmpty()) {
            ulValue = TransportMedian();
            bMeasured = ulValue != 0;
        }
        if (ulValue == 0 && m_pTransportManager) {
            m_pTransportManager->GetAutoBWDetectionValue(ulValue);
            bMeasured = ulValue != 0;
        }
        if (ulValue == 0 && m_pCalibrator) {
            bool bAllowed = true;
            ReadPrefBOOL(m_pContext, "AutoBWDetection", bAllowed);
            if (m_lCalibratedValue != 0) {
                ulValue = static_cast<uint32_t>(m_lCalibratedValue);
                bMeasured = true;
            } else if (bAllowed && m_ulCalibrationState == kCalibrationIdle) {
                // Set before the calls out, so a result delivered from inside them is not
                // overwritten by the running state.
                m_ulCalibrationState = kCalibrationRunning;
                if (QZ_SUCCEEDED(m_pCalibrator->AddAutoBWCalibrationSink(this)))
                    m_bCalibrationSinkAdded = true;
                const QZRESULT started = m_pCalibrator->StartAutoBWCalibration();
                // QZR_WOULD_BLOCK counts as started. Clearing the flag lets GetConnectionBW answer
                // from the present state while the result is on its way.
                if (started != QZR_OK && started != QZR_WOULD_BLOCK)
                    m_ulCalibrationState = kCalibrationFailed;
                else
                    m_bRecalculationNeeded = false;
            }
        }
        if (m_ulCalibrationState != kCalibrationRunning) {
            if (ulValue != 0) {
                Publish(ulValue, bMeasured);
                return;
            }
            // No source answered, so the estimate stored by the last Publish is taken again, with
            // bMeasured still false.
            ReadPrefUINT32(m_pContext, "ConnectionBandwidth", ulValue);
        }
    }
    if (ulValue == 0) {
        // The running calibration will bring a value, so nothing is published now and an earlier
        // estimate stays in force.
        if (m_ulCalibrationState == kCalibrationRunning && bSystemEnabled)
            return;
        ulValue = m_ulBandwidthPreference ? m_ulBandwidthPreference : kFallbackBandwidth;
    }
    Publish(ulValue, bMeasured);
}

void QZConnectionBWInfo::Publish(uint32_t ulValue, bool bMeasured)
{
    // Publishing 100000, 200000, 300000 and 400000 gives the estimates 100000, 150000, 200000 and
    // 300000, since the fourth value pushes out the first.
    m_average.AddSample(ulValue);
    m_ulEstimate = m_average.Average();
    // The flag speaks for the newest value, although the average may still contain a fallback
    // value.
    m_bEstimateMeasured = bMeasured;
    WritePrefUINT32(m_pContext, "ConnectionBandwidth", m_ulEstimate);
    m_bRecalculationNeeded = false;
    TellSinks(m_ulEstimate);
}

void QZConnectionBWInfo::TellSinks(uint32_t ulValue)
{
    for (CQZSimpleList::Position pos = m_sinks.GetHeadPosition(); pos; pos = m_pDispatchNext) {
        // The next position is kept in a member, not a local, so that RemoveSink can move it on
        // when a sink takes off the one that follows.
        m_pDispatchNext = pos->next;
        auto* pSink = static_cast<IQZConnectionBWAdviseSink*>(pos->item);
        // A sink may remove itself during the notice, which drops the list's reference; this one
        // keeps it alive until the call returns.
        pSink->AddRef();
        pSink->ConnectionBWChanged(ulValue);
        pSink->Release();
    }
    m_pDispatchNext = nullptr;
}

QZRESULT QZConnectionBWInfo::GetConnectionBW(uint32_t& ulBandwidth, bool bRequireMeasured)
{
    CQZMutexLock lock(m_pMutex);
    if (m_bRecalculationNeeded) {
        Recalculate();
    } else {
        uint32_t ulPreference = 0;
        if (QZ_SUCCEEDED(ReadPrefUINT32(m_pContext, "Bandwidth", ulPreference)) &&
            ulPreference != m_ulBandwidthPreference) {
            // Dropping the calibrated value lets a new calibration start. An earlier estimate is
            // kept and still answered meanwhile.
            m_lCalibratedValue = 0;
            m_bRecalculationNeeded = true;
            Recalculate();
        }
    }
    if (m_ulEstimate != 0) {
        ulBandwidth = m_ulEstimate;
        UpdateStatistics();
        // The value is handed out with QZR_INCOMPLETE too; the code just says that the latest
        // published value was not measured.
        return bRequireMeasured && !m_bEstimateMeasured ? QZR_INCOMPLETE : QZR_OK;
    }
    return !m_detectionSinks.IsEmpty() || m_ulCalibrationState == kCalibrationRunning ? QZR_WOULD_BLOCK : QZR_FAIL;
}

QZRESULT QZConnectionBWInfo::AddSink(IQZConnectionBWAdviseSink* pSink)
{
    if (!pSink)
        return QZR_INVALID_PARAMETER;
    CQZMutexLock lock(m_pMutex);
    // A repeated add makes no second entry and takes no second reference, so a single RemoveSink
    // undoes both.
    if (m_sinks.Find(pSink))
        return QZR_OK;
    if (!m_sinks.AddTail(pSink))
        return QZR_OUTOFMEMORY;
    pSink->AddRef();
    return QZR_OK;
}

QZRESULT QZConnectionBWInfo::RemoveSink(IQZConnectionBWAdviseSink* pSink)
{
    if (!pSink)
        return QZR_INVALID_PARAMETER;
    CQZMutexLock lock(m_pMutex);
    CQZSimpleList::Position pos = m_sinks.Find(pSink);
    if (!pos)
        return QZR_INVALID_PARAMETER;
    // Without this step TellSinks would go on from a node that is no longer in the list.
    if (pos == m_pDispatchNext)
        m_pDispatchNext = pos->next;
    m_sinks.RemoveNode(pos);
    // The reference AddSink took.
    pSink->Release();
    return QZR_OK;
}

QZRESULT QZConnectionBWInfo::InitializeStatistics(uint32_t ulRegistryID)
{
    CQZMutexLock lock(m_pMutex);
    // The old statistic goes first, so after a failed call there is none and UpdateStatistics
    // answers QZR_FAIL.
    delete m_pStatistic;
    m_pStatistic = nullptr;
    IQZRegistry* pRegistry = QZQueryAs<IQZRegistry>(m_pContext, IID_IQZRegistry);
    IQZBuffer* pName = nullptr;
    if (!pRegistry || QZ_FAILED(pRegistry->GetPropName(ulRegistryID, pName)) || !pName) {
        QZReleaseAndNull(pRegistry);
        return QZR_INVALID_PARAMETER;
    }
    char szName[256];
    // A component named Engine0 gives Engine0.EstimatedBandwidth. The precision bounds the read by
    // the buffer's size, so the name needs no terminator, and the result is cut to 255 characters.
    std::snprintf(szName, sizeof szName, "%.*s.EstimatedBandwidth", static_cast<int>(pName->GetSize()),
                  reinterpret_cast<const char*>(pName->GetBuffer()));
    pName->Release();
    pRegistry->Release();
    m_pStatistic = new (std::nothrow) CStatisticEntry(m_pContext, szName, STAT_TYPE_INTEGER);
    return m_pStatistic ? QZR_OK : QZR_OUTOFMEMORY;
}

QZRESULT QZConnectionBWInfo::UpdateStatistics()
{
    CQZMutexLock lock(m_pMutex);
    if (!m_pStatistic)
        return QZR_FAIL;
    return m_pStatistic->SetInt(static_cast<int32_t>(m_ulEstimate));
}

QZRESULT QZConnectionBWInfo::NetInterfacesUpdated(void* pUserData)
{
    auto* pThis = static_cast<QZConnectionBWInfo*>(pUserData);
    CQZMutexLock lock(pThis->m_pMutex);
    // Nothing is computed here; the next GetConnectionBW does it. Detections and transports stay
    // listed, while a calibration that had failed may be started again.
    pThis->m_bRecalculationNeeded = true;
    pThis->m_ulEstimate = 0;
    pThis->m_bEstimateMeasured = false;
    // Storing 0 keeps Recalculate from taking up the old network's estimate from the preference.
    WritePrefUINT32(pThis->m_pContext, "ConnectionBandwidth", 0);
    pThis->m_ulCalibrationState = kCalibrationIdle;
    pThis->m_lCalibratedValue = 0;
    pThis->m_median.Reset();
    pThis->m_bNewMedian = false;
    pThis->m_average.Reset();
    return QZR_OK;
}
