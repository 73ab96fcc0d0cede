// The ordinary buffer CQZBuffer (up to 15 bytes inside the object, larger contents in one
// heap block of exactly the size asked for, or adopted caller memory) and the window
// CQZNestedBuffer onto another buffer.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/unknown.h"

// Once shared (more than one reference) a buffer is read-only: Set, SetSize and
// SetWithoutAlloc answer QZR_UNEXPECTED.
class CQZBuffer : public IQZBuffer, public IQZBuffer2 {
public:
    CQZBuffer() = default;
    // With bAdopt the buffer adopts the bytes as SetWithoutAlloc does; otherwise it copies them.
    CQZBuffer(uint8_t* pData, uint32_t ulLength, bool bAdopt);
    virtual ~CQZBuffer();
    CQZBuffer(const CQZBuffer&) = delete;
    CQZBuffer& operator=(const CQZBuffer&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Get(uint8_t*& pData, uint32_t& ulLength) override
    {
        pData = Data();
        ulLength = Size();
        return QZR_OK;
    }
    QZRESULT Set(const uint8_t* pData, uint32_t ulLength) override;
    QZRESULT SetSize(uint32_t ulLength) override;
    uint32_t GetSize() override { return Size(); }
    uint8_t* GetBuffer() override { return Data(); }
    QZRESULT SetWithoutAlloc(uint8_t* pData, uint32_t ulLength) override;

    // Installs the process-wide allocator that heap blocks come from (null: no change).
    static void SetAllocator(IMalloc* pMalloc);
    // Releases and clears the process-wide allocator. Blocks already taken from it go back
    // to it when their buffers free them.
    static void ReleaseAllocator();
    // A new buffer holding the string and its NUL; QZR_FAIL and null for a null string.
    static QZRESULT FromCharArray(const char* pszString, IQZBuffer** ppBuffer);

    static inline std::atomic<IMalloc*> m_zMallocInterface{nullptr};

private:
    static constexpr uint32_t kInlineCapacity = 15;
    static constexpr uint8_t kHeapMarker = 0xEE;

    QZRESULT Resize(uint32_t ulLength, bool bKeep);
    // Set when the contents need storage of their own.
    [[gnu::noinline]] QZRESULT SetWithNewStorage(const uint8_t* pData, uint32_t ulLength);
    bool IsHeap() const { return m_ucSize == kHeapMarker; }
    uint8_t* Data() { return IsHeap() ? m_storage.heap.pData : m_storage.inlineBytes; }
    uint32_t Size() const { return IsHeap() ? m_storage.heap.ulSize : m_ucSize; }
    // A block of exactly ulLength bytes with the allocator it came from (null: malloc).
    static uint8_t* ObtainBlock(uint32_t ulLength, IMalloc*& pFrom);
    void GiveBackBlock();
    void UseBlock(uint8_t* pBlock, IMalloc* pFrom, uint32_t ulLength);

    // Bytes of the owned heap block; 0 when none is owned.
    uint32_t m_ulCapacity = 0;
    // 1 while the contents are adopted caller memory, which is never freed or written past.
    uint32_t m_bAdopted = 0;
    union Storage {
        uint8_t inlineBytes[kInlineCapacity];
        struct {
            uint8_t* pData;
            uint32_t ulSize;
        } heap;
    } m_storage{};
    // The inline length 0 to 15, or kHeapMarker.
    uint8_t m_ucSize = 0;
    // The allocator the owned block came from, referenced; null for malloc.
    IMalloc* m_pBlockAllocator = nullptr;
};

// A window (offset, length) into a parent buffer, which it keeps referenced; reads and
// writes go to the parent's bytes in place.
class CQZNestedBuffer : public IQZBuffer, public CQZBaseCountingObject {
public:
    CQZNestedBuffer() = default;
    ~CQZNestedBuffer() override;
    CQZNestedBuffer(const CQZNestedBuffer&) = delete;
    CQZNestedBuffer& operator=(const CQZNestedBuffer&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Get(uint8_t*& pData, uint32_t& ulLength) override;
    QZRESULT Set(const uint8_t* pData, uint32_t ulLength) override;
    QZRESULT SetSize(uint32_t ulLength) override;
    uint32_t GetSize() override;
    uint8_t* GetBuffer() override;
    QZRESULT Init(IQZBuffer* pParent, uint32_t ulOffset, uint32_t ulLength);

    // Makes the window, releases what *ppBuffer held and hands out the window with one
    // reference; QZR_FAIL for a null parent or a parent shorter than offset + length.
    static QZRESULT CreateNestedBuffer(IQZBuffer* pParent, uint32_t ulOffset, uint32_t ulLength,
                                       IQZBuffer*& pBuffer);

private:
    IQZBuffer* m_pParent = nullptr;
    uint32_t m_ulOffset = 0;
    uint32_t m_ulLength = 0;
};
