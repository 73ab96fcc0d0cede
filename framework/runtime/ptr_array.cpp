#include "framework/runtime/ptr_array.h"

#include <algorithm>

CQZPtrArray::~CQZPtrArray()
{
    delete[] m_pData;
}

void CQZPtrArray::Reallocate(int32_t capacity)
{
    auto** data = new void*[capacity];
    std::copy(m_pData, m_pData + m_nSize, data);
    std::fill(data + m_nSize, data + capacity, nullptr);
    delete[] m_pData;
    m_pData = data;
    m_nCapacity = capacity;
}

void CQZPtrArray::SetAtGrow(int32_t index, void* value)
{
    const int32_t needed = index + 1;
    if (needed > m_nCapacity) {
        int32_t increase;
        if (m_nGrowBy == -1) {
            while (m_nCapacity + m_nGrowthStep < needed)
                m_nGrowthStep *= 2;
            increase = m_nGrowthStep;
        } else {
            const int32_t missing = needed - m_nCapacity;
            increase = (missing + m_nGrowBy - 1) / m_nGrowBy * m_nGrowBy;
        }
        Reallocate(m_nCapacity + increase);
    }
    if (m_nSize < needed)
        m_nSize = needed;
    m_pData[index] = value;
}

void CQZPtrArray::SetSize(int32_t newSize, int32_t growBy)
{
    if (growBy != -1)
        m_nGrowBy = growBy >= 1 ? growBy : -1;
    if (newSize > m_nCapacity)
        Reallocate(newSize);
    else if (newSize < m_nSize)
        std::fill(m_pData + newSize, m_pData + m_nSize, nullptr);
    m_nSize = newSize;
}

void CQZPtrArray::RemoveAll()
{
    delete[] m_pData;
    m_pData = nullptr;
    m_nCapacity = 0;
    m_nSize = 0;
}
