// A first-in, first-out store of client packets, packets, time-stamped buffers and buffers,
// each written as a byte record into a chunked store and rebuilt in the same order.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/unknown.h"

class CChunkyRes;

class IQZFIFOCache : public IUnknown {
public:
    virtual QZRESULT Cache(IUnknown* pObject) = 0;
    virtual QZRESULT Retrieve(IUnknown*& pObject) = 0;
    virtual QZRESULT Flush() = 0;

protected:
    ~IQZFIFOCache() = default;
};

class QZFIFOCache : public IQZFIFOCache {
public:
    // Holds a reference on the context, which makes the store and the rebuilt buffers.
    explicit QZFIFOCache(IUnknown* pContext);
    virtual ~QZFIFOCache();
    QZFIFOCache(const QZFIFOCache&) = delete;
    QZFIFOCache& operator=(const QZFIFOCache&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // QZR_FAIL for null; QZR_NOTIMPL for a property set, QZR_UNEXPECTED for other kinds;
    // QZR_INVALID_PARAMETER for a payload above kMaxPayload. Nothing is stored on a failure,
    // and the write position stays.
    QZRESULT Cache(IUnknown* pObject) override;
    // QZR_UNEXPECTED when nothing was cached since creation or Flush; success without an
    // object once everything was retrieved; a failure code, the read position past the
    // record, when a record cannot be rebuilt.
    QZRESULT Retrieve(IUnknown*& pObject) override;
    QZRESULT Flush() override;

    uint32_t ReadPosition() const { return m_ulReadPosition; }
    uint32_t WritePosition() const { return m_ulWritePosition; }

    static constexpr uint32_t kRecordHeaderSize = 20;
    // The record length is a 16-bit field.
    static constexpr uint32_t kMaxPayload = 0xFFFF - kRecordHeaderSize;

private:
    QZRESULT Rebuild(const GUID& kind, const uint8_t* pPayload, uint32_t ulLength, IUnknown*& pObject);

    IUnknown* m_pContext;
    CChunkyRes* m_pStore = nullptr;
    uint32_t m_ulReadPosition = 0;
    uint32_t m_ulWritePosition = 0;
};
