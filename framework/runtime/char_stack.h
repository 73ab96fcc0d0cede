// Character collectors: CharStack, a growable byte store, and CQZCharStack, which collects
// characters in a buffer made through a context's class factory and finishes them into a
// new NUL-terminated IQZBuffer.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/unknown.h"

class CharStack {
public:
    // Storage of ulInitialCapacity bytes (none for 0).
    explicit CharStack(uint32_t ulInitialCapacity = 0);
    ~CharStack();
    CharStack(const CharStack&) = delete;
    CharStack& operator=(const CharStack&) = delete;

    // Appends a byte, growing the storage when it is full.
    void Push(char c);
    // Grows the storage to the smallest power of two from 32 up that exceeds the bytes
    // written, keeping them; the new write position.
    char* NewBuf();

    const char* Start() const { return m_pStart; }
    uint32_t Length() const { return static_cast<uint32_t>(m_pWrite - m_pStart); }
    uint32_t Capacity() const { return m_ulCapacity; }

private:
    uint32_t m_ulCapacity = 0;
    char* m_pStart = nullptr;
    char* m_pWrite = nullptr;
};

class CQZCharStack {
public:
    // Without a class factory in the context there is no backing buffer, and AddChar and
    // Finish answer QZR_UNEXPECTED.
    explicit CQZCharStack(IUnknown* pContext);
    ~CQZCharStack();
    CQZCharStack(const CQZCharStack&) = delete;
    CQZCharStack& operator=(const CQZCharStack&) = delete;

    // The backing buffer doubles (from 1) when full.
    QZRESULT AddChar(char c);
    // Appends a NUL and hands out a new buffer holding the text up to the first NUL and a
    // NUL; a later AddChar continues after that NUL. pBuffer is null on failure.
    QZRESULT Finish(IQZBuffer*& pBuffer);

    // The backing buffer, for inspection; not referenced.
    IQZBuffer* Backing() const { return m_pBuffer; }

private:
    uint32_t m_ulCount = 0;
    IQZBuffer* m_pBuffer = nullptr;
    IQZCommonClassFactory* m_pFactory = nullptr;
};
