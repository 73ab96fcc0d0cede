// The packet feeder of one audio-family sub-stream: puts the sub-stream's blocks (one per
// packet) in time order into time ranges, fills holes with lost-block placeholders, and hands
// whole super blocks, block by block, to the interleave buffers. It also makes the cuts of a
// cross-fade: ending the current range at a time and discarding data before a time. Used by
// its format front end under the renderer's lock.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "framework/renderers/audio/auvela_renderer_factory.h"
#include "framework/renderers/audio/auvela_time_range.h"
#include "framework/renderers/audio/interleave_bufs.h"
#include "framework/codecs/audio/stream_param.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_packet.h"

// The rule flags of a stream header's "KDFF 1.0 Flags": one 16-bit flag per rule number; a
// rule outside the table has flags 0.
struct CAuvelaRuleFlags {
    std::vector<uint16_t> flags;
    uint16_t ForRule(uint16_t unRule) const { return unRule < flags.size() ? flags[unRule] : 0; }
};

// "KDFF 1.0 Flags": a big-endian count and one big-endian flag per rule, limited to what the
// buffer holds; none without a buffer or with an empty one.
std::unique_ptr<CAuvelaRuleFlags> EWReadRuleFlags(IQZBuffer* pBuffer);

inline uint16_t EWRuleFlagsOf(const CAuvelaRuleFlags* pFlags, uint16_t unRule)
{
    return pFlags ? pFlags->ForRule(unRule) : 0;
}

class CAuvelaAdvancedPacketFeeder {
public:
    CAuvelaAdvancedPacketFeeder(CStreamParam* pParam, CInterleaveBufs* pBufs, uint16_t unSubStream);
    virtual ~CAuvelaAdvancedPacketFeeder();
    CAuvelaAdvancedPacketFeeder(const CAuvelaAdvancedPacketFeeder&) = delete;
    CAuvelaAdvancedPacketFeeder& operator=(const CAuvelaAdvancedPacketFeeder&) = delete;

    virtual QZRESULT OnPacket(IQZPacket* pPacket, int32_t lTimeOffset, const CAuvelaRuleFlags* pRuleFlags);
    virtual void LossOccured() { m_bLoss = true; }
    virtual bool FillISuperBlock();
    virtual void Reset();
    virtual void OnEndOfPackets() { m_bEndOfPackets = true; }
    // The sub-stream the feeder serves.
    uint16_t GetSubStream() const { return m_unSubStream; }
    virtual bool IsActive() const;
    virtual QZRESULT SetupForNextTimeRange();
    virtual uint32_t GetCurrentTimeRangeEnd() const;
    virtual bool IsCurrentTimeRangeEmpty() const;
    virtual bool IsCurrentTimeRangeEnded() const;
    virtual bool SetCrossFadeEndTime(uint32_t ulTime);
    virtual bool DiscardTillEndOfCrossFade(uint32_t ulTime, bool bAlready);

    // The most packets the holding list keeps: all that placing queued packets can use.
    size_t HoldingCap() const { return size_t(3) * Factor(); }
    size_t HeldPackets() const { return m_holding.size(); }
    const std::deque<CTimeRangeQueue*>& Ranges() const { return m_ranges; }
    bool IsSynchronised() const { return m_bSynchronised; }
    bool SharedTimestamps() const { return m_bSharedTimestamps; }
    uint32_t DiscardMark() const { return m_ulDiscardMark; }
    uint32_t NextId() const { return m_ulNextId; }
    uint32_t LastFedEnd() const { return m_ulLastFedEnd; }

private:
    struct Held {
        IQZPacket* packet;
        uint16_t flags;
    };
    QZRESULT Exit();
    void Hold(IQZPacket* pPacket, uint16_t unFlags);
    void ReleaseHolding();
    CTimeRangeQueue* NewRange(double dBlockDuration);
    CTimeRangeQueue* LastRange();
    void RemoveRange(CTimeRangeQueue* pRange);
    void Place(IQZPacket* pPacket, uint16_t unFlags);
    void PlaceQueuedPackets(IQZPacket* pPacket);
    bool EnqueueLostPackets(IQZPacket* pPacket);
    void EnqueueLostPacket(uint32_t ulTime);
    void EnqueuePacket(IQZPacket* pPacket, uint16_t unFlags);
    uint32_t BlockDistance(uint32_t ulFrom, uint32_t ulTo) const;
    double B() const { return m_pBufs->BlockDuration(); }
    uint32_t Factor() const { return m_pParam->usInterleaveFactor ? m_pParam->usInterleaveFactor : 1; }
    // Held in 16 bits: a crafted header's longer super block saturates.
    uint16_t SuperBlockDuration(double dBlockDuration) const
    {
        const double d = dBlockDuration * Factor();
        return !(d > 0) ? 0 : d >= 65535.0 ? 65535 : uint16_t(d);
    }

    CInterleaveBufs* m_pBufs;
    std::deque<Held> m_holding;
    std::deque<CTimeRangeQueue*> m_ranges;
    CStreamParam* m_pParam;
    bool m_bLoss = false;
    bool m_bSharedTimestamps = false;
    bool m_bSynchronised = false;
    bool m_bEndOfPackets = false;
    uint32_t m_ulDiscardMark = EW_NO_TIME;
    uint32_t m_ulNextId = 0;
    uint32_t m_ulLastFedEnd = EW_NO_TIME;
    uint16_t m_unSubStream;
};

