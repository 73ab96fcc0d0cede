/*
 * Merges the packets of several streams into one time order. SetPacket files each packet in its
 * stream's queue, which holds a reference and keeps head time, tail time and byte total up to
 * date; GetPacket compares those figures and picks the queue with the earliest head. An empty
 * queue holds everything back until its stream is terminated or a limit is exceeded. Init must
 * succeed before the other calls do anything useful, and nothing here takes a lock.
 */
#include "framework/pipeline/stream_merge_sorter.h"

#include <new>

namespace {

uint32_t SizeOf(IQZPacket* pPacket)
{
    // GetBuffer hands out a reference, which is given back once the size is read.
    IQZBuffer* pBuffer = pPacket->GetBuffer();
    if (!pBuffer)
        return 0;
    const uint32_t ulSize = pBuffer->GetSize();
    pBuffer->Release();
    return ulSize;
}

// Times are compared by the sign of their difference, so that a wrap of the 32-bit clock is
// taken for what it is.
bool IsEarlier(uint32_t ulA, uint32_t ulB)
{
    // For example, 0xFFFFFFF0 against 0x10 gives a difference of -32, so the time just before the
    // wrap counts as earlier. This holds while the two times are less than half the clock range
    // apart.
    return static_cast<int32_t>(ulA - ulB) < 0;
}

}  // namespace

CStreamMergeSorter::StreamBuffer::~StreamBuffer()
{
    while (!IsEmpty())
        static_cast<IQZPacket*>(RemoveHead())->Release();
}

void CStreamMergeSorter::StreamBuffer::Enqueue(IQZPacket* pPacket)
{
    if (!pPacket->IsLost()) {
        const uint32_t ulTime = pPacket->GetTime();
        // The head time comes from the first packet that is not lost, even if lost ones are queued
        // in front of it.
        if (IsEmpty() || !m_bHeadTimeSet) {
            m_ulHeadTime = ulTime;
            m_bHeadTimeSet = true;
        }
        m_ulTailTime = ulTime;
        m_ulBytes += SizeOf(pPacket);
    }
    if (AddTail(pPacket))
        pPacket->AddRef();
}

IQZPacket* CStreamMergeSorter::StreamBuffer::Dequeue()
{
    if (IsEmpty())
        return nullptr;
    auto* pPacket = static_cast<IQZPacket*>(RemoveHead());
    if (!IsEmpty()) {
        auto* pHead = static_cast<IQZPacket*>(GetHead());
        // A lost packet at the head has no time of its own to use, so the previous head time stays
        // in force.
        if (!pHead->IsLost())
            m_ulHeadTime = pHead->GetTime();
    } else {
        m_ulHeadTime = m_ulTailTime;
    }
    if (!pPacket->IsLost()) {
        const uint32_t ulSize = SizeOf(pPacket);
        // Stops at zero rather than wrapping, since a wrapped total would look like a huge queue
        // and trip the byte limit.
        m_ulBytes = ulSize > m_ulBytes ? 0 : m_ulBytes - ulSize;
    }
    return pPacket;
}

QZRESULT CStreamMergeSorter::Init(uint32_t ulStreamCount, uint32_t ulMaxDepth, int32_t lMaxTimespan,
                                  uint32_t ulMaxBytes)
{
    if (ulStreamCount == 0 || ulStreamCount > kMaxStreams)
        return QZR_INVALID_PARAMETER;
    m_pBuffers.reset();
    // Cleared before the allocation, so a failure leaves no queues and a count of zero.
    m_ulStreamCount = 0;
    m_pBuffers.reset(new (std::nothrow) StreamBuffer[ulStreamCount]);
    if (!m_pBuffers)
        return QZR_OUTOFMEMORY;
    m_ulStreamCount = ulStreamCount;
    m_ulMaxDepth = ulMaxDepth;
    m_lMaxTimespan = lMaxTimespan;
    m_ulMaxBytes = ulMaxBytes;
    return QZR_OK;
}

QZRESULT CStreamMergeSorter::SetPacket(IQZPacket* pPacket)
{
    if (!m_pBuffers)
        return QZR_UNEXPECTED;
    if (!pPacket || pPacket->GetStreamNumber() >= m_ulStreamCount)
        return QZR_INVALID_PARAMETER;
    m_pBuffers[pPacket->GetStreamNumber()].Enqueue(pPacket);
    return QZR_OK;
}

QZRESULT CStreamMergeSorter::Terminate(uint16_t unStream)
{
    if (!m_pBuffers)
        return QZR_UNEXPECTED;
    if (unStream >= m_ulStreamCount)
        return QZR_INVALID_PARAMETER;
    // Packets already queued stay and are still delivered; the mark only matters once the queue is
    // empty.
    m_pBuffers[unStream].m_bTerminated = true;
    return QZR_OK;
}

bool CStreamMergeSorter::IsTerminated(uint16_t unStream) const
{
    return m_pBuffers && unStream < m_ulStreamCount && m_pBuffers[unStream].m_bTerminated;
}

QZRESULT CStreamMergeSorter::GetPacket(IQZPacket*& pPacket, bool bRemove, bool* pbDepthLimitReached,
                                       bool* pbTimespanLimitReached, bool* pbByteLimitReached)
{
    pPacket = nullptr;
    if (!m_pBuffers)
        return QZR_UNEXPECTED;
    // 64-bit sums, as the 32-bit totals of up to 65536 streams could overflow a 32-bit one.
    uint64_t ullPackets = 0;
    uint64_t ullBytes = 0;
    uint32_t ulEarliestHead = 0;
    uint32_t ulLatestTail = 0;
    StreamBuffer* pCandidate = nullptr;
    bool bWaiting = false;
    for (uint32_t i = 0; i < m_ulStreamCount; ++i) {
        StreamBuffer& buffer = m_pBuffers[i];
        if (buffer.IsEmpty()) {
            bWaiting |= !buffer.m_bTerminated;
            continue;
        }
        ullPackets += static_cast<uint32_t>(buffer.GetCount());
        ullBytes += buffer.m_ulBytes;
        // Must come before the next test: both read a null pCandidate as "first filled queue", and
        // the next one sets it.
        if (!pCandidate || IsEarlier(ulLatestTail, buffer.m_ulTailTime))
            ulLatestTail = buffer.m_ulTailTime;
        // The comparison is strict, so with equal head times the lower stream number goes first.
        if (!pCandidate || IsEarlier(buffer.m_ulHeadTime, ulEarliestHead)) {
            ulEarliestHead = buffer.m_ulHeadTime;
            pCandidate = &buffer;
        }
    }
    if (!pCandidate)
        return bWaiting ? QZR_NO_DATA : QZR_STREAM_DONE;

    // A limit has to be exceeded, not just met: with a depth of 5, the sixth packet forces one
    // out. Lost packets count here.
    const bool bDepth = m_ulMaxDepth < ullPackets;
    const bool bBytes = m_ulMaxBytes < ullBytes;
    const bool bTimespan = m_lMaxTimespan < static_cast<int32_t>(ulLatestTail - ulEarliestHead);
    if (bWaiting && !bDepth && !bBytes && !bTimespan)
        return QZR_NO_DATA;

    if (bRemove) {
        pPacket = pCandidate->Dequeue();
    } else {
        // Peeking adds a reference, so the caller releases the packet in either mode.
        pPacket = static_cast<IQZPacket*>(pCandidate->GetHead());
        pPacket->AddRef();
    }
    // The flags are written only when a packet is returned, and are also set for an exceeded limit
    // when no stream was being waited for.
    if (pbDepthLimitReached)
        *pbDepthLimitReached = bDepth;
    if (pbTimespanLimitReached)
        *pbTimespanLimitReached = bTimespan;
    if (pbByteLimitReached)
        *pbByteLimitReached = bBytes;
    return QZR_OK;
}
