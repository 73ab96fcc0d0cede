// The engine streams (groups) of an ASF file as the reader keeps them: the sub-stream records of
// a group (its ASF streams), the subscription state of the group's rules and the group's queue
// of packets. Sub-stream k owns rules 2k (key frames) and 2k+1 (other frames).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_result.h"

struct CQZSubStreamInfo {
    uint16_t m_unASFStreamNumber = 0;
    // Bits per second.
    uint32_t m_ulAvgBitrate = 0;
    // Milliseconds.
    uint32_t m_ulPreroll = 0;
    uint32_t m_ulDelay = 0;
    uint32_t m_ulDuration = 0;
    // The index entry a seek used: packets before its offset are not delivered.
    uint32_t m_bIndexHit = 0;
    uint32_t m_ulIndexEntryTime = 0;
    uint64_t m_ullIndexEntryFileOffset = 0;
    // Set by a seek for video: payloads wait for a key frame that begins its object.
    uint32_t m_bWaitingForKeyFrame = 0;
    // QZ_ASF_Stream_Type.
    uint8_t m_ucStreamType = 0;
};

class CASFRuleState {
public:
    // Two rules per sub-stream, none subscribed.
    CASFRuleState(uint16_t unGroupIndex, uint16_t unSubStreamCount);

    // QZR_FAIL without flags or for a rule not below the rule count.
    QZRESULT SetSubscribedState(uint16_t unRule, uint32_t bValue);
    // A group of one sub-stream is always subscribed; else both rules of the sub-stream must be.
    bool IsSubStreamSubscribed(uint16_t unSubStream) const;

    uint16_t m_unGroupIndex;
    uint16_t m_unRuleCount;
    std::unique_ptr<uint32_t[]> m_pSubscribed;
};

class CQZStreamInfo {
public:
    CQZStreamInfo() = default;
    ~CQZStreamInfo();
    CQZStreamInfo(const CQZStreamInfo&) = delete;
    CQZStreamInfo& operator=(const CQZStreamInfo&) = delete;

    // Makes the sub-stream records (all zero) and the rule state of the group.
    QZRESULT Init(uint16_t unGroupIndex, uint16_t unSubStreamCount);

    uint32_t GetAvgBitrate() const;
    uint32_t GetPreroll() const;
    uint32_t GetDelay() const;
    uint32_t GetDuration() const;
    // The type of sub-stream 0; 0 without sub-streams.
    uint8_t GetStreamType() const;
    // Releases and removes every queued packet.
    void ClearPacketQueue();

    uint16_t m_unSubStreamCount = 0;
    std::unique_ptr<CQZSubStreamInfo[]> m_pSubStreams;
    std::unique_ptr<CASFRuleState> m_pRuleState;
    // One reference each.
    std::deque<IQZPacket*> m_PacketQueue;
    uint32_t m_bPacketRequested = 0;
    uint32_t m_bStreamDoneSent = 0;
    uint32_t m_bCatchingUp = 0;
};
