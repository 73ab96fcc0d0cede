// A byte buffer with a 32-bit time stamp, and its packed form: the time stamp little-endian
// in 4 bytes, then the data.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/unknown.h"

class IQZTimeStampedBuffer : public IUnknown {
public:
    virtual uint32_t GetTimeStamp() = 0;
    virtual QZRESULT SetTimeStamp(uint32_t timeStamp) = 0;

protected:
    ~IQZTimeStampedBuffer() = default;
};

class CQZTimeStampedBuffer final : public IQZBuffer, public IQZTimeStampedBuffer {
public:
    // Born with count 0; the creator adds the first reference.
    CQZTimeStampedBuffer() = default;
    virtual ~CQZTimeStampedBuffer();
    CQZTimeStampedBuffer(const CQZTimeStampedBuffer&) = delete;
    CQZTimeStampedBuffer& operator=(const CQZTimeStampedBuffer&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Get(uint8_t*& pData, uint32_t& ulLength) override;
    // QZR_UNEXPECTED while shared (count above 1).
    QZRESULT Set(const uint8_t* pData, uint32_t ulLength) override;
    QZRESULT SetSize(uint32_t ulLength) override;
    uint32_t GetSize() override { return m_ulSize; }
    uint8_t* GetBuffer() override { return m_pData; }

    uint32_t GetTimeStamp() override { return m_ulTimeStamp; }
    QZRESULT SetTimeStamp(uint32_t timeStamp) override;

    // Writes the packed form; with a null dst, written becomes the packed size. The time
    // stamp is written when dstSize holds 4 bytes, the data when the rest holds it; each
    // part written adds its size to written.
    static void Pack(IQZTimeStampedBuffer* buffer, char* dst, uint32_t dstSize, uint32_t& written);
    // A new buffer from a packed form of more than 4 bytes (one reference for the caller),
    // else null.
    static void UnPack(IQZTimeStampedBuffer*& out, const char* src, uint32_t n);

private:
    uint8_t* m_pData = nullptr;
    uint32_t m_ulSize = 0;
    uint32_t m_ulTimeStamp = 0;
};
