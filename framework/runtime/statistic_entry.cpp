/*
 * Looks a property up by name once, in the constructor, and from then on reads and writes it by
 * id. No value is cached, so each read reflects what the registry holds at that moment. Id 0 marks
 * an unbound entry, and the accessors test it together with the type before they touch the
 * registry pointer, which may be null in that state.
 */
#include "framework/runtime/statistic_entry.h"

#include <cstring>
#include <new>

#include "framework/runtime/factory_conveniences.h"

namespace {

constexpr uint32_t kStrSize = 256;

}  // namespace

// The lookup comes before the creation, so an existing property keeps its value and m_bOwns stays
// false.
CStatisticEntry::CStatisticEntry(IUnknown* pContext, const char* pszName, uint32_t ulType)
    : m_pContext(pContext), m_ulType(ulType)
{
    if (m_pContext) {
        m_pContext->AddRef();
        if (QZ_FAILED(m_pContext->QueryInterface(IID_IQZRegistry, reinterpret_cast<void**>(&m_pRegistry))))
            m_pRegistry = nullptr;
    }
    if (!m_pRegistry || (ulType != STAT_TYPE_STRING && ulType != STAT_TYPE_INTEGER && ulType != STAT_TYPE_COMPOSITE))
        return;
    m_ulId = m_pRegistry->GetId(pszName);
    if (m_ulId)
        return;
    if (ulType == STAT_TYPE_STRING)
        m_ulId = m_pRegistry->AddStr(pszName, nullptr);
    else if (ulType == STAT_TYPE_INTEGER)
        m_ulId = m_pRegistry->AddInt(pszName, 0);
    else
        m_ulId = m_pRegistry->AddComp(pszName);
    m_bOwns = m_ulId != 0;
}

CStatisticEntry::~CStatisticEntry()
{
    // m_bOwns implies a non-zero id and so a valid registry pointer. The deletion has to come
    // before that pointer is released.
    if (m_bOwns)
        m_pRegistry->DeleteById(m_ulId);
    QZReleaseAndNull(m_pRegistry);
    QZReleaseAndNull(m_pContext);
}

// Only the value moves: this entry keeps its own id, type and ownership. A composite source copies
// nothing.
CStatisticEntry& CStatisticEntry::operator=(const CStatisticEntry& other)
{
    if (this == &other)
        return *this;
    if (other.m_ulType == STAT_TYPE_STRING) {
        // An empty source gives null, which empties the target as well; delete[] accepts null.
        char* text = other.GetStr();
        SetStr(text);
        delete[] text;
    } else if (other.m_ulType == STAT_TYPE_INTEGER) {
        SetInt(other.GetInt());
    }
    return *this;
}

QZRESULT CStatisticEntry::SetInt(int32_t nValue)
{
    if (!m_ulId || m_ulType != STAT_TYPE_INTEGER)
        return QZR_FAIL;
    return m_pRegistry->SetIntById(m_ulId, nValue);
}

int32_t CStatisticEntry::GetInt() const
{
    int32_t value = 0;
    if (!m_ulId || m_ulType != STAT_TYPE_INTEGER || QZ_FAILED(m_pRegistry->GetIntById(m_ulId, value)))
        return 0;
    return value;
}

QZRESULT CStatisticEntry::SetStr(const char* pszValue)
{
    if (!m_ulId || m_ulType != STAT_TYPE_STRING)
        return QZR_FAIL;
    if (!pszValue)
        return m_pRegistry->SetStrById(m_ulId, nullptr);
    IQZBuffer* buffer = nullptr;
    QZRESULT res = CreateStringBufferCCF(buffer, pszValue, m_pContext);
    if (QZ_FAILED(res))
        return res;
    res = m_pRegistry->SetStrById(m_ulId, buffer);
    // Gives up this function's reference whether or not the registry accepted the value.
    buffer->Release();
    return res;
}

char* CStatisticEntry::GetStr() const
{
    if (!m_ulId || m_ulType != STAT_TYPE_STRING)
        return nullptr;
    IQZBuffer* buffer = nullptr;
    if (QZ_FAILED(m_pRegistry->GetStrById(m_ulId, buffer)) || !buffer)
        return nullptr;
    char* text = nullptr;
    uint32_t size = buffer->GetSize();
    if (size > 0) {
        text = new (std::nothrow) char[kStrSize];
        if (text) {
            // Bounded by the buffer too, so a value stored without its NUL is read safely.
            const uint8_t* data = buffer->GetBuffer();
            // n stops at 255 at most, which leaves the last byte for the NUL. For "Hello" it stops
            // at 5.
            uint32_t n = 0;
            while (n < size && n < kStrSize - 1 && data[n])
                ++n;
            std::memcpy(text, data, n);
            text[n] = '\0';
        }
    }
    buffer->Release();
    return text;
}

// Skipping an equal value also spares the property's watchers a modification event.
int SetIntIfNecessary(CStatisticEntry* pEntry, int32_t nValue)
{
    if (!pEntry || pEntry->GetInt() == nValue)
        return 0;
    pEntry->SetInt(nValue);
    return 1;
}
