#include "framework/clientkit/flat_array.h"

#include <cstdlib>
#include <cstring>

CQZFlatArray::~CQZFlatArray() { std::free(m_pData); }

bool CQZFlatArray::SetAt(uint32_t ulIndex, const void* pRecord)
{
    if (m_ulRecordSize == 0)
        return false;
    if (ulIndex >= m_ulCount) {
        const uint64_t newSize = (uint64_t{ulIndex} + 1) * m_ulRecordSize;
        if (newSize > UINT32_MAX)
            return false;
        auto* block = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(newSize)));
        if (!block)
            return false;
        if (m_pData)
            std::memcpy(block, m_pData, m_ulDataSize);
        std::free(m_pData);
        m_pData = block;
        m_ulDataSize = static_cast<uint32_t>(newSize);
        m_ulCount = ulIndex + 1;
    }
    if (pRecord)
        std::memcpy(m_pData + uint64_t{ulIndex} * m_ulRecordSize, pRecord, m_ulRecordSize);
    return true;
}

bool CQZFlatArray::Pop(void* pRecord)
{
    if (m_ulRecordSize == 0 || m_ulCount == 0)
        return false;
    const uint32_t ulOffset = (m_ulCount - 1) * m_ulRecordSize;
    if (pRecord)
        std::memcpy(pRecord, m_pData + ulOffset, m_ulRecordSize);
    if (!RemoveBytes(ulOffset, m_ulRecordSize))
        return false;
    --m_ulCount;
    return true;
}

bool CQZFlatArray::GetAt(uint32_t ulIndex, void* pRecord) const
{
    if (m_ulRecordSize == 0 || ulIndex >= m_ulCount)
        return false;
    if (pRecord)
        std::memcpy(pRecord, m_pData + ulIndex * m_ulRecordSize, m_ulRecordSize);
    return true;
}

bool CQZFlatArray::Remove(uint32_t ulIndex)
{
    if (ulIndex >= m_ulCount)
        return false;
    if (!RemoveBytes(ulIndex * m_ulRecordSize, m_ulRecordSize))
        return false;
    --m_ulCount;
    return true;
}

bool CQZFlatArray::FindRecord(const void* pKey, Comparison pfCompare, uint32_t ulStart, uint32_t* pulIndex,
                              void* pRecord) const
{
    if (!pfCompare)
        return false;
    for (uint32_t i = ulStart; i < m_ulCount; ++i) {
        const uint8_t* record = m_pData + i * m_ulRecordSize;
        if (pfCompare(record, pKey)) {
            if (pulIndex)
                *pulIndex = i;
            if (pRecord)
                std::memcpy(pRecord, record, m_ulRecordSize);
            return true;
        }
    }
    return false;
}

bool CQZFlatArray::RemoveBytes(uint32_t ulOffset, uint32_t ulLength)
{
    if (ulLength == 0)
        return m_ulDataSize == 0;
    if (ulOffset >= m_ulDataSize || ulLength > m_ulDataSize - ulOffset)
        return false;
    if (ulLength == m_ulDataSize) {
        std::free(m_pData);
        m_pData = nullptr;
        m_ulDataSize = 0;
        return true;
    }
    const uint32_t ulNewSize = m_ulDataSize - ulLength;
    auto* block = static_cast<uint8_t*>(std::malloc(ulNewSize));
    if (!block)
        return false;
    std::memcpy(block, m_pData, ulOffset);
    std::memcpy(block + ulOffset, m_pData + ulOffset + ulLength, m_ulDataSize - ulOffset - ulLength);
    std::free(m_pData);
    m_pData = block;
    m_ulDataSize = ulNewSize;
    return true;
}
