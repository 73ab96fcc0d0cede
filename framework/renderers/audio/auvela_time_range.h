// One time range of an audio-family sub-stream: a run of contiguous super blocks of queued
// blocks in time order, with the end of the super block being filled and the blocks still due
// in it. The packet feeder fills ranges and feeds the head range's blocks out. Times are 32-bit
// milliseconds compared by their signed difference; none is 0xFFFFFFFF.
#pragma once

#include <cstdint>
#include <deque>

#include "framework/runtime/qz_buffer_interfaces.h"

inline constexpr uint32_t EW_NO_TIME = 0xFFFFFFFF;

// x + 0.5 truncated.
inline uint32_t EWRound(double x)
{
    return uint32_t(int64_t(x + 0.5));
}

// The signed difference a − b: before and after survive the wrap at 2^32.
inline int32_t EWTimeDiff(uint32_t a, uint32_t b)
{
    return int32_t(a - b);
}

// One queued block; a placeholder for a missing block has no buffer.
struct _packetinfo {
    IQZBuffer* buffer = nullptr;
    uint32_t id = 0;
    uint32_t time = 0;
    bool lost = false;
    uint16_t flags = 0;
    ~_packetinfo();
};

class CTimeRangeQueue {
public:
    CTimeRangeQueue(uint16_t unSuperBlockDuration, double dBlockDuration, uint8_t unBlocksPerSuperBlock,
                    bool bSharedTimestamps);
    virtual ~CTimeRangeQueue();
    CTimeRangeQueue(const CTimeRangeQueue&) = delete;
    CTimeRangeQueue& operator=(const CTimeRangeQueue&) = delete;

    void Enqueue(_packetinfo* pBlock);
    // The head block (the caller owns it), or null.
    _packetinfo* Dequeue();
    // Puts a block back at the head (one the interleave buffers could not take yet).
    void PushFront(_packetinfo* pBlock);
    bool IsEmpty() const { return m_blocks.empty(); }
    uint32_t GetStartTime() const { return m_ulStartTime; }
    uint32_t GetEndTime() const { return m_ulEndTime; }
    uint8_t GetBlocksRemaining() const { return m_unBlocksRemaining; }
    uint32_t GetLastTime() const { return m_ulLastTime; }
    uint32_t GetSuperBlockEnd() const { return m_ulSuperBlockEnd; }
    uint32_t GetLastId() const { return m_blocks.empty() ? 0 : m_blocks.back()->id; }
    size_t Size() const { return m_blocks.size(); }
    const std::deque<_packetinfo*>& Blocks() const { return m_blocks; }
    bool GetRemoveAfterCrossFade() const { return m_ulFlags & kRemoveAfterCrossFade; }
    void SetRemoveAfterCrossFade(bool bRemove);
    bool GetTimeRangeEnded() const { return m_ulFlags & kEnded; }
    void SetTimeRangeEnded(bool bEnded);
    bool PacketForThisRange(uint32_t ulTime) const;
    bool TimeInRange(uint32_t ulTime) const;
    void DiscardAfter(uint32_t ulTime);
    void DiscardBefore(uint32_t ulTime);
    // Placeholders up to the end of the current super block; they take the ids after the last
    // block's, and rNextId moves past them.
    void FinishSuperBlock(uint32_t& rNextId);

private:
    static constexpr uint8_t kSharedTimestamps = 0x1;
    static constexpr uint8_t kRemoveAfterCrossFade = 0x2;
    static constexpr uint8_t kEnded = 0x4;
    void Recompute();
    void RemoveFrom(size_t index);

    uint32_t m_ulStartTime = EW_NO_TIME;
    uint32_t m_ulEndTime = EW_NO_TIME;
    std::deque<_packetinfo*> m_blocks;
    uint32_t m_ulSuperBlockEnd = EW_NO_TIME;
    uint32_t m_ulLastTime = EW_NO_TIME;
    uint16_t m_unSuperBlockDuration;
    double m_dBlockDuration;
    uint8_t m_unBlocksPerSuperBlock;
    uint8_t m_unBlocksRemaining;
    uint8_t m_ulFlags = 0;
};
