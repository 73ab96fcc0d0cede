#include "framework/formats/asf/asf_stream_info.h"

#include <algorithm>
#include <new>

CASFRuleState::CASFRuleState(uint16_t unGroupIndex, uint16_t unSubStreamCount)
    : m_unGroupIndex(unGroupIndex), m_unRuleCount(uint16_t(2 * unSubStreamCount))
{
    if (m_unRuleCount)
        m_pSubscribed.reset(new (std::nothrow) uint32_t[m_unRuleCount]());
    if (!m_pSubscribed)
        m_unRuleCount = 0;
}

QZRESULT CASFRuleState::SetSubscribedState(uint16_t unRule, uint32_t bValue)
{
    if (!m_pSubscribed || unRule >= m_unRuleCount)
        return QZR_FAIL;
    m_pSubscribed[unRule] = bValue;
    return QZR_OK;
}

bool CASFRuleState::IsSubStreamSubscribed(uint16_t unSubStream) const
{
    if (!m_pSubscribed || m_unRuleCount == 0 || unSubStream >= m_unRuleCount / 2)
        return false;
    if (m_unRuleCount == 2)
        return true;
    return m_pSubscribed[2 * unSubStream] && m_pSubscribed[2 * unSubStream + 1];
}

CQZStreamInfo::~CQZStreamInfo()
{
    ClearPacketQueue();
}

QZRESULT CQZStreamInfo::Init(uint16_t unGroupIndex, uint16_t unSubStreamCount)
{
    if (unSubStreamCount == 0 || unSubStreamCount > 0x7FFF)
        return QZR_INVALID_PARAMETER;
    m_pSubStreams.reset(new (std::nothrow) CQZSubStreamInfo[unSubStreamCount]());
    m_pRuleState.reset(new (std::nothrow) CASFRuleState(unGroupIndex, unSubStreamCount));
    if (!m_pSubStreams || !m_pRuleState || !m_pRuleState->m_pSubscribed) {
        m_pSubStreams.reset();
        m_pRuleState.reset();
        m_unSubStreamCount = 0;
        return QZR_OUTOFMEMORY;
    }
    m_unSubStreamCount = unSubStreamCount;
    return QZR_OK;
}

uint32_t CQZStreamInfo::GetAvgBitrate() const
{
    uint32_t ulLargest = 0;
    for (uint16_t i = 0; i < m_unSubStreamCount; ++i)
        ulLargest = std::max(ulLargest, m_pSubStreams[i].m_ulAvgBitrate);
    return ulLargest;
}

uint32_t CQZStreamInfo::GetPreroll() const
{
    uint32_t ulLargest = 0;
    for (uint16_t i = 0; i < m_unSubStreamCount; ++i)
        ulLargest = std::max(ulLargest, m_pSubStreams[i].m_ulPreroll);
    return ulLargest;
}

uint32_t CQZStreamInfo::GetDelay() const
{
    if (m_unSubStreamCount == 0)
        return 0;
    uint32_t ulSmallest = m_pSubStreams[0].m_ulDelay;
    for (uint16_t i = 1; i < m_unSubStreamCount; ++i)
        ulSmallest = std::min(ulSmallest, m_pSubStreams[i].m_ulDelay);
    return ulSmallest;
}

uint32_t CQZStreamInfo::GetDuration() const
{
    uint32_t ulLargest = 0;
    for (uint16_t i = 0; i < m_unSubStreamCount; ++i)
        ulLargest = std::max(ulLargest, m_pSubStreams[i].m_ulDuration);
    return ulLargest;
}

uint8_t CQZStreamInfo::GetStreamType() const
{
    return m_unSubStreamCount ? m_pSubStreams[0].m_ucStreamType : 0;
}

void CQZStreamInfo::ClearPacketQueue()
{
    for (IQZPacket* pPacket : m_PacketQueue)
        pPacket->Release();
    m_PacketQueue.clear();
}
