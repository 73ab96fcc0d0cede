// The buffer interfaces: every byte that travels through the framework travels in a
// reference-counted IQZBuffer. Also the allocator interface the buffers take blocks from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/runtime/unknown.h"

// A memory allocator. Buffers use Alloc and Free.
class IMalloc : public IUnknown {
public:
    virtual void* Alloc(size_t cb) = 0;
    virtual void* Realloc(void* pv, size_t cb) = 0;
    virtual void Free(void* pv) = 0;
    virtual size_t GetSize(void* pv) = 0;
    virtual int32_t DidAlloc(void* pv) = 0;
    virtual void HeapMinimize() = 0;

protected:
    ~IMalloc() = default;
};

class IQZBuffer : public IUnknown {
public:
    // The contents' address and size.
    virtual QZRESULT Get(uint8_t*& pData, uint32_t& ulLength) = 0;
    // The contents become a copy of the bytes.
    virtual QZRESULT Set(const uint8_t* pData, uint32_t ulLength) = 0;
    // The contents grow or shrink to the length, keeping the leading bytes.
    virtual QZRESULT SetSize(uint32_t ulLength) = 0;
    virtual uint32_t GetSize() = 0;
    virtual uint8_t* GetBuffer() = 0;

protected:
    ~IQZBuffer() = default;
};

class IQZBuffer2 : public IUnknown {
public:
    // The buffer adopts the caller's memory as its contents without copying; the caller
    // keeps the memory alive and writable while the buffer uses it.
    virtual QZRESULT SetWithoutAlloc(uint8_t* pData, uint32_t ulLength) = 0;

protected:
    ~IQZBuffer2() = default;
};
