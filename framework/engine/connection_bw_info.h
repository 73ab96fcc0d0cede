// The engine's estimate of the connection bandwidth (bits per second). Its sources, in order:
// the automatic bandwidth detections of the network sources, the bandwidth manager's upshift
// value, the preferred transports, the preferred-transport manager, the engine's calibrator
// and the preferences. The estimate is averaged over the last three published values, stored
// as the preference "ConnectionBandwidth", kept in the statistic "%s.EstimatedBandwidth" and
// told to the sinks; a change of the network interfaces drops it. Aggregatable; every public
// operation holds its own mutex (calls come from the engine thread and from network
// completions), sinks are told while it is held.
#pragma once

#include <cstdint>

#include "framework/engine/net_interface_advise_sink_helper.h"
#include "framework/engine/player_service_interfaces.h"
#include "framework/engine/statistics_interface.h"
#include "framework/interfaces/connection_bw_interfaces.h"
#include "framework/interfaces/network_services.h"
#include "framework/runtime/hash_maps.h"
#include "framework/runtime/moving_statistics.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/simple_list.h"
#include "framework/runtime/statistic_entry.h"
#include "framework/runtime/unknown.h"

class QZConnectionBWInfo;

// The link between one detection and the connection bandwidth information: it is the
// detection's sink and passes its result on (kilobits per second become bits per second).
class QZConnBWInfoABDSink final : public IQZAutoBWDetectionAdviseSink {
public:
    explicit QZConnBWInfoABDSink(QZConnectionBWInfo* pOwner) : m_pOwner(pOwner) {}
    QZConnBWInfoABDSink(const QZConnBWInfoABDSink&) = delete;
    QZConnBWInfoABDSink& operator=(const QZConnBWInfoABDSink&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL
    QZRESULT AutoBWDetectionDone(QZRESULT status, uint32_t ulBandwidth) override;

    // Leaves a detection held before, then becomes the sink of the new one (its failure is
    // returned) and holds it. QZR_INVALID_PARAMETER for none.
    QZRESULT Init(IQZAutoBWDetection* pDetection);
    // Takes itself off the detection, releases it and forgets the owner.
    void Leave();

private:
    ~QZConnBWInfoABDSink() { Leave(); }

    QZConnectionBWInfo* m_pOwner;
    IQZAutoBWDetection* m_pDetection = nullptr;
};

class QZConnectionBWInfo final : public CUnknownIMP,
                                 public IQZConnectionBWInfo,
                                 public IQZAutoBWCalibrationAdviseSink,
                                 public IQZStatistics {
public:
    QZ_UNKNOWN_IMPL(QZConnectionBWInfo)

    // Calibration states.
    static constexpr uint32_t kCalibrationIdle = 0;
    static constexpr uint32_t kCalibrationRunning = 1;
    static constexpr uint32_t kCalibrationFailed = 2;

    // A new object aggregated into the outer one (none: standing alone), initialised with the
    // context; pOut holds its inner unknown with one reference. On failure nothing is kept.
    static QZRESULT Create(IUnknown* pContext, IUnknown* pOuter, IUnknown*& pOut);

    QZConnectionBWInfo() = default;
    ~QZConnectionBWInfo() override;

    // IUnknown, IQZConnectionBWInfo and IQZStatistics; the calibration sink face is handed
    // to the calibrator directly.
    QZRESULT _ActualQI(const GUID& iid, void** out) override;

    QZRESULT AddABDInfo(IQZAutoBWDetection* pDetection, IQZPreferredTransport* pTransport) override;
    QZRESULT RemoveABDInfo(IQZAutoBWDetection* pDetection) override;
    QZRESULT GetConnectionBW(uint32_t& ulBandwidth, bool bRequireMeasured) override;
    QZRESULT AddSink(IQZConnectionBWAdviseSink* pSink) override;
    QZRESULT RemoveSink(IQZConnectionBWAdviseSink* pSink) override;
    QZRESULT AutoBWCalibrationStarted(const char* pszServer) override;
    QZRESULT AutoBWCalibrationDone(QZRESULT status, uint32_t ulBandwidth) override;
    QZRESULT InitializeStatistics(uint32_t ulRegistryID) override;
    QZRESULT UpdateStatistics() override;

    // A detection's result in bits per second.
    QZRESULT AutoBWDetectDone(IQZAutoBWDetection* pDetection, QZRESULT status, uint32_t ulBandwidth);

    uint32_t GetCalibrationState() const { return m_ulCalibrationState; }
    int32_t GetCalibratedValue() const { return m_lCalibratedValue; }
    bool IsDetectionRunning() const { return !m_detectionSinks.IsEmpty(); }

private:
    QZRESULT Init(IUnknown* pContext);
    void Recalculate();
    void Publish(uint32_t ulValue, bool bMeasured);
    void TellSinks(uint32_t ulValue);
    QZRESULT MakeDetectionSink(IQZAutoBWDetection* pDetection);
    void RemoveDetectionSink(IQZAutoBWDetection* pDetection);
    // The median after adding every preferred transport's stored value; 0 when none has one.
    uint32_t TransportMedian();
    static QZRESULT NetInterfacesUpdated(void* pUserData);

    // IQZAutoBWDetection -> IQZPreferredTransport (or none), both held.
    CQZMapPtrToPtr m_transports;
    // IQZAutoBWDetection -> QZConnBWInfoABDSink, held; not empty while a detection runs.
    CQZMapPtrToPtr m_detectionSinks;
    IUnknown* m_pContext = nullptr;
    IQZPreferredTransportManager* m_pTransportManager = nullptr;
    IQZAutoBWCalibration* m_pCalibrator = nullptr;
    IQZBandwidthManager* m_pBandwidthManager = nullptr;
    QZNetInterfaceAdviseSinkHelper m_netInterfaces;
    uint32_t m_ulEstimate = 0;
    bool m_bEstimateMeasured = false;
    uint32_t m_ulBandwidthPreference = 0;
    // The first GetConnectionBW computes an estimate.
    bool m_bRecalculationNeeded = true;
    CStatisticEntry* m_pStatistic = nullptr;
    uint32_t m_ulCalibrationState = kCalibrationIdle;
    int32_t m_lCalibratedValue = 0;
    // The calibration sink is taken off the calibrator only when it was added.
    bool m_bCalibrationSinkAdded = false;
    IQZMutex* m_pMutex = nullptr;
    // IQZConnectionBWAdviseSink items, each held; the next one while they are told.
    CQZSimpleList m_sinks;
    CQZSimpleList::Position m_pDispatchNext = nullptr;
    QZMovingMedian m_median;
    bool m_bNewMedian = false;
    QZMovingAverage m_average;
};
