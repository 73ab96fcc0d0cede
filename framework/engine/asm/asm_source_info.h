// The bandwidth manager's record of one registered source. It is the manager's input object
// for the source's network transport (packets, losses, latency, upshift probes and the
// transport type are reported on it), keeps the source's delivery history, latency base and
// thresholds and measured ceiling, and computes the source's delivery rate in congestion, in
// redistribution and from its acceleration buffer. After UnRegister every input operation
// answers 0 without effect. Engine thread under the core mutex; the count is atomic because
// the transport may hold the record.
#pragma once

#include <cstdint>

#include "framework/engine/asm/bandwidth_manager_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/simple_list.h"

class ASMRuleBook;
class ASMStreamInfo;
class IQZThinnableSource;
class QZSM;
class QZSource;

class ASMSourceInfo final : public IQZBandwidthManagerInput {
public:
    // Source flags.
    static constexpr uint32_t kLatencyCongestion = 0x1;
    static constexpr uint32_t kLossReduction = 0x2;
    static constexpr uint32_t kLatencyRising = 0x4;
    static constexpr uint32_t kTimeStampDelivery = 0x8;
    static constexpr uint32_t kBufferFull = 0x10;
    static constexpr uint32_t kAccelerated = 0x20;
    static constexpr uint32_t kPalomir = 0x40;
    static constexpr uint32_t kUnregistered = 0x80;
    static constexpr uint32_t kAccelerationPermitted = 0x100;
    static constexpr uint32_t kRaise = 0x200;
    static constexpr uint32_t kChanged = 0x400;

    // History flags: bits 0 and 1 always set, bit 2 once the history is a ring.
    static constexpr uint32_t kHistoryRing = 0x4;
    static constexpr uint32_t kHistoryMaxRecords = 1024;

    static constexpr uint32_t kTransportTCP = 0;

    struct DeliveryRecord {
        uint32_t ulSize;
        uint32_t ulFirstTime;
        uint32_t ulSecondTime;
    };

    // Count 0. Holds the source, its bandwidth information and the context; builds the
    // source-level rule book from the file header's "ASMRuleBook"; makes room for the
    // source's streams.
    ASMSourceInfo(QZSM* pOwner, QZSource* pSource, IQZSourceBandwidthInfo* pBandwidthInfo, IUnknown* pContext);
    ASMSourceInfo(const ASMSourceInfo&) = delete;
    ASMSourceInfo& operator=(const ASMSourceInfo&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT ReportDataPacket(uint32_t ulFirstTime, uint32_t ulSecondTime, uint32_t ulSize) override;
    QZRESULT ReportUpshiftInfo(uint32_t ulFirst, uint32_t ulSecond) override;
    QZRESULT ReportLatency(uint32_t ulFirstTime, uint32_t ulSecondTime) override;
    QZRESULT SetCongestionFactor(uint32_t ulFactor) override;
    QZRESULT SetTransportType(uint32_t ulType) override;

    // Bits per second delivered since the time (client clock), 0 while not measurable.
    uint32_t GetBandwidthSince(uint32_t ulSince, uint32_t ulNow);
    // Lowers the delivery rate to r when it is higher; answers r when it did, else 0.
    uint32_t ChangeBwBecauseOfCongestion(uint32_t ulRate, bool& bLowered);
    void DistributeAndSetBandwidth(uint32_t ulCurrentSum, uint32_t ulBandwidth, float fAccelerationFactor,
                                   uint32_t ulStartingAllotment, uint32_t ulResistanceRate, bool bSendRate);
    void ChangeAccelerationStatus(bool bMayAccelerate, uint32_t ulFactor);
    // Caps the streams at the rule level the bandwidth selects.
    void ChangeBW(uint32_t ulBandwidth);
    // Gives each stream its bandwidth in the first rule the source-level rule book subscribes
    // at the master offer.
    void SetMasterRuleBookOffer();
    // Hands the rule changes gathered in one pass to the transport at once.
    void FlushSubscriptions();
    // Drops the source and its bandwidth information and stops every input operation.
    void Unregister();

    bool IsTCP() const { return m_ulTransportType == kTransportTCP; }
    bool IsFastStartOn() const;
    bool IsLive() const;
    ASMStreamInfo* StreamAt(uint32_t ulIndex) const { return ulIndex < m_ulNumStreams ? m_ppStreams[ulIndex] : nullptr; }

    uint32_t m_ulLastReportTime = 0;
    uint32_t m_ulMeasuredCeiling = 0;
    uint32_t m_ulSavedRate = 0;
    uint32_t m_ulBaseLatency = 0;
    int32_t m_lQueueEstimate = 0;
    int32_t m_lLastExtraLatency = 0;
    uint32_t m_ulDeliveryRate = 0xFFFFFFFFu;
    uint32_t m_ulMaximumBandwidth = 0;
    uint32_t m_ulMasterOffer = 0;
    uint32_t m_ulFlags = kAccelerationPermitted;
    uint32_t m_ulMinimumBandwidth = 0;
    uint32_t m_ulHistoryFlags = 0x3;
    ASMRuleBook* m_pRuleBook = nullptr;
    ASMStreamInfo** m_ppStreams = nullptr;
    uint32_t m_ulNumStreams = 0;
    // QZRuleChangeRecord items gathered from the streams during one pass, owned.
    CQZSimpleList m_gatheredChanges;
    uint32_t m_ulTransportType = 1;
    QZSource* m_pSource = nullptr;
    IQZSourceBandwidthInfo* m_pBandwidthInfo = nullptr;
    uint32_t m_ulSubscribedBandwidth = 0;
    uint32_t m_ulHighLatencyThreshold = 1000;
    uint32_t m_ulLowLatencyThreshold = 1000;
    DeliveryRecord* m_pHistory = nullptr;
    uint32_t m_ulHistoryCapacity = 0;
    uint32_t m_ulRingPosition = 0;
    uint32_t m_ulHistoryCount = 0;
    QZSM* m_pOwner;
    IUnknown* m_pContext = nullptr;
    IQZValues* m_pVariables = nullptr;

private:
    // Frees the history, the stream array and the rule book; releases variables and context.
    ~ASMSourceInfo();

    bool IsUnregistered() const { return (m_ulFlags & kUnregistered) != 0; }
    // The source's delivery-rate interface, asked anew each time; null when it has none.
    IQZThinnableSource* Thinnable() const;
    // The rate sent to a TCP transport is at least 1.1 times the subscribed bandwidth.
    uint32_t RateToSend(uint32_t ulRate) const;
    void SendRate(IQZThinnableSource* pThinnable, uint32_t ulRate);
    void DistributeTo(IQZThinnableSource* pThinnable, uint32_t ulCurrentSum, uint32_t ulBandwidth,
                      float fAccelerationFactor, uint32_t ulStartingAllotment, uint32_t ulResistanceRate,
                      bool bSendRate);
    // The loss of the manager's closing loss window lowers the ceiling (and the rate).
    void CloseLossWindow(uint32_t ulNow);
    void StoreDeliveryRecord(const DeliveryRecord& record);
    // Matches stream record j against its bandwidth in a subscribed rule of the book.
    bool MatchRuleBookBandwidths(uint32_t ulBandwidth);
};

// The "Stream<n>Bandwidth" value of the rule properties for stream record j (atoi of its
// text); QZR_FAIL without properties, stream record or key.
QZRESULT GetStreamBW(IQZValues* pRuleProperties, ASMStreamInfo* pStreamRecord, uint32_t& ulBandwidth);
