/*
 * Keeps, for each indexed stream, a table of time slots that turns a seek time into a file offset.
 * Init must come first: it picks the slot interval, copies the stream numbers and builds empty
 * tables. Packets and parsed index objects then both go through SetIndexEntry, which stores an
 * entry and fills any gap below it. The two lookups read the same tables and fall back on the
 * largest stored time and offset for times beyond them. Storing rounds a time up to a slot while
 * looking up rounds it down, and these roundings must stay paired.
 */
#include "framework/formats/asf/asf_index.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/formats/asf/asf_guids.h"

namespace {

// InitializeTables marks slots empty by setting their bytes to 0xFF, which gives exactly this
// value; changing one means changing the other.
inline constexpr uint64_t kIndexEmptyOffset = ~uint64_t(0);
// All tables together: 12 bytes per slot (32-bit time, 64-bit offset).
inline constexpr uint64_t kIndexTableBudget = 65536;
inline constexpr uint64_t kIndexEntryBytes = 12;
// Import keeps offsets of this specifier type alone, since a table entry has to be a place where
// decoding can begin.
inline constexpr uint16_t kIndexCleanpointIndexType = 3;

bool IndexSlotEmpty(const CQZASFIndexEntry& entry)
{
    return entry.m_ullOffset == kIndexEmptyOffset;
}

// The time an index object's entry covers: the preroll for the first, else one ms before the
// entry's start, never before the preroll.
uint32_t IndexImportedEntryTime(uint64_t ullEntryNumber, uint64_t ullInterval, uint32_t ulPreroll)
{
    if (ullEntryNumber == 0)
        return ulPreroll;
    const uint64_t ullStart = ullEntryNumber * ullInterval;
    // With a preroll of 3000 and an interval of 1000, entry 2 gives max(3000, 1999) = 3000 and
    // entry 5 gives 4999. A zero interval makes ullStart 0, and testing for that keeps the
    // subtraction from wrapping to a huge time.
    const uint64_t ullTime = std::max<uint64_t>(ulPreroll, ullStart ? ullStart - 1 : 0);
    return uint32_t(std::min<uint64_t>(ullTime, UINT32_MAX));
}

}  // namespace

CQZASFIndex::~CQZASFIndex()
{
    if (m_pParameters)
        m_pParameters->Release();
}

QZRESULT CQZASFIndex::Init(uint32_t ulStreamCount, const uint16_t* pStreamNumbers, uint32_t ulDuration,
                           uint32_t ulPreroll, uint64_t ullDataStart, CQZASFIndexParametersObject* pParameters)
{
    if (ulStreamCount == 0 || !pStreamNumbers || ulDuration == 0 || ullDataStart == 0)
        return QZR_FAIL;
    // One slot per stream must fit the budget, or no interval could make the tables fit.
    if (ulStreamCount * kIndexEntryBytes > kIndexTableBudget)
        return QZR_FAIL;
    m_ulDuration = ulDuration;
    m_ulPreroll = ulPreroll;
    m_ullDataStart = ullDataStart;
    // The new reference is taken before the old one is dropped, so passing the object already held
    // cannot destroy it in between.
    if (pParameters)
        pParameters->AddRef();
    if (m_pParameters)
        m_pParameters->Release();
    m_pParameters = pParameters;

    m_pStreamNumbers.reset(new (std::nothrow) uint16_t[ulStreamCount]);
    if (!m_pStreamNumbers)
        return QZR_FAIL;
    std::memcpy(m_pStreamNumbers.get(), pStreamNumbers, ulStreamCount * sizeof(uint16_t));
    m_ulStreamCount = ulStreamCount;
    // Types, tables and latest entries are indexed directly by stream number, so streams 1 and 5
    // need arrays of 6 elements.
    m_unLargestStreamNumber = *std::max_element(pStreamNumbers, pStreamNumbers + ulStreamCount);
    // Every type starts at 0 here, so SetWMStreamType takes effect only when called after Init.
    m_pStreamTypes.reset(new (std::nothrow) uint32_t[size_t(m_unLargestStreamNumber) + 1]());
    if (!m_pStreamTypes)
        return QZR_OUTOFMEMORY;

    uint64_t ullInterval = pParameters && pParameters->m_ulIndexEntryTimeInterval
                               ? pParameters->m_ulIndexEntryTimeInterval
                               : 1000;
    // For 3,600,000 ms and two streams, 1000 ms needs 3601 x 24 = 86,424 bytes, which is over the
    // budget; 2000 ms needs 1801 x 24 = 43,224 and is accepted.
    while ((ulDuration / ullInterval + 1) * kIndexEntryBytes * ulStreamCount > kIndexTableBudget)
        ullInterval *= 2;
    // If only one slot per stream is affordable, doubling goes on until the interval exceeds the
    // duration, which for a very long duration may no longer fit 32 bits.
    if (ullInterval > UINT32_MAX)
        return QZR_FAIL;
    m_ulEntryInterval = uint32_t(ullInterval);
    return InitializeTables();
}

// Storing and looking up both test m_pTables for null, so they are refused from here until tables
// are built again.
void CQZASFIndex::FreeTables()
{
    m_pTables.reset();
    m_pLatest.reset();
    m_ulSlotCount = 0;
}

QZRESULT CQZASFIndex::InitializeTables()
{
    if (m_unLargestStreamNumber == 0 || m_ulEntryInterval == 0 || m_ulDuration == 0 || !m_pStreamNumbers)
        return QZR_FAIL;
    FreeTables();
    // Rounding up plus one leaves a slot for the duration itself: 3500 ms at 1000 ms gives 5
    // slots, and time 3500 lands in slot 4, the last.
    const uint32_t ulSlots = uint32_t((uint64_t(m_ulDuration) + m_ulEntryInterval - 1) / m_ulEntryInterval + 1);
    const size_t count = size_t(m_unLargestStreamNumber) + 1;
    m_pTables.reset(new (std::nothrow) std::unique_ptr<CQZASFIndexEntry[]>[count]);
    // Zeroed so that the maxima taken in SetIndexEntry start from the first stored values.
    m_pLatest.reset(new (std::nothrow) CQZASFIndexEntry[count]());
    if (!m_pTables || !m_pLatest) {
        FreeTables();
        return QZR_OUTOFMEMORY;
    }
    for (uint32_t i = 0; i < m_ulStreamCount; ++i) {
        std::unique_ptr<CQZASFIndexEntry[]>& table = m_pTables[m_pStreamNumbers[i]];
        // A stream number listed twice keeps the table it already has.
        if (table)
            continue;
        table.reset(new (std::nothrow) CQZASFIndexEntry[ulSlots]);
        if (!table) {
            FreeTables();
            return QZR_OUTOFMEMORY;
        }
        std::memset(static_cast<void*>(table.get()), 0xFF, ulSlots * sizeof(CQZASFIndexEntry));
    }
    m_ulSlotCount = ulSlots;
    return QZR_OK;
}

QZRESULT CQZASFIndex::SetWMStreamType(uint16_t unStreamNumber, uint32_t ulType)
{
    if (unStreamNumber == 0 || unStreamNumber > m_unLargestStreamNumber || !m_pStreamTypes)
        return QZR_FAIL;
    m_pStreamTypes[unStreamNumber] = ulType;
    return QZR_OK;
}

// Stores the entry, then restores the rule that no empty slot lies below a filled one. That rule
// lets a lookup read one slot directly instead of searching.
QZRESULT CQZASFIndex::SetIndexEntry(uint16_t unStreamNumber, uint32_t ulTime, uint64_t ullOffset)
{
    // A number within range still has no table if it was not passed to Init, and is refused like a
    // time past the duration.
    if (ulTime > m_ulDuration || unStreamNumber > m_unLargestStreamNumber || !m_pStreamTypes ||
        m_ulEntryInterval == 0 || !m_pTables || !m_pTables[unStreamNumber])
        return QZR_FAIL;
    // At 1000 ms, time 2500 goes to slot 3. A lookup reads slot 3 for times 3000 to 3999, so the
    // entry it finds there is not later than the time asked for.
    const uint32_t ulSlot = uint32_t((uint64_t(ulTime) + m_ulEntryInterval - 1) / m_ulEntryInterval);
    if (ulSlot >= m_ulSlotCount)
        return QZR_FAIL;
    CQZASFIndexEntry* pTable = m_pTables[unStreamNumber].get();
    // Several payloads of one packet share an offset; the first time stored for the slot stays.
    if (pTable[ulSlot].m_ullOffset == ullOffset)
        return QZR_OK;
    pTable[ulSlot] = CQZASFIndexEntry{ulTime, ullOffset};
    CQZASFIndexEntry& latest = m_pLatest[unStreamNumber];
    latest.m_ullOffset = std::max(latest.m_ullOffset, ullOffset);
    latest.m_ulTime = std::max(latest.m_ulTime, ulTime);

    if (ulSlot == 0 || !IndexSlotEmpty(pTable[ulSlot - 1]))
        return QZR_OK;
    // Walks back to the nearest filled slot, or stops at slot 0 when there is none.
    uint32_t ulFilled = ulSlot - 1;
    while (ulFilled > 0 && IndexSlotEmpty(pTable[ulFilled]))
        --ulFilled;
    if (IndexSlotEmpty(pTable[ulFilled])) {
        // This is the stream's first entry, so the earlier slots point at it too and a lookup
        // before its time still finds a place to start.
        std::fill(pTable, pTable + ulSlot, pTable[ulSlot]);
    } else {
        // With slot 2 filled and a new entry in slot 5, slots 3 and 4 repeat slot 2, because times
        // in the gap must not be sent ahead to the later packet.
        std::fill(pTable + ulFilled + 1, pTable + ulSlot, pTable[ulFilled]);
    }
    return QZR_OK;
}

// Stops at the first payload that cannot be stored and returns its error; entries made from
// earlier payloads stay.
QZRESULT CQZASFIndex::AddASFPacketToIndex(const CQZASFPacket* pPacket)
{
    if (!pPacket || !m_pTables || m_unLargestStreamNumber == 0 || m_ulDuration == 0 || m_ulEntryInterval == 0)
        return QZR_FAIL;
    for (uint32_t i = 0; i < pPacket->m_ulPayloadCount; ++i) {
        const CQZASFPayload& payload = pPacket->m_pPayloads[i];
        if (payload.m_ucStreamNumber > m_unLargestStreamNumber)
            return QZR_CORRUPT_FILE;
        const bool bVideo = m_pStreamTypes[payload.m_ucStreamNumber] == QZ_ASF_Stream_Video;
        // For video, only the payload that begins a key frame is usable. A later fragment has a
        // nonzero offset into the frame, and starting there would miss the frame's beginning.
        if (bVideo && (!payload.m_ulKeyFrame || payload.m_ulOffsetIntoMediaObject != 0))
            continue;
        const uint32_t ulTime = payload.m_ulPresentationTimeKnown ? payload.m_ulPresentationTime : payload.m_ulSendTime;
        QZRESULT res = SetIndexEntry(payload.m_ucStreamNumber, ulTime, payload.m_ullPacketOffset);
        if (res != QZR_OK)
            return res;
    }
    return QZR_OK;
}

QZRESULT CQZASFIndex::ImportSimpleIndexObject(const CQZASFTopLevelSimpleIndexObject* pObject,
                                              uint16_t unStreamNumber, uint32_t ulPacketSize)
{
    if (!pObject || pObject->m_ullIndexEntryTimeInterval == 0 || pObject->m_IndexEntries.empty() ||
        unStreamNumber == 0 || ulPacketSize == 0)
        return QZR_FAIL;
    // Converts to milliseconds: 10,000,000 becomes 1000.
    const uint64_t ullInterval = uint32_t(pObject->m_ullIndexEntryTimeInterval) / 10000;
    for (size_t i = 0; i < pObject->m_IndexEntries.size(); ++i) {
        // 64-bit arithmetic: packets past 4 GiB keep their offsets.
        const uint64_t ullOffset =
            m_ullDataStart + uint64_t(pObject->m_IndexEntries[i].m_ulPacketNumber) * ulPacketSize;
        QZRESULT res = SetIndexEntry(unStreamNumber, IndexImportedEntryTime(i, ullInterval, m_ulPreroll), ullOffset);
        if (res != QZR_OK)
            return res;
    }
    return QZR_OK;
}

QZRESULT CQZASFIndex::ImportIndexObject(const CQZASFTopLevelIndexObject* pObject)
{
    if (!pObject || pObject->m_unIndexSpecifiersCount == 0 || pObject->m_IndexSpecifiers.empty() ||
        pObject->m_ulIndexBlocksCount == 0 || pObject->m_IndexBlocks.empty() ||
        pObject->m_ulObjectType != QZ_ASF_Index_Object)
        return QZR_FAIL;
    const uint64_t ullInterval = pObject->m_ulIndexEntryTimeInterval;
    // The smaller of the declared count and the list's real size keeps l inside m_IndexSpecifiers.
    const uint16_t unSpecifiers = uint16_t(std::min(pObject->m_IndexSpecifiers.size(), size_t(pObject->m_unIndexSpecifiersCount)));
    uint64_t ullEntriesBefore = 0;
    QZRESULT res = QZR_OK;
    for (const CQZASFIndexBlock& block : pObject->m_IndexBlocks) {
        if (block.m_BlockPositions.size() < unSpecifiers || block.m_Offsets.empty() || block.m_ulIndexEntryCount == 0)
            return QZR_FAIL;
        const uint32_t ulEntries = uint32_t(block.m_Offsets.size() / block.m_unIndexSpecifiersCount);
        for (uint32_t k = 0; k < ulEntries; ++k) {
            for (uint16_t l = 0; l < unSpecifiers; ++l) {
                const uint32_t ulValue = block.m_Offsets[size_t(k) * block.m_unIndexSpecifiersCount + l];
                const CQZASFIndexSpecifier& specifier = pObject->m_IndexSpecifiers[l];
                // All bits set means there is no offset; it must be skipped before the sum below
                // turns it into an ordinary-looking position.
                if (ulValue == 0xFFFFFFFF || specifier.m_unIndexType != kIndexCleanpointIndexType)
                    continue;
                // Stored offsets are relative twice over: value 200 in a block at position 1000,
                // with data starting at 5000, gives file offset 6200.
                res = SetIndexEntry(specifier.m_unStreamNumber,
                                    IndexImportedEntryTime(ullEntriesBefore + k, ullInterval, m_ulPreroll),
                                    uint64_t(ulValue) + block.m_BlockPositions[l] + m_ullDataStart);
                if (res != QZR_OK)
                    return res;
            }
        }
        // Entry numbers run on across blocks: after a block of 5, the next one starts at number 5,
        // and its times follow from that.
        ullEntriesBefore += block.m_ulIndexEntryCount;
    }
    return res;
}

// The outputs are written only when the result is true.
bool CQZASFIndex::LookupIndexEntry(uint16_t unStreamNumber, uint32_t ulTime, bool bNearest, uint32_t* pulEntryTime,
                                   uint64_t* pullOffset) const
{
    if (unStreamNumber == 0 || unStreamNumber > m_unLargestStreamNumber || !m_pTables ||
        !m_pTables[unStreamNumber] || m_ulEntryInterval == 0 || !pulEntryTime || !pullOffset)
        return false;
    const CQZASFIndexEntry* pTable = m_pTables[unStreamNumber].get();
    const CQZASFIndexEntry& latest = m_pLatest[unStreamNumber];
    if (ulTime <= latest.m_ulTime) {
        const uint32_t ulSlot = ulTime / m_ulEntryInterval;
        if (ulSlot >= m_ulSlotCount || IndexSlotEmpty(pTable[ulSlot]))
            return false;
        *pulEntryTime = pTable[ulSlot].m_ulTime;
        *pullOffset = pTable[ulSlot].m_ullOffset;
        return true;
    }
    // Any stored entry fills slot 0.
    if (!bNearest || IndexSlotEmpty(pTable[0]))
        return false;
    *pulEntryTime = latest.m_ulTime;
    *pullOffset = latest.m_ullOffset;
    return true;
}

// ullOffset is both the limit to get below and the result; it is unchanged when false is returned.
bool CQZASFIndex::LookupPreviousFileOffset(uint16_t unStreamNumber, uint32_t ulTime, uint64_t& ullOffset) const
{
    if (unStreamNumber == 0 || unStreamNumber > m_unLargestStreamNumber || !m_pTables ||
        !m_pTables[unStreamNumber] || m_ulEntryInterval == 0)
        return false;
    const CQZASFIndexEntry* pTable = m_pTables[unStreamNumber].get();
    // A stream without entries has no offset to offer.
    if (IndexSlotEmpty(pTable[0]))
        return false;
    const CQZASFIndexEntry& latest = m_pLatest[unStreamNumber];
    if (ulTime > latest.m_ulTime) {
        ullOffset = latest.m_ullOffset;
        return true;
    }
    const uint32_t ulFirst = std::min(ulTime / m_ulEntryInterval, m_ulSlotCount);
    // The decrement in the condition makes the first slot examined ulFirst - 1, so a ulFirst equal
    // to the slot count stays in range. Repeated entries from gap filling fail the strict
    // comparison and are stepped over.
    for (uint32_t ulSlot = ulFirst; ulSlot-- > 1;) {
        if (!IndexSlotEmpty(pTable[ulSlot]) && pTable[ulSlot].m_ullOffset < ullOffset) {
            ullOffset = pTable[ulSlot].m_ullOffset;
            return true;
        }
    }
    return false;
}
