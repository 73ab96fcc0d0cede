/*
 * Collects characters one at a time into storage that grows when it is full. One class owns a
 * plain array; the other writes into a buffer object obtained from the context's factory, then
 * copies the text into a second buffer for the caller.
 */
#include "framework/runtime/char_stack.h"

#include <cstring>

CharStack::CharStack(uint32_t ulInitialCapacity)
{
    if (ulInitialCapacity) {
        m_pStart = new char[ulInitialCapacity];
        m_ulCapacity = ulInitialCapacity;
    }
    // Without initial storage both pointers stay null, so length and capacity are both 0 and the
    // first Push allocates.
    m_pWrite = m_pStart;
}

CharStack::~CharStack()
{
    delete[] m_pStart;
}

void CharStack::Push(char c)
{
    if (Length() == m_ulCapacity)
        NewBuf();
    *m_pWrite++ = c;
}

// Replaces the storage even when it has room, so pointers from Start are stale afterwards. The
// comparison is strict, which leaves at least one free byte: 31 written gives 32, 32 written gives
// 64.
char* CharStack::NewBuf()
{
    const uint32_t ulLength = Length();
    uint32_t ulCapacity = 32;
    while (ulCapacity <= ulLength)
        ulCapacity *= 2;
    char* pNew = new char[ulCapacity];
    if (ulLength)
        std::memcpy(pNew, m_pStart, ulLength);
    delete[] m_pStart;
    m_pStart = pNew;
    m_ulCapacity = ulCapacity;
    m_pWrite = m_pStart + ulLength;
    return m_pWrite;
}

CQZCharStack::CQZCharStack(IUnknown* pContext)
{
    void* pFactory = nullptr;
    if (!pContext || QZ_FAILED(pContext->QueryInterface(IID_IQZCommonClassFactory, &pFactory)))
        return;
    m_pFactory = static_cast<IQZCommonClassFactory*>(pFactory);
    void* pBuffer = nullptr;
    // If this fails, the factory reference is still held for the destructor and the null buffer
    // makes later calls fail.
    if (QZ_SUCCEEDED(m_pFactory->CreateInstance(IID_IQZBuffer, &pBuffer)))
        m_pBuffer = static_cast<IQZBuffer*>(pBuffer);
}

CQZCharStack::~CQZCharStack()
{
    QZReleaseAndNull(m_pBuffer);
    QZReleaseAndNull(m_pFactory);
}

QZRESULT CQZCharStack::AddChar(char c)
{
    if (!m_pBuffer)
        return QZR_UNEXPECTED;
    const uint32_t ulSize = m_pBuffer->GetSize();
    if (m_ulCount >= ulSize) {
        QZRESULT res = m_pBuffer->SetSize(ulSize ? ulSize * 2 : 1);
        if (QZ_FAILED(res))
            return res;
    }
    // The pointer is fetched after SetSize, so the write goes to the resized buffer.
    m_pBuffer->GetBuffer()[m_ulCount++] = static_cast<uint8_t>(c);
    return QZR_OK;
}

QZRESULT CQZCharStack::Finish(IQZBuffer*& pBuffer)
{
    pBuffer = nullptr;
    if (!m_pBuffer || !m_pFactory)
        return QZR_UNEXPECTED;
    QZRESULT res = AddChar('\0');
    if (QZ_FAILED(res))
        return res;
    const auto* pText = reinterpret_cast<const char*>(m_pBuffer->GetBuffer());
    // The NUL just added counts in m_ulCount, so the scan ends inside the text. For "abc" the
    // count is 4, the length 3 and the new size 4.
    const uint32_t ulLength = static_cast<uint32_t>(strnlen(pText, m_ulCount));
    void* pNew = nullptr;
    res = m_pFactory->CreateInstance(IID_IQZBuffer, &pNew);
    if (QZ_FAILED(res))
        return res;
    auto* pResult = static_cast<IQZBuffer*>(pNew);
    res = pResult->SetSize(ulLength + 1);
    if (QZ_FAILED(res)) {
        // The new buffer has not been handed out yet, so its reference is dropped here.
        pResult->Release();
        return res;
    }
    std::memcpy(pResult->GetBuffer(), pText, ulLength + 1);
    pBuffer = pResult;
    return QZR_OK;
}
