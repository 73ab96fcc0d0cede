/*
 * Stores a sparse stream of bytes in fixed-size chunks, made when data first reaches them. Each
 * chunk keeps a list of the ranges that hold real data, and reads trust those ranges, since a new
 * block is not cleared. Chunks with a block also sit in a list ordered by recent use, from which
 * blocks are freed when memory passes the threshold. A second mechanism deletes whole chunks
 * behind a reader in discard mode. The data calls work under one mutex.
 */
#include "framework/runtime/chunky_res.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/runtime/mutex_lock.h"

namespace {

// Shift and mask split an offset into a chunk index and a place in the chunk, so kChunkSize must
// be 1 << kChunkShift. Offset 0x12345 is place 0x2345 in chunk 1.
constexpr uint32_t kChunkShift = 16;
constexpr uint32_t kInChunkMask = CChunkyRes::kChunkSize - 1;

ChunkyResRange* RangeAt(CQZSimpleList::Position pos)
{
    return static_cast<ChunkyResRange*>(pos->item);
}

}  // namespace

CChunkyResChunk::CChunkyResChunk(CChunkyRes* pOwner) : m_pOwner(pOwner), m_bNoTrim(pOwner->m_bDropMode) {}

CChunkyResChunk::~CChunkyResChunk()
{
    // The owner's list points at this chunk, so it must leave the list before it goes. The owner
    // must therefore outlive its chunks.
    m_pOwner->LeaveInMemoryList(this);
    delete[] m_pBlock;
    FreeRanges();
}

void CChunkyResChunk::FreeRanges()
{
    while (!m_ValidRanges.IsEmpty())
        delete static_cast<ChunkyResRange*>(m_ValidRanges.RemoveHead());
}

// Absorbs the ranges that overlap or touch the new one, then stores the union: 0 to 10 and 10 to
// 20 become 0 to 20. The stored ranges thus never touch each other, which is why one pass is
// enough. ulLength must not be 0.
void CChunkyResChunk::AddValidRange(uint32_t ulStart, uint32_t ulLength)
{
    uint32_t ulMergedStart = ulStart;
    uint32_t ulMergedEnd = ulStart + ulLength;
    CQZSimpleList::Position pos = m_ValidRanges.GetHeadPosition();
    while (pos) {
        CQZSimpleList::Position node = pos;
        // The position moves on before the node may be removed, since a removed node cannot be
        // followed.
        pos = pos->next;
        ChunkyResRange* pRange = RangeAt(node);
        if (pRange->ulStart <= ulMergedEnd && ulMergedStart <= pRange->End()) {
            ulMergedStart = std::min(ulMergedStart, pRange->ulStart);
            ulMergedEnd = std::max(ulMergedEnd, pRange->End());
            delete pRange;
            m_ValidRanges.RemoveNode(node);
        }
    }
    m_ValidRanges.AddTail(new ChunkyResRange{ulMergedStart, ulMergedEnd - ulMergedStart});
}

// Cuts the bytes from ulStart up to, but not including, ulEnd out of the ranges. A range inside
// the cut is deleted, one that reaches in is shortened, and one that spans it is split: 0 to 100
// without 20 to 50 leaves 0 to 20 and 50 to 100.
void CChunkyResChunk::RemoveValidRange(uint32_t ulStart, uint32_t ulEnd)
{
    CQZSimpleList::Position pos = m_ValidRanges.GetHeadPosition();
    while (pos) {
        CQZSimpleList::Position node = pos;
        pos = pos->next;
        ChunkyResRange* pRange = RangeAt(node);
        const uint32_t ulRangeStart = pRange->ulStart;
        const uint32_t ulRangeEnd = pRange->End();
        if (ulRangeStart >= ulStart && ulRangeEnd <= ulEnd) {
            delete pRange;
            m_ValidRanges.RemoveNode(node);
        } else if (ulRangeStart < ulStart && ulRangeEnd > ulStart) {
            pRange->ulLength = ulStart - ulRangeStart;
            // Uses the end saved before the range was shortened. The remainder goes to the head of
            // the list, behind the walk, so it is not visited again.
            if (ulRangeEnd > ulEnd)
                m_ValidRanges.AddHead(new ChunkyResRange{ulEnd, ulRangeEnd - ulEnd});
        } else if (ulRangeStart < ulEnd && ulRangeEnd > ulEnd) {
            pRange->ulStart = ulEnd;
            pRange->ulLength = ulRangeEnd - ulEnd;
        }
    }
}

const ChunkyResRange* CChunkyResChunk::FindRange(uint32_t ulOffset) const
{
    for (CQZSimpleList::Position pos = m_ValidRanges.GetHeadPosition(); pos; pos = pos->next) {
        const ChunkyResRange* pRange = RangeAt(pos);
        // An offset equal to the range's end also matches, so a caller that needs a byte at that
        // offset must check for the end itself.
        if (pRange->ulStart <= ulOffset && ulOffset <= pRange->End())
            return pRange;
    }
    return nullptr;
}

const ChunkyResRange* CChunkyResChunk::FindRangeAtStart() const
{
    for (CQZSimpleList::Position pos = m_ValidRanges.GetHeadPosition(); pos; pos = pos->next) {
        if (RangeAt(pos)->ulStart == 0)
            return RangeAt(pos);
    }
    return nullptr;
}

CChunkyRes::CChunkyRes(IUnknown* pContext, bool bDropMode)
    : m_bDropMode(bDropMode), m_pMutex(CreateRecursiveMutex(pContext)), m_pContext(pContext)
{
    if (m_pContext)
        m_pContext->AddRef();
}

CChunkyRes::~CChunkyRes()
{
    // The chunks go first, because their destructors call back into this object's in-memory list
    // and memory count.
    for (int32_t i = 0; i < m_Chunks.GetSize(); ++i)
        delete static_cast<CChunkyResChunk*>(m_Chunks[i]);
    m_Chunks.RemoveAll();
    m_pMutex->Release();
    if (m_pContext)
        m_pContext->Release();
}

// Null means either an index past the array or a gap in it. The index is compared in 64 bits
// before it is narrowed.
CChunkyResChunk* CChunkyRes::ChunkAt(uint64_t ulIndex) const
{
    if (ulIndex >= static_cast<uint64_t>(m_Chunks.GetSize()))
        return nullptr;
    return static_cast<CChunkyResChunk*>(m_Chunks.GetAt(static_cast<int32_t>(ulIndex)));
}

const CChunkyResChunk* CChunkyRes::GetChunk(uint32_t ulIndex) const
{
    return ChunkAt(ulIndex);
}

CChunkyResChunk* CChunkyRes::MakeChunk(uint32_t ulIndex)
{
    auto* pChunk = new (std::nothrow) CChunkyResChunk(this);
    if (pChunk)
        m_Chunks.SetAtGrow(static_cast<int32_t>(ulIndex), pChunk);
    return pChunk;
}

// Gives the chunk a block if it has none, and puts it at the head of the in-memory list as the
// most recently used. A chunk has a list position exactly while it has a block, and each block
// counts kChunkSize in m_ulMemoryInUse.
QZRESULT CChunkyRes::MakeBlockPresent(CChunkyResChunk* pChunk)
{
    if (pChunk->m_pBlock) {
        m_InMemoryChunks.RemoveNode(pChunk->m_InMemory);
        pChunk->m_InMemory = m_InMemoryChunks.AddHead(pChunk);
        return QZR_OK;
    }
    pChunk->m_pBlock = new (std::nothrow) uint8_t[kChunkSize];
    if (!pChunk->m_pBlock)
        return QZR_OUTOFMEMORY;
    pChunk->m_InMemory = m_InMemoryChunks.AddHead(pChunk);
    m_ulMemoryInUse.fetch_add(kChunkSize);
    return QZR_OK;
}

void CChunkyRes::LeaveInMemoryList(CChunkyResChunk* pChunk)
{
    // A chunk without a block was never counted, so returning here keeps the memory count from
    // being lowered twice.
    if (!pChunk->m_InMemory)
        return;
    m_InMemoryChunks.RemoveNode(pChunk->m_InMemory);
    pChunk->m_InMemory = nullptr;
    m_ulMemoryInUse.fetch_sub(kChunkSize);
}

void CChunkyRes::DropBlock(CChunkyResChunk* pChunk)
{
    LeaveInMemoryList(pChunk);
    // The ranges must go with the block; otherwise a later read would get a fresh block and return
    // its unset bytes as data. The chunk itself stays in the array.
    pChunk->RemoveValidRange(0, kChunkSize);
    delete[] pChunk->m_pBlock;
    pChunk->m_pBlock = nullptr;
}

// Copies the data in chunk by chunk. If memory runs out midway, the parts already copied stay
// valid and the cursor is not moved.
QZRESULT CChunkyRes::SetData(uint32_t ulOffset, const char* pData, uint32_t ulLength, void* pCursor)
{
    if (EndsPastLimit(ulOffset, ulLength))
        return QZR_INVALID_PARAMETER;
    CQZMutexLock lock(m_pMutex);
    const uint64_t ulEnd = static_cast<uint64_t>(ulOffset) + ulLength;
    const uint32_t ulFirst = ulOffset >> kChunkShift;
    const auto ulLast = static_cast<int32_t>(ulEnd >> kChunkShift);
    // Extends the array to the chunk holding the end offset. Data ending exactly on a boundary
    // adds an empty entry after it: 65536 bytes at offset 0 give two entries. The size check keeps
    // the null from replacing an existing chunk.
    if (m_Chunks.GetSize() <= ulLast)
        m_Chunks.SetAtGrow(ulLast, nullptr);
    // A write behind the discard mark pulls the mark back, so that a later discard reaches these
    // chunks again.
    if (ulFirst < m_ulFirstKeptChunk)
        m_ulFirstKeptChunk = ulFirst;

    uint32_t ulRemaining = ulLength;
    uint32_t ulInChunk = ulOffset & kInChunkMask;
    for (uint32_t ulIndex = ulFirst; ulRemaining > 0; ++ulIndex) {
        CChunkyResChunk* pChunk = ChunkAt(ulIndex);
        if (!pChunk && !(pChunk = MakeChunk(ulIndex)))
            return QZR_OUTOFMEMORY;
        QZRESULT res = MakeBlockPresent(pChunk);
        if (QZ_FAILED(res))
            return res;
        const uint32_t ulPart = std::min(ulRemaining, kChunkSize - ulInChunk);
        std::memcpy(pChunk->m_pBlock + ulInChunk, pData, ulPart);
        pChunk->m_bDirty = true;
        pChunk->AddValidRange(ulInChunk, ulPart);
        pData += ulPart;
        ulRemaining -= ulPart;
        // Only the first chunk can start in its middle; the later ones are filled from their
        // beginning.
        ulInChunk = 0;
    }
    if (pCursor)
        m_Cursors.SetAt(pCursor, reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(ulEnd))));
    return QZR_OK;
}

// Copies valid bytes from the offset until the request is met or the data stops. ulCount tells how
// many were copied, also on failure. If a chunk's data ends partway through its share, the result
// is QZR_OK with a short count; if there is no byte where a share starts, it is QZR_CHUNK_MISSING.
// With chunk 0 full and no chunk 1, reading 70000 bytes from 0 gives 65536 and QZR_CHUNK_MISSING.
QZRESULT CChunkyRes::GetData(uint32_t ulOffset, char* pData, uint32_t ulLength, uint32_t& ulCount)
{
    ulCount = 0;
    if (EndsPastLimit(ulOffset, ulLength))
        return QZR_INVALID_PARAMETER;
    CQZMutexLock lock(m_pMutex);
    uint32_t ulCopied = 0;
    uint32_t ulRemaining = ulLength;
    uint32_t ulInChunk = ulOffset & kInChunkMask;
    for (uint32_t ulIndex = ulOffset >> kChunkShift; ulRemaining > 0; ++ulIndex) {
        const uint32_t ulPart = std::min(ulRemaining, kChunkSize - ulInChunk);
        CChunkyResChunk* pChunk = ChunkAt(ulIndex);
        const ChunkyResRange* pRange = pChunk ? pChunk->FindRange(ulInChunk) : nullptr;
        // FindRange also accepts the offset just past a range, where there is no byte to read.
        if (!pRange || ulInChunk == pRange->End()) {
            ulCount = ulCopied;
            return QZR_CHUNK_MISSING;
        }
        // The block is already there when a range was found, so this call marks the chunk as
        // recently used.
        QZRESULT res = MakeBlockPresent(pChunk);
        if (QZ_FAILED(res)) {
            ulCount = ulCopied;
            return res;
        }
        const uint32_t ulTaken = std::min(ulPart, pRange->End() - ulInChunk);
        std::memcpy(pData + ulCopied, pChunk->m_pBlock + ulInChunk, ulTaken);
        ulCopied += ulTaken;
        // A chunk that ends its valid bytes early ends the read: no gap is left behind.
        if (ulTaken < ulPart)
            break;
        ulRemaining -= ulPart;
        ulInChunk = 0;
    }
    ulCount = ulCopied;
    // Runs after the copying, as it may delete chunks this read has just used.
    if (m_bDiscardReadMode)
        DiscardBefore(static_cast<uint64_t>(ulOffset) + ulCopied);
    return QZR_OK;
}

void CChunkyRes::DiscardBefore(uint64_t ulEnd)
{
    // The chunk just before the one holding the read's end stays.
    const int64_t lKeepFrom = static_cast<int64_t>(ulEnd >> kChunkShift) - 1;
    // The arithmetic is signed, so a read that ends in chunk 0 gives -1 and deletes nothing. An
    // end of 0x30000 gives 2: chunks 0 and 1 go, chunk 2 stays.
    const int64_t lStop = std::min<int64_t>(lKeepFrom, m_Chunks.GetSize());
    for (int64_t i = m_ulFirstKeptChunk; i < lStop; ++i) {
        delete static_cast<CChunkyResChunk*>(m_Chunks[static_cast<int32_t>(i)]);
        m_Chunks[static_cast<int32_t>(i)] = nullptr;
    }
    // The mark moves forward only, so later discards skip the entries already emptied.
    if (lKeepFrom > static_cast<int64_t>(m_ulFirstKeptChunk))
        m_ulFirstKeptChunk = static_cast<uint32_t>(lKeepFrom);
}

// Counts the valid bytes from the offset to the first gap, without changing the order of use. With
// chunk 0 full and 100 valid bytes at the start of chunk 1, offset 65000 gives 536 + 100 = 636.
uint32_t CChunkyRes::GetContiguousLength(uint32_t ulOffset)
{
    CQZMutexLock lock(m_pMutex);
    uint32_t ulIndex = ulOffset >> kChunkShift;
    const uint32_t ulInChunk = ulOffset & kInChunkMask;
    const CChunkyResChunk* pChunk = ChunkAt(ulIndex);
    const ChunkyResRange* pRange = pChunk ? pChunk->FindRange(ulInChunk) : nullptr;
    if (!pRange)
        return 0;
    uint64_t ulLength = pRange->End() - ulInChunk;
    // A range that stops short of the chunk's end leaves a gap, so the next chunk cannot continue
    // it.
    if (pRange->End() < kChunkSize)
        return static_cast<uint32_t>(ulLength);
    for (pChunk = ChunkAt(++ulIndex); pChunk; pChunk = ChunkAt(++ulIndex)) {
        pRange = pChunk->FindRangeAtStart();
        if (!pRange)
            break;
        ulLength += pRange->ulLength;
        if (pRange->End() < kChunkSize)
            break;
    }
    // The sum is kept in 64 bits and capped, so a long run cannot wrap to a small length.
    return static_cast<uint32_t>(std::min<uint64_t>(ulLength, UINT32_MAX));
}

// Hands out a pointer straight into a block, for a range that lies in one chunk and whose first
// byte is already valid. The pointer is good only while the block exists: dropping the block or
// discarding the chunk frees the memory behind it.
QZRESULT CChunkyRes::GetContiguousDataPointer(uint32_t ulOffset, char*& pData, uint32_t ulLength)
{
    const uint64_t ulEnd = static_cast<uint64_t>(ulOffset) + ulLength;
    const uint32_t ulIndex = ulOffset >> kChunkShift;
    if (ulLength == 0 || (ulEnd >> kChunkShift) != ulIndex)
        return QZR_FAIL;
    CQZMutexLock lock(m_pMutex);
    CChunkyResChunk* pChunk = ChunkAt(ulIndex);
    if (!pChunk && !(pChunk = MakeChunk(ulIndex)))
        return QZR_OUTOFMEMORY;
    QZRESULT res = MakeBlockPresent(pChunk);
    if (QZ_FAILED(res))
        return res;
    const uint32_t ulInChunk = ulOffset & kInChunkMask;
    const ChunkyResRange* pRange = pChunk->FindRange(ulInChunk);
    if (!pRange || ulInChunk >= pRange->End())
        return QZR_FAIL;
    // Marks the whole range valid, including bytes past the old end, which the caller has to fill.
    // This call may delete the range found above, so pRange must not be used after it.
    pChunk->AddValidRange(ulInChunk, ulLength);
    pChunk->m_bDirty = true;
    pData = reinterpret_cast<char*>(pChunk->m_pBlock + ulInChunk);
    return QZR_OK;
}

void CChunkyRes::TouchRange(uint32_t ulOffset, uint32_t ulLength)
{
    if (ulLength == 0)
        return;
    CQZMutexLock lock(m_pMutex);
    // Subtracting 1 gives the chunk of the last byte, so a range ending on a boundary does not
    // touch the next chunk. This is why length 0 returns early.
    const uint64_t ulLast = (static_cast<uint64_t>(ulOffset) + ulLength - 1) >> kChunkShift;
    for (uint64_t ulIndex = ulOffset >> kChunkShift; ulIndex <= ulLast; ++ulIndex) {
        if (ulIndex >= static_cast<uint64_t>(m_Chunks.GetSize()))
            break;
        CChunkyResChunk* pChunk = ChunkAt(ulIndex);
        // Chunks without a block are left as they are; touching allocates nothing.
        if (pChunk && pChunk->m_InMemory) {
            m_InMemoryChunks.RemoveNode(pChunk->m_InMemory);
            pChunk->m_InMemory = m_InMemoryChunks.AddHead(pChunk);
        }
    }
}

void CChunkyRes::SetMemUsageThreshold(uint32_t ulBytes)
{
    // Under the mutex: readers copy out of the blocks being freed.
    CQZMutexLock lock(m_pMutex);
    m_ulMemoryThreshold = ulBytes;
    // Frees from the tail, the least recently used end. With three blocks of 65536 bytes and a
    // threshold of 100000, two are dropped. Their bytes then read as missing.
    while (!m_InMemoryChunks.IsEmpty() && m_ulMemoryInUse.load() > m_ulMemoryThreshold)
        DropBlock(static_cast<CChunkyResChunk*>(m_InMemoryChunks.GetTail()));
}

void CChunkyRes::AddCursor(void* pCursor, uint32_t ulPosition)
{
    // The position is stored in the map's pointer value itself and is never dereferenced.
    m_Cursors.SetAt(pCursor, reinterpret_cast<void*>(static_cast<uintptr_t>(ulPosition)));
}

void CChunkyRes::RemoveCursor(void* pCursor)
{
    m_Cursors.RemoveKey(pCursor);
}

// Walks the map from its start, so the numbering follows the map's own order and may change when
// cursors are added or removed. Past the last cursor the outputs stay untouched.
QZRESULT CChunkyRes::GetNthCursorInformation(uint32_t ulN, void*& pCursor, uint32_t& ulPosition) const
{
    CQZMapPtrToPtr::Position pos = m_Cursors.GetStartPosition();
    for (uint32_t i = 0; pos; ++i) {
        void* pKey = nullptr;
        void* pValue = nullptr;
        m_Cursors.GetNextAssoc(pos, pKey, pValue);
        if (i == ulN) {
            pCursor = pKey;
            ulPosition = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pValue));
            return QZR_OK;
        }
    }
    return QZR_UNEXPECTED;
}
