#include "framework/renderers/audio/auvela_time_range.h"

#include "framework/renderers/audio/interleave_bufs.h"

_packetinfo::~_packetinfo()
{
    if (buffer)
        buffer->Release();
}

CTimeRangeQueue::CTimeRangeQueue(uint16_t unSuperBlockDuration, double dBlockDuration, uint8_t unBlocksPerSuperBlock,
                                 bool bSharedTimestamps)
    : m_unSuperBlockDuration(unSuperBlockDuration),
      m_dBlockDuration(dBlockDuration),
      m_unBlocksPerSuperBlock(unBlocksPerSuperBlock),
      m_unBlocksRemaining(unBlocksPerSuperBlock)
{
    if (bSharedTimestamps)
        m_ulFlags |= kSharedTimestamps;
}

CTimeRangeQueue::~CTimeRangeQueue()
{
    for (_packetinfo* block : m_blocks)
        delete block;
}

void CTimeRangeQueue::Recompute()
{
    if (m_blocks.empty()) {
        m_ulStartTime = m_ulEndTime = EW_NO_TIME;
        return;
    }
    m_ulStartTime = m_blocks.front()->time;
    m_ulEndTime = m_blocks.back()->time + uint32_t(m_dBlockDuration);
}

void CTimeRangeQueue::Enqueue(_packetinfo* pBlock)
{
    const bool begins = pBlock->flags & EW_RULE_FLAG_SUPER_BLOCK_START;
    if (begins) {
        m_ulSuperBlockEnd = pBlock->time + m_unSuperBlockDuration;
        m_unBlocksRemaining = m_unBlocksPerSuperBlock;
    } else if (m_ulSuperBlockEnd != EW_NO_TIME && m_unSuperBlockDuration) {
        while (EWTimeDiff(pBlock->time, m_ulSuperBlockEnd) > 0)
            m_ulSuperBlockEnd += m_unSuperBlockDuration;
    }
    if (m_unBlocksRemaining == 0)
        m_unBlocksRemaining = m_unBlocksPerSuperBlock;
    if ((m_ulFlags & kSharedTimestamps) && !pBlock->lost && !begins)
        pBlock->time += EWRound((m_unBlocksPerSuperBlock - m_unBlocksRemaining) * m_dBlockDuration);
    if (m_unBlocksRemaining)
        --m_unBlocksRemaining;
    m_ulLastTime = pBlock->time;
    m_blocks.push_back(pBlock);
    Recompute();
}

_packetinfo* CTimeRangeQueue::Dequeue()
{
    if (m_blocks.empty())
        return nullptr;
    _packetinfo* block = m_blocks.front();
    m_blocks.pop_front();
    Recompute();
    return block;
}

void CTimeRangeQueue::PushFront(_packetinfo* pBlock)
{
    m_blocks.push_front(pBlock);
    Recompute();
}

void CTimeRangeQueue::SetRemoveAfterCrossFade(bool bRemove)
{
    m_ulFlags = bRemove ? (m_ulFlags | kRemoveAfterCrossFade) : (m_ulFlags & ~kRemoveAfterCrossFade);
}

void CTimeRangeQueue::SetTimeRangeEnded(bool bEnded)
{
    m_ulFlags = bEnded ? (m_ulFlags | kEnded) : (m_ulFlags & ~kEnded);
    if (bEnded)
        m_ulStartTime = m_ulEndTime = EW_NO_TIME;
}

bool CTimeRangeQueue::PacketForThisRange(uint32_t ulTime) const
{
    if (m_ulSuperBlockEnd == EW_NO_TIME)
        return true;
    return EWTimeDiff(ulTime, m_ulSuperBlockEnd + uint32_t(m_unSuperBlockDuration * 3 / 2)) <= 0;
}

bool CTimeRangeQueue::TimeInRange(uint32_t ulTime) const
{
    if (m_ulStartTime == EW_NO_TIME)
        return false;
    if (m_ulSuperBlockEnd < m_ulStartTime)
        return ulTime >= m_ulStartTime || ulTime <= m_ulSuperBlockEnd;
    return m_ulStartTime <= ulTime && ulTime <= m_ulSuperBlockEnd;
}

void CTimeRangeQueue::RemoveFrom(size_t index)
{
    while (m_blocks.size() > index) {
        delete m_blocks.back();
        m_blocks.pop_back();
    }
}

void CTimeRangeQueue::DiscardAfter(uint32_t ulTime)
{
    if (m_ulLastTime == EW_NO_TIME || EWTimeDiff(ulTime, m_ulLastTime) > 0)
        return;
    for (;;) {
        size_t i = m_blocks.size();
        while (i > 0 && !(m_blocks[i - 1]->flags & EW_RULE_FLAG_SUPER_BLOCK_START))
            --i;
        if (i == 0 || EWTimeDiff(m_blocks[i - 1]->time, ulTime) <= 0)
            break;
        RemoveFrom(i - 1);
    }
    Recompute();
}

void CTimeRangeQueue::DiscardBefore(uint32_t ulTime)
{
    if (m_ulLastTime == EW_NO_TIME || EWTimeDiff(ulTime, m_ulLastTime) > 0)
        RemoveFrom(0);
    while (!m_blocks.empty() && EWTimeDiff(m_blocks.front()->time, ulTime) <= 0) {
        _packetinfo* head = m_blocks.front();
        if ((head->flags & EW_RULE_FLAG_SUPER_BLOCK_START) && EWTimeDiff(ulTime, head->time) < m_unSuperBlockDuration)
            break;
        delete head;
        m_blocks.pop_front();
    }
    Recompute();
}

void CTimeRangeQueue::FinishSuperBlock(uint32_t& rNextId)
{
    if (m_unBlocksRemaining == 0 || m_blocks.empty())
        return;
    const uint32_t last = m_blocks.back()->time;
    uint32_t id = m_blocks.back()->id;
    for (uint32_t b = 1; m_unBlocksRemaining > 0; ++b) {
        auto* placeholder = new _packetinfo;
        placeholder->lost = true;
        placeholder->id = ++id;
        placeholder->time = last + EWRound(b * m_dBlockDuration);
        Enqueue(placeholder);
    }
    if (EWTimeDiff(id + 1, rNextId) > 0)
        rNextId = id + 1;
}
