/*
 * Turns a property set of header strings into one flat buffer and back. The buffer holds a
 * four-byte mark, then for each property a length and name followed by a length and value, then 16
 * zero bytes. Lengths are four bytes, most significant first. The reader checks the whole buffer
 * before it builds a property set, so a damaged one yields none.
 */
#include "framework/sources/httpfsys/http_cache_headers.h"

#include <cstring>
#include <string>
#include <vector>

#include "framework/runtime/big_endian.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"

namespace {

constexpr uint8_t kHeaderMark[4] = {0x03, 0x03, 0x03, 0x03};
constexpr size_t kEndLength = 16;

// Writes the highest byte first to match QZReadBE32 in ReadLength: 258 becomes 00 00 01 02.
void AppendLength(std::vector<uint8_t>& bytes, size_t length)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(length >> shift));
}

// The length at the offset, moving past it; false when fewer than four bytes are left.
bool ReadLength(const uint8_t* pData, size_t size, size_t& at, size_t& length)
{
    // Callers keep the offset at or below the size, so this subtraction cannot wrap.
    if (size - at < 4)
        return false;
    length = QZReadBE32(pData + at);
    at += 4;
    return true;
}

}  // namespace

QZRESULT CreateHTTPCacheHeaderBuffer(IQZValues* pValues, IUnknown* pContext, IQZBuffer*& pBuffer)
{
    pBuffer = nullptr;
    if (!pValues)
        return QZR_INVALID_PARAMETER;
    std::vector<uint8_t> bytes(std::begin(kHeaderMark), std::end(kHeaderMark));
    const char* pszName = nullptr;
    IQZBuffer* pValue = nullptr;
    for (QZRESULT res = pValues->GetFirstPropertyCString(pszName, pValue); QZ_SUCCEEDED(res) && pszName;
         res = pValues->GetNextPropertyCString(pszName, pValue)) {
        // The name is stored without its terminator; the length in front marks its end. "Age" with
        // the three value bytes "10" and NUL takes 4+3+4+3 = 14 bytes, so a buffer with just that
        // pair is 4+14+16 = 34 bytes long.
        const size_t nameLength = std::strlen(pszName);
        AppendLength(bytes, nameLength);
        bytes.insert(bytes.end(), pszName, pszName + nameLength);
        const uint32_t ulSize = pValue ? pValue->GetSize() : 0;
        AppendLength(bytes, ulSize);
        if (ulSize)
            bytes.insert(bytes.end(), pValue->GetBuffer(), pValue->GetBuffer() + ulSize);
        // Each value is released before the next call reuses the pointer.
        QZReleaseAndNull(pValue);
    }
    bytes.insert(bytes.end(), kEndLength, 0);
    return CreateAndSetBufferCCF(pBuffer, bytes.data(), static_cast<uint32_t>(bytes.size()), pContext);
}

QZRESULT CreateValuesFromHTTPCacheHeaders(IQZBuffer* pBuffer, IUnknown* pContext, IQZValues*& pValues)
{
    pValues = nullptr;
    if (!pBuffer || !pBuffer->GetBuffer())
        return QZR_FAIL;
    const uint8_t* pData = pBuffer->GetBuffer();
    const size_t size = pBuffer->GetSize();
    if (size < sizeof kHeaderMark || std::memcmp(pData, kHeaderMark, sizeof kHeaderMark) != 0)
        return QZR_FAIL;
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t at = sizeof kHeaderMark;
    for (;;) {
        size_t nameLength = 0;
        if (!ReadLength(pData, size, at, nameLength))
            return QZR_FAIL;
        // The end: a zero name length (the rest of the 16 zero bytes need not all be there).
        if (nameLength == 0)
            break;
        // Compared with the bytes left rather than by adding to the offset, so a huge stored
        // length cannot overflow the sum.
        if (nameLength > size - at)
            return QZR_FAIL;
        std::string name(reinterpret_cast<const char*>(pData + at), nameLength);
        at += nameLength;
        size_t valueLength = 0;
        // The order of these tests matters: the length is read first, then shown to be non-zero
        // and within the buffer, and only then is the value's last byte looked at. That byte must
        // be NUL. A name containing NUL is refused because it is later passed on as a C string.
        if (name.find('\0') != std::string::npos || !ReadLength(pData, size, at, valueLength) || valueLength == 0 ||
            valueLength > size - at || pData[at + valueLength - 1] != 0)
            return QZR_FAIL;
        const char* pszValue = reinterpret_cast<const char*>(pData + at);
        // Text ends at the first NUL, so the four bytes "a", NUL, "b", NUL give just "a".
        pairs.emplace_back(std::move(name), std::string(pszValue, strnlen(pszValue, valueLength)));
        at += valueLength;
    }
    IUnknown* pList = nullptr;
    if (QZ_FAILED(CreateInstanceCCF(IID_IQZKeyValueList, reinterpret_cast<void**>(&pList), pContext)) || !pList)
        return QZR_OUTOFMEMORY;
    IQZValues* pMade = nullptr;
    // The values face carries its own reference, so the list's first one can be released straight
    // away. pMade stays null if the query gives nothing.
    pList->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&pMade));
    pList->Release();
    if (!pMade)
        return QZR_OUTOFMEMORY;
    for (const auto& pair : pairs) {
        if (QZ_FAILED(SetCStringPropertyCCF(pMade, pair.first.c_str(), pair.second.c_str(), pContext))) {
            pMade->Release();
            return QZR_OUTOFMEMORY;
        }
    }
    // Set only once every pair is stored; on each failure the caller's pointer stays null.
    pValues = pMade;
    return QZR_OK;
}
