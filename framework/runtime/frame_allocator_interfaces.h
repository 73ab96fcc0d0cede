// The lightweight interfaces of the frame-buffer allocators: objects asked for interfaces by
// number, and the allocator that hands out equal-sized memory by address and counts its uses.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_result.h"

// Interface numbers: the object itself, and the frame-buffer allocator.
inline constexpr uint32_t kQZUnknownId = 0;
inline constexpr uint32_t kQZ20MemoryAllocatorId = 3;
// The answer to an interface number the object does not offer.
inline constexpr QZRESULT QZR_NUMBERED_NOINTERFACE = static_cast<QZRESULT>(0x80041200u);

class IQZUnknown {
public:
    // Stores the object and adds a reference for a known number; else null and
    // QZR_NUMBERED_NOINTERFACE.
    virtual QZRESULT QueryInterface(uint32_t ulId, void** ppOut) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IQZUnknown() = default;
};

// Block size in bytes and number of blocks.
struct allocatorProps {
    uint32_t uBufferSize;
    uint32_t nNumBuffers;
};

class IQZ20MemoryAllocator : public IQZUnknown {
public:
    // The memory of a block of the set size, null while no size is set or when memory cannot
    // be had. The caller owns one use of it; *ppBlock (when given) receives the object that
    // holds the memory.
    virtual uint8_t* GetPacketBuffer(void** ppBlock) = 0;
    // Takes the request and reports what was granted; QZR_OK.
    virtual QZRESULT SetProperties(allocatorProps* pRequest, allocatorProps* pActual) = 0;
    virtual QZRESULT GetProperties(allocatorProps* pProps) = 0;
    // One more use of the memory handed out at the address: the new use count, 0 for an
    // unknown address.
    virtual uint16_t AddRefPacketPtr(uint8_t* pAddress) = 0;
    // One use less: the remaining count, 0 for an unknown or null address.
    virtual uint16_t ReleasePacketPtr(uint8_t* pAddress) = 0;

protected:
    ~IQZ20MemoryAllocator() = default;
};
