/*
 * Keeps a reference-counted byte block with a time stamp and converts it to and from a flat packed
 * form. Set and SetSize change the block only while at most one reference exists, so no other
 * holder sees it move. Pack reaches the bytes through QueryInterface and so works on any
 * implementation, while UnPack builds this class and fills it through Set.
 */
#include "framework/runtime/qz_time_stamped_buffer.h"

#include <cstring>
#include <new>

CQZTimeStampedBuffer::~CQZTimeStampedBuffer()
{
    delete[] m_pData;
}

QZRESULT CQZTimeStampedBuffer::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZBuffer), QZ_QI_ENTRY(IQZBuffer), QZ_QI_ENTRY(IQZTimeStampedBuffer)};
    return QIFind(entries, iid, out);
}

QZRESULT CQZTimeStampedBuffer::Get(uint8_t*& pData, uint32_t& ulLength)
{
    pData = m_pData;
    ulLength = m_ulSize;
    return QZR_OK;
}

QZRESULT CQZTimeStampedBuffer::Set(const uint8_t* pData, uint32_t ulLength)
{
    if (m_lRefCount.load() > 1)
        return QZR_UNEXPECTED;
    // The old bytes go first, so a failed allocation leaves an empty buffer, and pData must not
    // point into this one.
    delete[] m_pData;
    m_pData = nullptr;
    m_ulSize = 0;
    if (ulLength == 0)
        return QZR_OK;
    m_pData = new (std::nothrow) uint8_t[ulLength];
    if (!m_pData)
        return QZR_OUTOFMEMORY;
    std::memcpy(m_pData, pData, ulLength);
    m_ulSize = ulLength;
    return QZR_OK;
}

QZRESULT CQZTimeStampedBuffer::SetSize(uint32_t ulLength)
{
    if (m_lRefCount.load() > 1)
        return QZR_UNEXPECTED;
    if (ulLength > m_ulSize) {
        // The larger block is obtained before the old one is freed, so failure leaves the contents
        // intact. Bytes past the old size are not initialized.
        auto* grown = new (std::nothrow) uint8_t[ulLength];
        if (!grown)
            return QZR_OUTOFMEMORY;
        if (m_ulSize)
            std::memcpy(grown, m_pData, m_ulSize);
        delete[] m_pData;
        m_pData = grown;
    }
    // Shrinking only lowers the size and keeps the block.
    m_ulSize = ulLength;
    return QZR_OK;
}

QZRESULT CQZTimeStampedBuffer::SetTimeStamp(uint32_t timeStamp)
{
    m_ulTimeStamp = timeStamp;
    return QZR_OK;
}

void CQZTimeStampedBuffer::Pack(IQZTimeStampedBuffer* buffer, char* dst, uint32_t dstSize, uint32_t& written)
{
    if (!buffer)
        return;
    void* unknown = nullptr;
    // The time stamp interface gives no access to the bytes; the reference gained here is released
    // at the end.
    if (QZ_FAILED(buffer->QueryInterface(IID_IQZBuffer, &unknown)))
        return;
    auto* bytes = static_cast<IQZBuffer*>(unknown);
    const uint32_t size = bytes->GetSize();
    if (!dst) {
        written = 4 + size;
    } else if (dstSize >= 4) {
        const uint32_t t = buffer->GetTimeStamp();
        const uint8_t stamp[4] = {static_cast<uint8_t>(t), static_cast<uint8_t>(t >> 8), static_cast<uint8_t>(t >> 16),
                                  static_cast<uint8_t>(t >> 24)};
        std::memcpy(dst, stamp, 4);
        written += 4;
        if (dstSize - 4 >= size) {
            if (size)
                std::memcpy(dst + 4, bytes->GetBuffer(), size);
            written += size;
        }
    }
    bytes->Release();
}

void CQZTimeStampedBuffer::UnPack(IQZTimeStampedBuffer*& out, const char* src, uint32_t n)
{
    out = nullptr;
    if (!src || n <= 4)
        return;
    auto* buffer = new (std::nothrow) CQZTimeStampedBuffer;
    if (!buffer)
        return;
    // One reference still passes the sharing check in Set, and Release can then dispose of the
    // buffer if Set fails.
    buffer->AddRef();
    const auto* bytes = reinterpret_cast<const uint8_t*>(src);
    buffer->m_ulTimeStamp = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
    if (QZ_FAILED(buffer->Set(bytes + 4, n - 4))) {
        buffer->Release();
        return;
    }
    out = buffer;
}
