/*
 * Sorts packets into queues of blocks, one queue per time range, and feeds them to the interleave
 * buffers until a super block is filled. Place holds a packet back until its slot in the super
 * block is known, or queues it in the newest range, with lost blocks standing in for gaps.
 * FillISuperBlock drains the oldest range; once that one has ended, SetupForNextTimeRange must
 * remove it before the next is fed. The cross-fade calls cut the ranges at a given time and leave
 * a discard mark if no range is left.
 */
#include "framework/renderers/audio/auvela_packet_feeder.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "framework/runtime/rule_flags.h"

// Null means there was no data at all, as opposed to an object with an empty map. The caller owns
// the result.
std::unique_ptr<CAuvelaRuleFlags> EWReadRuleFlags(IQZBuffer* pBuffer)
{
    if (!pBuffer || pBuffer->GetSize() == 0)
        return nullptr;
    // A buffer too short for its count makes an empty map.
    auto flags = std::make_unique<CAuvelaRuleFlags>();
    QZReadRuleFlags(pBuffer->GetBuffer(), pBuffer->GetSize(), flags->flags);
    return flags;
}

// Gives null for a missing parameter or a failed allocation. The rule flags are not kept here
// because OnPacket receives them with each packet.
CAuvelaAdvancedPacketFeeder* CAuvelaRendererFactory::CreateAuvelaAdvancedPacketFeeder(CStreamParam* pParam,
                                                                                       CInterleaveBufs* pBufs,
                                                                                       const CAuvelaRuleFlags*,
                                                                                       uint16_t unSubStream)
{
    if (!pParam || !pBufs)
        return nullptr;
    return new (std::nothrow) CAuvelaAdvancedPacketFeeder(pParam, pBufs, unSubStream);
}

CAuvelaAdvancedPacketFeeder::CAuvelaAdvancedPacketFeeder(CStreamParam* pParam, CInterleaveBufs* pBufs,
                                                         uint16_t unSubStream)
    : m_pBufs(pBufs), m_pParam(pParam), m_unSubStream(unSubStream)
{
    // With a factor of 1 there is no slot within a super block to find, so no packet has to wait
    // for the pattern.
    m_bSynchronised = Factor() == 1;
}

CAuvelaAdvancedPacketFeeder::~CAuvelaAdvancedPacketFeeder()
{
    Reset();
}

// The list takes its own reference, given back when the packet is trimmed, placed or cleared.
void CAuvelaAdvancedPacketFeeder::Hold(IQZPacket* pPacket, uint16_t unFlags)
{
    pPacket->AddRef();
    m_holding.push_back({pPacket, unFlags});
    // Placing queued packets drops every packet more than 3 x F blocks early, so older ones
    // can never be used: the list stays within that while the pattern is not yet seen.
    while (m_holding.size() > HoldingCap()) {
        m_holding.front().packet->Release();
        m_holding.pop_front();
    }
}

void CAuvelaAdvancedPacketFeeder::ReleaseHolding()
{
    for (Held& held : m_holding)
        held.packet->Release();
    m_holding.clear();
}

// What was learnt of the timestamp pattern stays, so packets after a reset are not held to find it
// again.
void CAuvelaAdvancedPacketFeeder::Reset()
{
    for (CTimeRangeQueue* range : m_ranges)
        delete range;
    m_ranges.clear();
    ReleaseHolding();
    m_bEndOfPackets = false;
    m_ulDiscardMark = EW_NO_TIME;
}

CTimeRangeQueue* CAuvelaAdvancedPacketFeeder::NewRange(double dBlockDuration)
{
    auto* range = new CTimeRangeQueue(SuperBlockDuration(B()), dBlockDuration, uint8_t(Factor()), m_bSharedTimestamps);
    m_ranges.push_back(range);
    return range;
}

CTimeRangeQueue* CAuvelaAdvancedPacketFeeder::LastRange()
{
    if (m_ranges.empty())
        NewRange(B());
    return m_ranges.back();
}

// Deletes the range as well, so a caller must not touch its pointer afterwards.
void CAuvelaAdvancedPacketFeeder::RemoveRange(CTimeRangeQueue* pRange)
{
    m_ranges.erase(std::remove(m_ranges.begin(), m_ranges.end(), pRange), m_ranges.end());
    delete pRange;
}

// With B() at 20, 100 to 160 gives 60 / 20 = 3, while 160 back to 100 rounds 59 / 20.
uint32_t CAuvelaAdvancedPacketFeeder::BlockDistance(uint32_t ulFrom, uint32_t ulTo) const
{
    // ulTo earlier than ulFrom counts one less.
    const uint32_t diff = EWTimeDiff(ulTo, ulFrom) >= 0 ? ulTo - ulFrom : ulFrom - ulTo - 1;
    return B() > 0 ? EWRound(diff / B()) : 0;
}

QZRESULT CAuvelaAdvancedPacketFeeder::Exit()
{
    FillISuperBlock();
    return QZR_OK;
}

QZRESULT CAuvelaAdvancedPacketFeeder::OnPacket(IQZPacket* pPacket, int32_t, const CAuvelaRuleFlags* pRuleFlags)
{
    if (!pPacket)
        return QZR_OK;
    Place(pPacket, EWRuleFlagsOf(pRuleFlags, pPacket->GetASMRuleNumber()));
    return Exit();
}

void CAuvelaAdvancedPacketFeeder::Place(IQZPacket* pPacket, uint16_t unFlags)
{
    const bool lost = pPacket->IsLost();
    const bool begins = unFlags & EW_RULE_FLAG_SUPER_BLOCK_START;
    if (!m_bSynchronised) {
        // Two received packets in a row, the later one not starting a super block, belong
        // together, so comparing their times shows whether blocks share a timestamp: 100 and 100
        // do, 100 and 120 do not.
        if (!lost && !m_holding.empty() && !m_holding.back().packet->IsLost() && !begins) {
            m_bSharedTimestamps = m_holding.back().packet->GetTime() == pPacket->GetTime();
            m_bSynchronised = true;
            // Place may hold a packet again, so the list is swapped out before it is walked. The
            // flag set above keeps these nested calls out of this branch.
            std::deque<Held> held;
            held.swap(m_holding);
            for (Held& h : held) {
                Place(h.packet, h.flags);
                FillISuperBlock();
                h.packet->Release();
            }
        } else {
            Hold(pPacket, unFlags);
            return;
        }
    }
    // Held packets wait for the next super block start, since their slots are counted back from
    // it.
    if (!lost && !m_holding.empty()) {
        if (!begins) {
            Hold(pPacket, unFlags);
            return;
        }
        LastRange();
        PlaceQueuedPackets(pPacket);
    }
    // Counted before a range is made below: 0 means there was none to continue, and then a
    // received packet is queued at once only if it starts a super block.
    const size_t n = m_ranges.size();
    if (n == 0 || m_ranges.back()->GetTimeRangeEnded())
        NewRange(B());
    CTimeRangeQueue* q = m_ranges.back();
    if (lost) {
        EnqueuePacket(pPacket, unFlags);
        return;
    }
    // The newest range is completed and another opened. A packet that does not start a super block
    // has no known slot there, so it is held.
    if (!q->PacketForThisRange(pPacket->GetTime())) {
        q->FinishSuperBlock(m_ulNextId);
        NewRange(B());
        if (begins)
            EnqueuePacket(pPacket, unFlags);
        else
            Hold(pPacket, unFlags);
        m_bLoss = false;
        return;
    }
    if (m_bLoss) {
        if (EnqueueLostPackets(pPacket)) {
            m_bLoss = false;
            EnqueuePacket(pPacket, unFlags);
        } else {
            Hold(pPacket, unFlags);
        }
        return;
    }
    if (n != 0 || begins)
        EnqueuePacket(pPacket, unFlags);
    else
        Hold(pPacket, unFlags);
}

// Counts back from pPacket, which starts a super block. With a factor of 4 and the oldest held
// packet 6 blocks earlier, d is 2, so 2 lost blocks go before it and the 8 blocks make two whole
// super blocks.
void CAuvelaAdvancedPacketFeeder::PlaceQueuedPackets(IQZPacket* pPacket)
{
    const uint32_t f = Factor();
    uint32_t distance = 0;
    while (!m_holding.empty()) {
        distance = BlockDistance(m_holding.front().packet->GetTime(), pPacket->GetTime());
        if (distance <= 3 * f)
            break;
        m_holding.front().packet->Release();
        m_holding.pop_front();
    }
    if (m_holding.empty())
        return;
    const uint32_t d = distance % f;
    const uint32_t first = m_holding.front().packet->GetTime();
    m_ulNextId = 1;
    for (uint32_t j = f - d; j >= 1; --j)
        EnqueueLostPacket(first - EWRound(j * B()));
    std::deque<Held> held;
    held.swap(m_holding);
    for (Held& h : held) {
        EnqueueLostPackets(h.packet);
        EnqueuePacket(h.packet, h.flags);
        h.packet->Release();
    }
}

// Fills the gap before pPacket, or returns false if there is no end time to count from. With B()
// at 20, an end of 100 and a packet at 160, n is 4 and lost blocks go in at 100, 120 and 140.
bool CAuvelaAdvancedPacketFeeder::EnqueueLostPackets(IQZPacket* pPacket)
{
    if (m_ranges.empty())
        return false;
    CTimeRangeQueue* q = m_ranges.back();
    const uint32_t e = q->GetEndTime() != EW_NO_TIME ? q->GetEndTime() : m_ulLastFedEnd;
    if (e == EW_NO_TIME)
        return false;
    const uint32_t t = pPacket->GetTime();
    int64_t n = int64_t(BlockDistance(e, t)) + 1;
    if (!q->PacketForThisRange(t)) {
        // Read before FinishSuperBlock uses these slots up. Whole missing super blocks are skipped
        // and just the slot is kept: with f = 4, n = 9 and r = 2, n becomes 3, so 2 lost blocks
        // precede the packet. Adding f keeps a negative remainder in range.
        const int64_t r = q->GetBlocksRemaining();
        q->FinishSuperBlock(m_ulNextId);
        NewRange(std::trunc(B()));
        const int64_t f = Factor();
        n = ((n - r) % f + f) % f;
    }
    if (n >= 2)
        for (int64_t j = n - 1; j >= 1; --j)
            EnqueueLostPacket(t - EWRound(double(j) * B()));
    return true;
}

void CAuvelaAdvancedPacketFeeder::EnqueueLostPacket(uint32_t ulTime)
{
    CTimeRangeQueue* q = LastRange();
    const uint8_t r = q->GetBlocksRemaining();
    // While the mark is set, a range that still has blocks is dropped, and an empty one opens only
    // at a super block start that ends after the mark. With a mark of 1000 and super blocks of 80,
    // a start at 920 is refused and one at 921 clears the mark.
    if (m_ulDiscardMark != EW_NO_TIME) {
        if (!q->IsEmpty()) {
            RemoveRange(q);
            return;
        }
        if (r != 0)
            return;
        if (EWTimeDiff(ulTime + SuperBlockDuration(B()), m_ulDiscardMark) < 1)
            return;
        m_ulDiscardMark = EW_NO_TIME;
    }
    auto* block = new _packetinfo;
    block->lost = true;
    // No blocks remaining means the previous super block is complete, so this block starts the
    // next.
    block->flags = r == 0 ? EW_RULE_FLAG_SUPER_BLOCK_START : 0;
    block->id = m_ulNextId++;
    block->time = ulTime;
    q->Enqueue(block);
}

void CAuvelaAdvancedPacketFeeder::EnqueuePacket(IQZPacket* pPacket, uint16_t unFlags)
{
    CTimeRangeQueue* q = LastRange();
    if (pPacket->IsLost()) {
        // A range already fed out continues from the last block fed: the lost block keeps
        // its slot in the super block.
        const uint32_t at = q->IsEmpty() ? m_ulLastFedEnd : q->GetEndTime();
        if (at != EW_NO_TIME)
            EnqueueLostPacket(at);
        return;
    }
    // The same test as for lost blocks, but here the start is known from the packet's own flag.
    // Once the mark is cleared, the rest of that super block follows unchecked.
    if (m_ulDiscardMark != EW_NO_TIME) {
        if (!q->IsEmpty()) {
            RemoveRange(q);
            return;
        }
        if (!(unFlags & EW_RULE_FLAG_SUPER_BLOCK_START) ||
            EWTimeDiff(pPacket->GetTime() + SuperBlockDuration(B()), m_ulDiscardMark) < 1)
            return;
        m_ulDiscardMark = EW_NO_TIME;
    }
    auto* block = new _packetinfo;
    block->buffer = pPacket->GetBuffer();
    if (block->buffer) {
        block->flags = unFlags;
        block->time = pPacket->GetTime();
    } else {
        // Without a buffer the packet's own time is not used: the block follows the last one in
        // the range, or gets 0 if there is no last time.
        block->time = q->GetLastTime() == EW_NO_TIME ? 0 : q->GetLastTime() + uint32_t(B());
    }
    block->id = m_ulNextId++;
    block->lost = pPacket->IsLost();
    q->Enqueue(block);
}

// Returns whether the buffers hold a full super block. Only the front range is read, so ranges are
// not mixed.
bool CAuvelaAdvancedPacketFeeder::FillISuperBlock()
{
    if (!m_ranges.empty()) {
        CTimeRangeQueue* h = m_ranges.front();
        while (!m_pBufs->IsISuperBlockFilled() && !h->IsEmpty()) {
            _packetinfo* block = h->Dequeue();
            const QZRESULT res = m_pBufs->OnPacket(block->buffer ? block->buffer->GetBuffer() : nullptr,
                                                   block->buffer ? block->buffer->GetSize() : 0, uint16_t(block->id),
                                                   block->time, block->lost, block->flags);
            if (res == QZR_BUFFER_NOT_AVAILABLE) {
                // The block closed the super block before it: it goes in the next one.
                h->PushFront(block);
                continue;
            }
            // Kept for losses that arrive after the range has been drained and has no end time of
            // its own.
            m_ulLastFedEnd = block->time + uint32_t(B());
            delete block;
        }
        // An empty range may still get packets, so it ends only when a newer range exists or the
        // packets are over. The ended flag keeps OnEndofPackets from being sent twice for it.
        if (!h->GetTimeRangeEnded() && h->IsEmpty() && (m_ranges.size() > 1 || m_bEndOfPackets)) {
            h->SetTimeRangeEnded(true);
            m_pBufs->OnEndofPackets();
        }
    }
    return m_pBufs->IsISuperBlockFilled();
}

// Looks at the newest range, where packets are queued, not at the one being fed.
bool CAuvelaAdvancedPacketFeeder::IsActive() const
{
    return !m_ranges.empty() && !m_ranges.back()->IsEmpty();
}

// A front range that has neither ended nor been marked by SetCrossFadeEndTime stays in place.
QZRESULT CAuvelaAdvancedPacketFeeder::SetupForNextTimeRange()
{
    if (!m_ranges.empty()) {
        CTimeRangeQueue* h = m_ranges.front();
        if (h->GetTimeRangeEnded() || h->GetRemoveAfterCrossFade())
            RemoveRange(h);
    }
    m_ulDiscardMark = EW_NO_TIME;
    return QZR_OK;
}

uint32_t CAuvelaAdvancedPacketFeeder::GetCurrentTimeRangeEnd() const
{
    return m_ranges.empty() ? EW_NO_TIME : m_ranges.front()->GetEndTime();
}

// With no range at all the current one counts as empty, yet IsCurrentTimeRangeEnded says it has
// not ended.
bool CAuvelaAdvancedPacketFeeder::IsCurrentTimeRangeEmpty() const
{
    return m_ranges.empty() || m_ranges.front()->IsEmpty();
}

bool CAuvelaAdvancedPacketFeeder::IsCurrentTimeRangeEnded() const
{
    return !m_ranges.empty() && m_ranges.front()->GetTimeRangeEnded();
}

// Returns false when the range has nothing left to give up to ulTime, in which case it is marked
// ended. The buffers are filled first, so the cut applies to what is still queued.
bool CAuvelaAdvancedPacketFeeder::SetCrossFadeEndTime(uint32_t ulTime)
{
    FillISuperBlock();
    if (m_ranges.empty() || m_ranges.front()->GetTimeRangeEnded())
        return false;
    CTimeRangeQueue* h = m_ranges.front();
    // True if the range already reaches ulTime: with a last time of 500, 480 and 500 count but 520
    // does not, and the range is then left as it is.
    const bool past = h->GetLastTime() != EW_NO_TIME && EWTimeDiff(ulTime, h->GetLastTime()) <= 0;
    if (h->IsEmpty()) {
        if (past)
            h->SetTimeRangeEnded(true);
        return !past;
    }
    if (!past)
        return true;
    if (h->TimeInRange(ulTime)) {
        h->DiscardAfter(ulTime);
        h->SetRemoveAfterCrossFade(true);
        return true;
    }
    // ulTime lies before the queued blocks, so all of them go; the + 1 takes the last one too.
    h->DiscardBefore(h->GetLastTime() + 1);
    h->SetTimeRangeEnded(true);
    return false;
}

// Drops what lies before ulTime and returns true once the queue starts there, or at once if
// bAlready is set. False means the ranges ran out, and the mark then makes the enqueue methods go
// on discarding.
bool CAuvelaAdvancedPacketFeeder::DiscardTillEndOfCrossFade(uint32_t ulTime, bool bAlready)
{
    m_ulDiscardMark = EW_NO_TIME;
    while (!bAlready) {
        if (m_ranges.empty()) {
            m_ulDiscardMark = ulTime;
            break;
        }
        CTimeRangeQueue* h = m_ranges.front();
        if (!h->IsEmpty() && EWTimeDiff(ulTime, h->GetStartTime()) <= 0) {
            bAlready = true;
            break;
        }
        if (h->IsEmpty() || !h->TimeInRange(ulTime)) {
            RemoveRange(h);
            // The next range may have ended too and is then removed as well, before the loop looks
            // at the front again.
            SetupForNextTimeRange();
            continue;
        }
        h->DiscardBefore(ulTime);
        bAlready = true;
    }
    return bAlready;
}
