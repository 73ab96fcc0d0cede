/*
 * Reads and writes integers of fixed byte order within a given length, and rebuilds property sets
 * from a packed binary or text form. The integer functions are thin instances of the Unpack,
 * UnpackInc and Pack templates, which hold the checks. UnpackValuesCCF makes a new set, picks the
 * form by the first byte, and has either the binary record loop or TextReader fill it; the
 * caller's set is replaced after the whole read has succeeded. The context supplies the set and
 * the buffers, and each buffer made for a property is released here once the set has been handed
 * it.
 */
#include "framework/runtime/packing.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/text_codecs.h"

namespace {

// Shifts the bytes in from the first one on: 00 00 01 02 gives 0, 0, 1 and then 1 * 256 + 2 = 258.
// Working bytewise makes it independent of the machine's byte order and of alignment. The caller
// must have checked that sizeof(T) bytes are there.
template <class T>
T ReadBE(const uint8_t* p)
{
    T v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v = static_cast<T>((v << 8) | p[i]);
    return v;
}

// The same from the last byte down, so 02 01 00 00 also gives 258. The decrement sits in the
// condition because an unsigned i could never fall below zero.
template <class T>
T ReadLE(const uint8_t* p)
{
    T v = 0;
    for (size_t i = sizeof(T); i-- > 0;)
        v = static_cast<T>((v << 8) | p[i]);
    return v;
}

// Fills from the end, taking the low byte each time: 0xA0B0 puts B0 in p[1] and then A0 in p[0].
template <class T>
void WriteBE(uint8_t* p, T v)
{
    for (size_t i = sizeof(T); i-- > 0;) {
        p[i] = static_cast<uint8_t>(v);
        v = static_cast<T>(v >> 8);
    }
}

// The reader is a template argument, so byte order is chosen at compile time and the checks are
// written once. The length is tested before Read, which does no checking of its own.
template <class T, T (*Read)(const uint8_t*)>
QZRESULT Unpack(const uint8_t* pBuf, uint32_t ulLen, T* pValue)
{
    if (!pBuf || !pValue || ulLen < sizeof(T))
        return QZR_FAIL;
    *pValue = Read(pBuf);
    return QZR_OK;
}

template <class T, T (*Read)(const uint8_t*)>
QZRESULT UnpackInc(const uint8_t** ppBuf, uint32_t* pulLen, T* pValue)
{
    // Unpack also catches a null *ppBuf. Cursor and count move together and after the value is
    // stored, so a failed read can be retried or reported from the same place.
    if (!ppBuf || !pulLen || QZ_FAILED((Unpack<T, Read>(*ppBuf, *pulLen, pValue))))
        return QZR_FAIL;
    *ppBuf += sizeof(T);
    *pulLen -= sizeof(T);
    return QZR_OK;
}

template <class T>
QZRESULT Pack(uint8_t* pBuf, uint32_t ulLen, T value)
{
    if (!pBuf || ulLen < sizeof(T))
        return QZR_FAIL;
    WriteBE(pBuf, value);
    return QZR_OK;
}

// Gives a single byte the reader signature that UnpackInc expects; one byte has no order to
// choose.
uint8_t ReadByte(const uint8_t* p)
{
    return *p;
}

}  // namespace

QZRESULT UnpackUINT64LE(const uint8_t* pBuf, uint32_t ulLen, uint64_t* pullValue)
{
    return Unpack<uint64_t, ReadLE<uint64_t>>(pBuf, ulLen, pullValue);
}

QZRESULT UnpackUINT64LEInc(const uint8_t** ppBuf, uint32_t* pulLen, uint64_t* pullValue)
{
    return UnpackInc<uint64_t, ReadLE<uint64_t>>(ppBuf, pulLen, pullValue);
}

QZRESULT UnpackUINT32BE(const uint8_t* pBuf, uint32_t ulLen, uint32_t* pulValue)
{
    return Unpack<uint32_t, ReadBE<uint32_t>>(pBuf, ulLen, pulValue);
}

QZRESULT UnpackUINT32BEInc(const uint8_t** ppBuf, uint32_t* pulLen, uint32_t* pulValue)
{
    return UnpackInc<uint32_t, ReadBE<uint32_t>>(ppBuf, pulLen, pulValue);
}

QZRESULT UnpackUINT32LE(const uint8_t* pBuf, uint32_t ulLen, uint32_t* pulValue)
{
    return Unpack<uint32_t, ReadLE<uint32_t>>(pBuf, ulLen, pulValue);
}

QZRESULT UnpackUINT32LEInc(const uint8_t** ppBuf, uint32_t* pulLen, uint32_t* pulValue)
{
    return UnpackInc<uint32_t, ReadLE<uint32_t>>(ppBuf, pulLen, pulValue);
}

QZRESULT UnpackUINT16BE(const uint8_t* pBuf, uint32_t ulLen, uint16_t* punValue)
{
    return Unpack<uint16_t, ReadBE<uint16_t>>(pBuf, ulLen, punValue);
}

QZRESULT UnpackUINT16BEInc(const uint8_t** ppBuf, uint32_t* pulLen, uint16_t* punValue)
{
    return UnpackInc<uint16_t, ReadBE<uint16_t>>(ppBuf, pulLen, punValue);
}

QZRESULT UnpackUINT16LE(const uint8_t* pBuf, uint32_t ulLen, uint16_t* punValue)
{
    return Unpack<uint16_t, ReadLE<uint16_t>>(pBuf, ulLen, punValue);
}

QZRESULT UnpackUINT16LEInc(const uint8_t** ppBuf, uint32_t* pulLen, uint16_t* punValue)
{
    return UnpackInc<uint16_t, ReadLE<uint16_t>>(ppBuf, pulLen, punValue);
}

QZRESULT UnpackUINT8Inc(const uint8_t** ppBuf, uint32_t* pulLen, uint8_t* pucValue)
{
    return UnpackInc<uint8_t, ReadByte>(ppBuf, pulLen, pucValue);
}

QZRESULT PackUINT16BE(uint8_t* pBuf, uint32_t ulLen, uint16_t unValue)
{
    // The width comes from the type of unValue, deduced as T. Another parameter type would change
    // how many bytes are checked for and written.
    return Pack(pBuf, ulLen, unValue);
}

QZRESULT PackUINT32BE(uint8_t* pBuf, uint32_t ulLen, uint32_t ulValue)
{
    return Pack(pBuf, ulLen, ulValue);
}

namespace {

// Checks the kind byte and the name of a record at the cursor; the byte after the name's
// NUL, or null when the record does not start there.
const uint8_t* RecordValue(IQZValues* pValues, const uint8_t* pCursor, const uint8_t* pEnd, uint8_t ucKind)
{
    // The kind is compared after the bound check, so an empty range is never read.
    if (!pValues || !pCursor || !pEnd || pCursor >= pEnd || *pCursor != ucKind)
        return nullptr;
    const uint8_t* pName = pCursor + 1;
    // The search stops at pEnd, so a name without its NUL yields null. When the NUL is the last
    // byte the result equals pEnd, and the callers must check for room before they read a value.
    const void* pNul = std::memchr(pName, 0, static_cast<size_t>(pEnd - pName));
    return pNul ? static_cast<const uint8_t*>(pNul) + 1 : nullptr;
}

// Valid once RecordValue has accepted the record, since that proves the name ends in a NUL before
// pEnd.
const char* NameOf(const uint8_t* pCursor)
{
    return reinterpret_cast<const char*>(pCursor + 1);
}

}  // namespace

QZRESULT UnpackPropertyULONG32CCF(IQZValues* pValues, const uint8_t*& pCursor, const uint8_t* pEnd,
                                  IUnknown* /*pContext*/)
{
    const uint8_t* pValue = RecordValue(pValues, pCursor, pEnd, 'u');
    // The difference of the pointers is compared, not pValue + 4 with pEnd, so no pointer is
    // formed beyond the data.
    if (!pValue || pEnd - pValue < 4)
        return QZR_FAIL;
    // The name has to be taken before the cursor moves, as it is found relative to the record's
    // start. It points into the input and is not copied here.
    const char* pszName = NameOf(pCursor);
    pCursor = pValue + 4;
    return pValues->SetPropertyULONG32(pszName, ReadBE<uint32_t>(pValue));
}

QZRESULT UnpackPropertyCStringCCF(IQZValues* pValues, const uint8_t*& pCursor, const uint8_t* pEnd,
                                  IUnknown* pContext)
{
    const uint8_t* pValue = RecordValue(pValues, pCursor, pEnd, 'c');
    if (!pValue || pValue >= pEnd)
        return QZR_FAIL;
    // A second bounded search: the string needs its own NUL inside the data, because
    // CreateStringBufferCCF gets no length.
    const void* pNul = std::memchr(pValue, 0, static_cast<size_t>(pEnd - pValue));
    if (!pNul)
        return QZR_FAIL;
    IQZBuffer* pBuffer = nullptr;
    QZRESULT res = CreateStringBufferCCF(pBuffer, reinterpret_cast<const char*>(pValue), pContext);
    if (QZ_FAILED(res))
        return res;
    const char* pszName = NameOf(pCursor);
    // Moves after the buffer exists, so a failed creation leaves the cursor on the record; a
    // failure of SetPropertyCString comes after the move.
    pCursor = static_cast<const uint8_t*>(pNul) + 1;
    res = pValues->SetPropertyCString(pszName, pBuffer);
    pBuffer->Release();
    return res;
}

QZRESULT UnpackPropertyBufferCCF(IQZValues* pValues, const uint8_t*& pCursor, const uint8_t* pEnd,
                                 IUnknown* pContext)
{
    const uint8_t* pValue = RecordValue(pValues, pCursor, pEnd, 'b');
    if (!pValue || pEnd - pValue < 4)
        return QZR_FAIL;
    const uint32_t ulLength = ReadBE<uint32_t>(pValue);
    const uint8_t* pBytes = pValue + 4;
    // Compared in 64 bits against what is left. A length of FF FF FF FF with one byte remaining
    // fails here, before a buffer is made.
    if (static_cast<uint64_t>(pEnd - pBytes) < ulLength)
        return QZR_FAIL;
    IQZBuffer* pBuffer = nullptr;
    QZRESULT res = CreateBufferCCF(pBuffer, pContext);
    if (QZ_FAILED(res))
        return res;
    res = pBuffer->Set(pBytes, ulLength);
    if (QZ_SUCCEEDED(res)) {
        const char* pszName = NameOf(pCursor);
        pCursor = pBytes + ulLength;
        res = pValues->SetPropertyBuffer(pszName, pBuffer);
    }
    pBuffer->Release();
    return res;
}

// Fills the caller's set record by record and never releases it. On failure the properties of
// earlier records stay in the set, so the owner decides what becomes of it.
QZRESULT UnpackValuesBinaryCCF(IQZValues* pValues, const uint8_t* pBuf, uint32_t ulLen, IUnknown* pContext)
{
    if (!pBuf || ulLen == 0 || pBuf[0] == '[')
        return QZR_FAIL;
    const uint8_t* pCursor = pBuf;
    const uint8_t* pEnd = pBuf + ulLen;
    QZRESULT res = QZR_OK;
    // Input that ends exactly after a record is complete; there is no end marker or record count.
    while (pCursor < pEnd) {
        const uint8_t* pBefore = pCursor;
        switch (*pCursor) {
        case 'u':
            res = UnpackPropertyULONG32CCF(pValues, pCursor, pEnd, pContext);
            break;
        case 'c':
            res = UnpackPropertyCStringCCF(pValues, pCursor, pEnd, pContext);
            break;
        case 'b':
            res = UnpackPropertyBufferCCF(pValues, pCursor, pEnd, pContext);
            break;
        default:
            return QZR_FAIL;
        }
        if (QZ_FAILED(res))
            return res;
        // A reader that reported success without moving the cursor would keep this loop running
        // forever.
        if (pCursor == pBefore)
            return QZR_FAIL;
    }
    return res;
}

namespace {

// Reads the text form; the set is left to the caller.
class TextReader {
public:
    TextReader(const char* pText, const char* pEnd, IQZValues* pValues, IUnknown* pContext)
        : m_p(pText), m_pEnd(pEnd), m_pValues(pValues), m_pContext(pContext)
    {
    }

    QZRESULT Read()
    {
        if (!More() || *m_p != '[' || !m_pValues)
            return QZR_FAIL;
        ++m_p;
        // The loop also ends well when the text stops straight after "[" or a comma, so "[" and
        // "[a=1," succeed. "[]" fails, because an entry is expected and no "=" follows.
        while (More()) {
            const char* pEquals = m_p;
            while (More(pEquals) && *pEquals != '=')
                ++pEquals;
            if (!More(pEquals))
                return QZR_FAIL;
            // Everything up to "=" is the name, with no trimming or escapes, so a space after a
            // comma becomes part of it.
            const std::string name(m_p, pEquals);
            m_p = pEquals + 1;
            QZRESULT res = (More() && *m_p == '"') ? ReadQuoted(name) : ReadUnquoted(name);
            if (QZ_FAILED(res))
                return res;
            // An entry needs "," or "]" after it; text that ends right behind a closing quote is
            // refused.
            if (!More())
                return QZR_FAIL;
            if (*m_p == ']') {
                ++m_p;
                return QZR_OK;
            }
            if (*m_p != ',')
                return QZR_FAIL;
            ++m_p;
        }
        return QZR_OK;
    }

    const char* Cursor() const { return m_p; }

private:
    // The bound is tested before the character is read. A NUL counts as the end, even when pEnd
    // lies further on.
    bool More(const char* p) const { return p < m_pEnd && *p != '\0'; }
    bool More() const { return More(m_p); }

    QZRESULT ReadQuoted(const std::string& name)
    {
        std::string value;
        const char* p = m_p + 1;
        while (More(p) && *p != '"') {
            if (*p == '\\' && !More(++p))
                return QZR_FAIL;
            value += *p++;
        }
        if (!More(p))
            return QZR_FAIL;
        m_p = p + 1;
        IQZBuffer* pBuffer = nullptr;
        // More stops at a NUL, so value holds none and c_str() carries it whole.
        QZRESULT res = CreateStringBufferCCF(pBuffer, value.c_str(), m_pContext);
        if (QZ_FAILED(res))
            return res;
        res = m_pValues->SetPropertyCString(name.c_str(), pBuffer);
        pBuffer->Release();
        return res;
    }

    QZRESULT ReadUnquoted(const std::string& name)
    {
        const char* pStop = m_p;
        while (More(pStop) && *pStop != ',' && *pStop != ']')
            ++pStop;
        // Unlike a set that stops after a comma, a bare value needs its "," or "]": "[a=12" could
        // be a number cut short.
        if (!More(pStop))
            return QZR_FAIL;
        const char* pValue = m_p;
        m_p = pStop;
        // Stays true for an empty value, so "a=" stores the number 0. Digits alone are taken as a
        // number and never as base64; one other character sends the whole value to ReadBase64.
        bool bDecimal = true;
        for (const char* p = pValue; p < pStop; ++p)
            bDecimal = bDecimal && *p >= '0' && *p <= '9';
        if (bDecimal)
            return m_pValues->SetPropertyULONG32(name.c_str(), Decimal(pValue, pStop));
        return ReadBase64(name, pValue, static_cast<uint32_t>(pStop - pValue));
    }

    // Base 10; a value past 32 bits reads as the largest number.
    static uint32_t Decimal(const char* p, const char* pStop)
    {
        uint64_t ullValue = 0;
        // Limited at every step, so the product cannot overflow 64 bits however many digits
        // follow. For 4294967296 the last step is 429496729 * 10 + 6, which is cut to 4294967295.
        for (; p < pStop; ++p)
            ullValue = std::min<uint64_t>(ullValue * 10 + static_cast<uint64_t>(*p - '0'), 0xFFFFFFFFu);
        return static_cast<uint32_t>(ullValue);
    }

    QZRESULT ReadBase64(const std::string& name, const char* pText, uint32_t ulLength)
    {
        if (!m_pContext)
            return QZR_OUTOFMEMORY;
        IQZBuffer* pBuffer = nullptr;
        // Four characters carry three bytes, so "AAEC" asks for 4 * 3 / 4 + 10 = 13 bytes. The
        // size is set to the decoded 3 afterwards.
        QZRESULT res = CreateSizedBufferCCF(pBuffer, m_pContext, ulLength * 3 / 4 + 10, false, 0);
        if (QZ_FAILED(res))
            return res;
        const int32_t lDecoded = BinFrom64(pText, static_cast<int32_t>(ulLength), pBuffer->GetBuffer());
        res = lDecoded < 0 ? QZR_FAIL : pBuffer->SetSize(static_cast<uint32_t>(lDecoded));
        if (QZ_SUCCEEDED(res))
            res = m_pValues->SetPropertyBuffer(name.c_str(), pBuffer);
        pBuffer->Release();
        return res;
    }

    const char* m_p;
    const char* m_pEnd;
    IQZValues* m_pValues;
    IUnknown* m_pContext;
};

}  // namespace

QZRESULT UnpackValues(const char*& pCursor, const char* pEnd, IQZValues*& pValues, IUnknown* pContext)
{
    if (!pCursor)
        return QZR_POINTER;
    // The reader works on its own copy of the cursor, so a failure leaves the caller's where it
    // was. A null set is refused by Read.
    TextReader reader(pCursor, pEnd, pValues, pContext);
    QZRESULT res = reader.Read();
    if (QZ_FAILED(res)) {
        QZReleaseAndNull(pValues);
        return res;
    }
    pCursor = reader.Cursor();
    return res;
}

QZRESULT UnpackValuesCCF(IQZValues*& pValues, const uint8_t* pBuf, uint32_t ulLen, IUnknown* pContext)
{
    if (!pBuf || ulLen == 0 || !pContext)
        return QZR_FAIL;
    // Filled apart from the caller's set, so a failure halfway cannot leave that one partly
    // changed.
    IQZValues* pNew = nullptr;
    QZRESULT res = CreateValuesCCF(pNew, pContext);
    if (QZ_FAILED(res))
        return res;
    if (pBuf[0] == '[') {
        const char* pCursor = reinterpret_cast<const char*>(pBuf);
        // On failure UnpackValues has already released pNew, whereas the binary branch must do so
        // itself. The cursor is local, so text behind the "]" is not looked at.
        res = UnpackValues(pCursor, pCursor + ulLen, pNew, pContext);
    } else {
        res = UnpackValuesBinaryCCF(pNew, pBuf, ulLen, pContext);
        if (QZ_FAILED(res))
            QZReleaseAndNull(pNew);
    }
    if (QZ_FAILED(res))
        return res;
    // The old set goes once the new one is complete; the reference held by pNew passes to the
    // caller.
    QZReleaseAndNull(pValues);
    pValues = pNew;
    return res;
}
