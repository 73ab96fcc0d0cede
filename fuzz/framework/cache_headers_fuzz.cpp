// A cache entry's header bytes as stored on disk: whatever the bytes, reading them stays
// inside the buffer, and a set read back writes bytes that read back to the same pairs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "framework/net/net_test_context.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/sources/httpfsys/http_cache_headers.h"

namespace {

// Keeps the pairs in iteration order, so comparing two results also compares order. Values are
// read as C strings, so bytes behind an embedded NUL are left out. Each step hands over a buffer
// reference, released before the next one overwrites the pointer.
std::vector<std::pair<std::string, std::string>> CacheFuzzPairs(IQZValues* pValues)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    const char* pszName = nullptr;
    IQZBuffer* pValue = nullptr;
    for (QZRESULT res = pValues->GetFirstPropertyCString(pszName, pValue); QZ_SUCCEEDED(res) && pszName;
         res = pValues->GetNextPropertyCString(pszName, pValue)) {
        pairs.emplace_back(pszName, reinterpret_cast<const char*>(pValue->GetBuffer()));
        QZReleaseAndNull(pValue);
    }
    return pairs;
}

// Null means that no buffer could be made or that the reader produced no set; otherwise the caller
// owns the result.
IQZValues* CacheFuzzRead(const uint8_t* pData, size_t size, IUnknown* pContext)
{
    IQZBuffer* pBuffer = nullptr;
    if (QZ_FAILED(CreateAndSetBufferCCF(pBuffer, pData, static_cast<uint32_t>(size), pContext)) || !pBuffer)
        return nullptr;
    IQZValues* pValues = nullptr;
    CreateValuesFromHTTPCacheHeaders(pBuffer, pContext, pValues);
    pBuffer->Release();
    return pValues;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first call and reused by later runs.
    static auto* context = [] {
        auto* made = new net_test::NetTestContext;
        made->AddRef();
        return made;
    }();
    IQZValues* pValues = CacheFuzzRead(data, size, context);
    // Refused input is an ordinary end. Past this point a failure aborts, since a set that was
    // read must also be writable.
    if (!pValues)
        return 0;
    IQZBuffer* pWritten = nullptr;
    if (QZ_FAILED(CreateHTTPCacheHeaderBuffer(pValues, context, pWritten)) || !pWritten)
        std::abort();
    IQZValues* pAgain = CacheFuzzRead(pWritten->GetBuffer(), pWritten->GetSize(), context);
    // The null test comes first because CacheFuzzPairs dereferences its argument.
    if (!pAgain || CacheFuzzPairs(pAgain) != CacheFuzzPairs(pValues))
        std::abort();
    pAgain->Release();
    pWritten->Release();
    pValues->Release();
    return 0;
}
