// A source's buffering statistics: per stream, the packets the source delivered that the
// player has not yet played (dropped as the source's transport time passes them), giving
// the buffered time range and bytes and the values of a 3GPP PSS buffer report. Times are
// 32-bit milliseconds extended to 64 bits across wraps (a fall of 0x30000000 or more counts
// one wrap of 0xFFFFFFFF). Nothing locks.
#pragma once

#include <cstdint>

#include "framework/runtime/hash_maps.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_source_stats_interfaces.h"
#include "framework/runtime/simple_list.h"

class QZStreamPktBufInfo {
public:
    QZStreamPktBufInfo() = default;
    ~QZStreamPktBufInfo();
    QZStreamPktBufInfo(const QZStreamPktBufInfo&) = delete;
    QZStreamPktBufInfo& operator=(const QZStreamPktBufInfo&) = delete;

    // Back to no packet: list emptied, counters and times zeroed; NADU parameters kept.
    void Clear();
    // Counts one packet of the extended time; false when no record could be made.
    bool AddPacket(uint32_t ulTime, uint32_t ulSize, uint32_t ulSequence);
    // The transport time plus the source's time offset, once the stream has had a packet.
    void OnTransportTime(uint32_t ulTime, uint32_t ulOffset);
    // Drops the records the transport time has passed.
    void DropPlayed();
    // QZR_NO_DATA (nothing written) before the first packet.
    QZRESULT GetBufferingStats(uint64_t& ullLowest, uint64_t& ullHighest, uint32_t& ulBytes);

    struct Record {
        uint64_t time;
        uint32_t size;
        uint32_t sequence;
    };
    const Record* Oldest() const;

    uint32_t m_ulBufferedBytes = 0;
    bool m_bTransportKnown = false;
    uint64_t m_ullTransportTime = 0;
    uint32_t m_ulTransportWraps = 0;
    uint32_t m_ulLastTransportTime = 0;
    uint32_t m_ulPacketWraps = 0;
    uint32_t m_ulLastPacketTime = 0;
    bool m_bNoPacketYet = true;
    uint64_t m_ullHighest = 0;
    uint32_t m_ulNADUFrequency = 0;
    uint32_t m_ulNADUBufferSize = 0;

private:
    CQZSimpleList m_records;
};

class QZSourceBufferStats final : public IQZSourceBufferingStats3, public IQZTransportTimeSink, public IQZ3gppNADU {
public:
    QZSourceBufferStats() = default;
    virtual ~QZSourceBufferStats();
    QZSourceBufferStats(const QZSourceBufferStats&) = delete;
    QZSourceBufferStats& operator=(const QZSourceBufferStats&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Registers with the object's transport-time manager as its sink.
    QZRESULT Init(IUnknown* pObject);
    // Makes or clears the stream's record; QZR_FAIL before a successful Init.
    QZRESULT InitStream(uint16_t unStreamNumber, bool bLive);
    void OnPacket(IQZPacket* pPacket);
    void OnPacket(IQZPacket* pPacket, uint16_t unSequenceNumber);
    // Every stream back to no packet; the time offset to 0.
    void Reset();

    QZRESULT GetCurrentBuffering(uint16_t unStreamNumber, uint32_t& ulLowestTimestamp, uint32_t& ulHighestTimestamp,
                                 uint32_t& ulNumBytes, bool& bDone) override;
    QZRESULT GetTotalBuffering(uint16_t unStreamNumber, uint32_t& ulLowestTimestamp, uint32_t& ulHighestTimestamp,
                               uint32_t& ulNumBytes, bool& bDone) override;
    // Forgets the streams and unregisters from the manager.
    QZRESULT Close() override;

    QZRESULT OnTransportTime(uint32_t ulCurrentTime) override;

    QZRESULT GetNADUInfo(uint16_t unStreamNumber, uint16_t& unPlayoutDelay, uint16_t& unNSN, uint16_t& unNUN,
                         uint16_t& unFBS) override;
    QZRESULT SetNADUParameters(uint16_t unStreamNumber, uint32_t ulFrequency, uint32_t ulBufferSize) override;
    QZRESULT GetNADUFrequency(uint16_t unStreamNumber, uint32_t& ulFrequency) override;
    QZRESULT GetNADUBufferSize(uint16_t unStreamNumber, uint32_t& ulBufferSize) override;

private:
    QZStreamPktBufInfo* Stream(uint16_t unStreamNumber) const;

    IQZTransportTimeManager* m_pManager = nullptr;
    CQZMapLongToObj m_streams;
    bool m_bLive = false;
    bool m_bFirstPacket = true;
    uint32_t m_ulTimeOffset = 0;
};
