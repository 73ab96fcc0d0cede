// A byte store for one resource, addressed by byte offset and kept in memory in chunks of
// 64 KiB. Each chunk remembers which of its byte ranges hold data; the store keeps the chunks
// whose blocks are in memory in most-recently-used order so that its owner can trim memory,
// can drop data already read, and keeps a set of reader cursors.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/runtime/hash_maps.h"
#include "framework/runtime/ptr_array.h"
#include "framework/runtime/qz_result.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/simple_list.h"
#include "framework/runtime/unknown.h"

class CChunkyRes;

// A valid byte range of a chunk: start offset within the chunk and length.
struct ChunkyResRange {
    uint32_t ulStart;
    uint32_t ulLength;
    uint32_t End() const { return ulStart + ulLength; }
};

class CChunkyResChunk {
public:
    explicit CChunkyResChunk(CChunkyRes* pOwner);
    // Drops the chunk from its owner's in-memory list first.
    ~CChunkyResChunk();
    CChunkyResChunk(const CChunkyResChunk&) = delete;
    CChunkyResChunk& operator=(const CChunkyResChunk&) = delete;

    // Absorbs every stored range that overlaps or touches [ulStart, ulStart + ulLength) and
    // appends the merged range: stored ranges never overlap or touch.
    void AddValidRange(uint32_t ulStart, uint32_t ulLength);
    // Takes [ulStart, ulEnd) out of the valid ranges, splitting a range that covers it.
    void RemoveValidRange(uint32_t ulStart, uint32_t ulEnd);
    // The first range with start <= offset <= end, or null.
    const ChunkyResRange* FindRange(uint32_t ulOffset) const;
    // The first range starting at 0, or null.
    const ChunkyResRange* FindRangeAtStart() const;
    const CQZSimpleList& ValidRanges() const { return m_ValidRanges; }

    uint8_t* Block() const { return m_pBlock; }
    bool IsDirty() const { return m_bDirty; }
    bool IsNoTrim() const { return m_bNoTrim; }

private:
    friend class CChunkyRes;

    void FreeRanges();

    uint8_t* m_pBlock = nullptr;
    bool m_bDirty = false;
    CChunkyRes* m_pOwner;
    bool m_bNoTrim;
    CQZSimpleList m_ValidRanges;
    // The chunk's node in the owner's in-memory list while its block is present.
    CQZSimpleList::Position m_InMemory = nullptr;
};

class CChunkyRes {
public:
    static constexpr uint32_t kChunkSize = 0x10000;
    static constexpr uint32_t kDefaultMemoryThreshold = 0x400000;
    // One store addresses at most 4 GiB: a range ending past it is refused.
    static constexpr uint64_t kAddressLimit = 0x100000000ull;

    // Holds a reference on the context, whose class factory makes the store's mutex.
    explicit CChunkyRes(IUnknown* pContext, bool bDropMode = true);
    ~CChunkyRes();
    CChunkyRes(const CChunkyRes&) = delete;
    CChunkyRes& operator=(const CChunkyRes&) = delete;

    // Copies the bytes in, creating chunks as needed; a given cursor is set to
    // offset + length. QZR_OUTOFMEMORY when a block cannot be had, QZR_INVALID_PARAMETER
    // for a range ending past 4 GiB (nothing written).
    QZRESULT SetData(uint32_t ulOffset, const char* pData, uint32_t ulLength, void* pCursor = nullptr);
    // Copies the valid bytes from the offset on, stopping at the first gap; ulCount is the
    // number copied. QZR_CHUNK_MISSING when a chunk on the way is missing or holds no valid
    // byte at the position needed (ulCount: the bytes of the chunks before it).
    QZRESULT GetData(uint32_t ulOffset, char* pData, uint32_t ulLength, uint32_t& ulCount);
    // The number of valid bytes present without a gap from the offset on.
    uint32_t GetContiguousLength(uint32_t ulOffset);
    bool HasPartialData(uint32_t ulCount, uint32_t ulOffset) { return GetContiguousLength(ulOffset) >= ulCount; }
    // A pointer into a chunk's block for [offset, offset + length) within one chunk, the
    // offset inside a valid range; the range then counts as valid. QZR_FAIL otherwise.
    QZRESULT GetContiguousDataPointer(uint32_t ulOffset, char*& pData, uint32_t ulLength);
    // Marks the chunks covering the range as most recently used.
    void TouchRange(uint32_t ulOffset, uint32_t ulLength);
    // Sets the threshold and drops least recently used chunks' data until memory in use is
    // within it.
    void SetMemUsageThreshold(uint32_t ulBytes);
    uint32_t GetCurrentMemoryUsage() const { return m_ulMemoryInUse.load(); }

    void SetDiscardReadMode(bool bDiscard) { m_bDiscardReadMode = bDiscard; }
    bool IsDiscardReadMode() const { return m_bDiscardReadMode; }
    uint32_t GetFirstKeptChunk() const { return m_ulFirstKeptChunk; }
    // The chunk at an index, or null (also beyond the array).
    const CChunkyResChunk* GetChunk(uint32_t ulIndex) const;

    // The owner's cursors; they take no lock.
    void AddCursor(void* pCursor, uint32_t ulPosition);
    void RemoveCursor(void* pCursor);
    uint32_t CountCursors() const { return static_cast<uint32_t>(m_Cursors.GetCount()); }
    // In the map's iteration order from 0; QZR_UNEXPECTED beyond the last.
    QZRESULT GetNthCursorInformation(uint32_t ulN, void*& pCursor, uint32_t& ulPosition) const;

private:
    friend class CChunkyResChunk;

    static bool EndsPastLimit(uint32_t ulOffset, uint32_t ulLength)
    {
        return static_cast<uint64_t>(ulOffset) + ulLength > kAddressLimit;
    }
    CChunkyResChunk* ChunkAt(uint64_t ulIndex) const;
    CChunkyResChunk* MakeChunk(uint32_t ulIndex);
    QZRESULT MakeBlockPresent(CChunkyResChunk* pChunk);
    void DropBlock(CChunkyResChunk* pChunk);
    void LeaveInMemoryList(CChunkyResChunk* pChunk);
    void DiscardBefore(uint64_t ulEnd);

    CQZPtrArray m_Chunks;
    bool m_bDropMode;
    bool m_bDiscardReadMode = false;
    uint32_t m_ulFirstKeptChunk = 0;
    IQZMutex* m_pMutex;
    uint32_t m_ulMemoryThreshold = kDefaultMemoryThreshold;
    std::atomic<uint32_t> m_ulMemoryInUse{0};
    CQZSimpleList m_InMemoryChunks;
    IUnknown* m_pContext;
    CQZMapPtrToPtr m_Cursors;
};
