#include "framework/clientkit/client_buffer.h"

#include <cstdlib>
#include <cstring>

CQZClientBuffer::~CQZClientBuffer() { std::free(m_pData); }

QZRESULT CQZClientBuffer::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_POINTER;
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZBuffer), QZ_QI_ENTRY(IQZBuffer)};
    return QIFind(entries, iid, out);
}

QZRESULT CQZClientBuffer::Get(uint8_t*& pData, uint32_t& ulLength)
{
    pData = m_pData;
    ulLength = m_ulSize;
    return QZR_OK;
}

QZRESULT CQZClientBuffer::Set(const uint8_t* pData, uint32_t ulLength)
{
    if (!pData)
        return QZR_INVALID_PARAMETER;
    const QZRESULT res = SetSize(ulLength);
    if (QZ_SUCCEEDED(res) && ulLength)
        std::memmove(m_pData, pData, ulLength);
    return res;
}

QZRESULT CQZClientBuffer::SetSize(uint32_t ulLength)
{
    if (ulLength == m_ulSize)
        return QZR_OK;
    if (ulLength == 0) {
        std::free(m_pData);
        m_pData = nullptr;
        m_ulSize = 0;
        return QZR_OK;
    }
    auto* grown = static_cast<uint8_t*>(std::realloc(m_pData, ulLength));
    if (!grown)
        return QZR_OUTOFMEMORY;
    m_pData = grown;
    m_ulSize = ulLength;
    return QZR_OK;
}

QZRESULT CQZClientBuffer::Add(const uint8_t* pData, uint32_t ulLength)
{
    if (ulLength == 0)
        return QZR_OK;
    if (!pData)
        return QZR_INVALID_PARAMETER;
    const uint32_t ulOld = m_ulSize;
    if (ulLength > UINT32_MAX - ulOld)
        return QZR_OUTOFMEMORY;
    const QZRESULT res = SetSize(ulOld + ulLength);
    if (QZ_SUCCEEDED(res))
        std::memcpy(m_pData + ulOld, pData, ulLength);
    return res;
}
