// A buffer made of an ordered list of fragments of other buffers, with prepending,
// appending, insertion and replacement of byte ranges without copying, enumeration of the
// fragments, and contiguous reads that join the fragments of a range once.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/unknown.h"

// The length that stands for the rest of the bytes.
inline constexpr uint32_t QZ_REST_OF_BUFFER = 0xFFFFFFFF;

class IQZEnumFragmentedBuffer : public IUnknown {
public:
    virtual QZRESULT Reset() = 0;
    // Hands out up to ulCount fragment buffers, each with one reference;
    // QZR_INCOMPLETE when fewer remained.
    virtual QZRESULT Next(uint32_t ulCount, IQZBuffer** ppBuffers, uint32_t* pulFetched) = 0;
    // QZR_FAIL when the index reaches or passes the end.
    virtual QZRESULT Skip(uint32_t ulCount) = 0;
    virtual QZRESULT Clone(IQZEnumFragmentedBuffer** ppEnum) = 0;

protected:
    ~IQZEnumFragmentedBuffer() = default;
};

// In Prepend, Append, Insert and Replace the new bytes are the range [ulOffset, ulOffset +
// ulLength) of the given buffer, clamped to its end.
class IQZFragmentedBuffer : public IUnknown {
public:
    // An enumerator over a snapshot of the current fragments.
    virtual QZRESULT GetEnumerator(IQZEnumFragmentedBuffer** ppEnum) = 0;
    virtual QZRESULT Prepend(IQZBuffer* pBuffer, uint32_t ulOffset, uint32_t ulLength) = 0;
    virtual QZRESULT Append(IQZBuffer* pBuffer, uint32_t ulOffset, uint32_t ulLength) = 0;
    // Past the end, filler bytes of unspecified value pad up to the position.
    virtual QZRESULT Insert(IQZBuffer* pBuffer, uint32_t ulOffset, uint32_t ulLength, uint32_t ulPosition) = 0;
    // Replaces the bytes [ulPosition, ulPosition + ulLength) by the new bytes.
    virtual QZRESULT Replace(IQZBuffer* pBuffer, uint32_t ulOffset, uint32_t ulLength, uint32_t ulPosition) = 0;
    // The range as one contiguous block (joined into one fragment when it spans several);
    // a range past the end is cut at the end.
    virtual QZRESULT Get(uint32_t ulPosition, uint32_t ulLength, uint8_t*& pData, uint32_t& ulSize) = 0;
    virtual uint8_t* GetBuffer(uint32_t ulPosition, uint32_t ulLength) = 0;

protected:
    ~IQZFragmentedBuffer() = default;
};

// Makes the buffers it needs (fillers, joins, Set) through its context's class factory;
// without a context those operations fail or add nothing.
class CQZFragmentedBuffer : public CUnknownIMP, public IQZFragmentedBuffer, public IQZBuffer {
public:
    QZ_UNKNOWN_IMPL(CQZFragmentedBuffer)

    // The creation form that gives the buffer its context (kept referenced).
    static QZRESULT CreateInstance(IUnknown* pOuter, IUnknown** ppOut, IUnknown* pContext);

    CQZFragmentedBuffer() = default;
    ~CQZFragmentedBuffer() override;

    QZRESULT _ActualQI(const GUID& iid, void** out) override;

    QZRESULT GetEnumerator(IQZEnumFragmentedBuffer** ppEnum) override;
    QZRESULT Prepend(IQZBuffer* pBuffer, uint32_t ulOffset, uint32_t ulLength) override;
    QZRESULT Append(IQZBuffer* pBuffer, uint32_t ulOffset, uint32_t ulLength) override;
    QZRESULT Insert(IQZBuffer* pBuffer, uint32_t ulOffset, uint32_t ulLength, uint32_t ulPosition) override;
    QZRESULT Replace(IQZBuffer* pBuffer, uint32_t ulOffset, uint32_t ulLength, uint32_t ulPosition) override;
    QZRESULT Get(uint32_t ulPosition, uint32_t ulLength, uint8_t*& pData, uint32_t& ulSize) override;
    uint8_t* GetBuffer(uint32_t ulPosition, uint32_t ulLength) override;

    // The IQZBuffer view: reading the whole buffer joins all fragments into one.
    QZRESULT Get(uint8_t*& pData, uint32_t& ulLength) override;
    // Replaces the first n bytes.
    QZRESULT Set(const uint8_t* pData, uint32_t ulLength) override;
    // Appends filler bytes (QZR_OUTOFMEMORY when they cannot be made) or cuts the end.
    QZRESULT SetSize(uint32_t ulLength) override;
    uint32_t GetSize() override;
    uint8_t* GetBuffer() override;

private:
    struct Found {
        size_t index;  // the fragment count when past the end
        uint32_t ulStart;
    };
    Found _FindFragment(uint32_t ulPosition);
    // A new fragment buffer for the range, referenced; null for a null buffer.
    IQZBuffer* MakeFragment(IQZBuffer* pBuffer, uint32_t ulOffset, uint32_t ulLength);
    // Appends filler bytes up to the position; nothing when they cannot be made.
    void PadTo(uint32_t ulPosition);
    IQZBuffer* NewBuffer(uint32_t ulSize);

    IUnknown* m_pContext = nullptr;
    // Each fragment buffer is referenced.
    std::vector<IQZBuffer*> m_fragments;
};
