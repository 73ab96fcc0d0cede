// The engine's bandwidth manager (shared by the engine's players; a "LoadTest" player makes
// its own). It shares the bandwidth the connection offers among the registered sources and,
// inside each source, among its streams by choosing the rule threshold each stream's share
// reaches, and it steers the delivery rate of each source's network transport: lowered on
// congestion (growing latency, packet loss), raised when the transport proves more
// bandwidth available, within the moving resistance rate. Sources whose streams do not fit
// end fast start. Engine thread under the core mutex; no lock of its own; the counts of the
// manager and of its source records are atomic.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/engine/net_interface_advise_sink_helper.h"
#include "framework/engine/player_service_interfaces.h"
#include "framework/runtime/moving_statistics.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/simple_list.h"

class ASMSourceInfo;

class QZSM final : public IQZBandwidthManager {
public:
    // Recalculation states.
    static constexpr uint32_t kStateIdle = 0;
    static constexpr uint32_t kStateCongested = 1;
    static constexpr uint32_t kStateSourcesRegistered = 2;
    static constexpr uint32_t kStateFirstDistribution = 3;
    static constexpr uint32_t kStateSourcesChanged = 4;
    static constexpr uint32_t kStateSettling = 5;
    static constexpr uint32_t kStateBufferFull = 6;

    // Manager flags.
    static constexpr uint32_t kFirstGuess = 0x1;
    static constexpr uint32_t kReEstimate = 0x2;
    static constexpr uint32_t kUpshiftOfferOutstanding = 0x4;
    static constexpr uint32_t kSendRates = 0x8;

    static constexpr uint32_t kUpshiftSamples = 12;

    // A new manager without a reference (the caller adds the first); null without memory.
    static QZSM* Create();

    virtual ~QZSM();
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // A source without IQZSourceBandwidthInfo is not managed (still QZR_OK).
    QZRESULT RegisterSource(QZSource* pSource, IUnknown* pContext) override;
    QZRESULT RegisterSourcesDone() override;
    bool NotEnoughBandwidth() override;
    // A source that is not registered changes nothing.
    QZRESULT UnRegisterSource(QZSource* pSource) override;
    QZRESULT ChangeAccelerationStatus(QZSource* pSource, bool bMayAccelerate, bool bUseFactor,
                                      uint32_t ulFactor) override;
    // The player is not looked at: the values are reset once no source is registered.
    QZRESULT PresentationDone(IUnknown* pPlayer) override;
    QZRESULT ChangeBW(uint32_t ulBandwidth, QZSource* pSource) override;
    QZRESULT GetUpshiftBW(uint32_t& ulBandwidth) override;

    // The connection bandwidth (the context's IQZConnectionBWInfo, else the preference
    // "Bandwidth") gives the first estimate, ceiling and resistance rate.
    void InitBandwidthVars(IUnknown* pContext);
    // The rule recalculation: shares the offer among the streams.
    void Recalc();
    // The central pass: sums, fast-start cut-off, redistribution, congestion and upshift.
    void RecalcAccel();
    void DistributeAndSetBandwidth(uint32_t ulCurrentSum, uint32_t ulBandwidth);
    void HandleCongestionState(float fLow, float fHigh, uint32_t ulCurrentSum);
    void EnterCongestionState(float fOffer, uint32_t ulCurrentSum);
    // The record of a registered source, or null.
    ASMSourceInfo* FindRecord(QZSource* pSource) const;
    // The registered sources in registration order.
    std::vector<QZSource*> GetRegisteredSources() const;
    // A probe sample; the upshift estimate follows the median once it holds 12 samples.
    void AddUpshiftSample(uint32_t ulSample);

    uint32_t m_ulState = kStateIdle;
    // ASMSourceInfo items in registration order, each held.
    CQZSimpleList m_sources;
    // ASMStreamInfo items in registration order, owned.
    CQZSimpleList m_streams;
    uint32_t m_ulStartingAllotment = 0;
    uint32_t m_ulEstimate = 0;
    uint32_t m_ulCeiling = 0;
    uint32_t m_ulUpshiftEstimate = 0;
    int32_t m_lNumSources = 0;
    uint32_t m_ulMaxBandwidth = 0xFFFFFFFFu;
    // Until a connection bandwidth is known, the resistance of a slow connection.
    uint32_t m_ulResistanceRate = 65000;
    uint32_t m_ulStartingResistance = 65000;
    int32_t m_lReportCounter = 2;
    uint32_t m_ulLastAccelerationBase = 0;
    uint32_t m_ulUpshiftStep = 4000;
    uint32_t m_ulOffer = 0;
    uint32_t m_ulLossWindowStart = 0;
    uint32_t m_ulLossWindowPackets = 0;
    uint16_t m_unLostPackets = 0;
    uint32_t m_ulCleanWindows = 0;
    uint32_t m_ulFlags = kFirstGuess | kSendRates;
    QZMovingMedian m_upshiftMedian;
    uint32_t m_ulUpshiftSampleCount = 0;
    float m_fAccelerationFactor = 4.0f;
    QZNetInterfaceAdviseSinkHelper m_netInterfaces;
    IQZErrorMessages* m_pErrorMessages = nullptr;

private:
    QZSM();

    // Clears the upshift median when the network interfaces change.
    static QZRESULT static_NetInterfacesUpdated(void* pUserData);
    void RemoveStreamRecordsOf(ASMSourceInfo* pRecord);
    // The sums of step 2 and 3 of the central pass over every record.
    void SumStreams(uint32_t& ulCurrentSum, uint32_t& ulTopSum);
};
