// CQZClientBuffer, the client kit's own byte buffer: one heap block exactly as large as the
// buffer's size.
#pragma once

#include <cstdint>

#include "framework/clientkit/client_ref_count.h"
#include "framework/runtime/qz_buffer_interfaces.h"

class CQZClientBuffer final : public IQZBuffer {
public:
    CQZClientBuffer() = default;
    virtual ~CQZClientBuffer();
    CQZClientBuffer(const CQZClientBuffer&) = delete;
    CQZClientBuffer& operator=(const CQZClientBuffer&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_CLIENTKIT_REFCOUNT_IMPL

    QZRESULT Get(uint8_t*& pData, uint32_t& ulLength) override;
    // Count 0 empties the buffer.
    QZRESULT Set(const uint8_t* pData, uint32_t ulLength) override;
    // 0 frees the block; another size keeps the leading bytes; on QZR_OUTOFMEMORY the old
    // block and size stay.
    QZRESULT SetSize(uint32_t ulLength) override;
    uint32_t GetSize() override { return m_ulSize; }
    uint8_t* GetBuffer() override { return m_pData; }

    // Appends the bytes.
    QZRESULT Add(const uint8_t* pData, uint32_t ulLength);

private:
    uint8_t* m_pData = nullptr;
    uint32_t m_ulSize = 0;
};
