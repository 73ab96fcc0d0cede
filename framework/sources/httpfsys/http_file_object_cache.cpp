// The HTTP file object's side of the disk cache: its settings, the lookup before a "chttp:"
// request (which always misses: the stores keep nothing), the freshness of each answer, the
// store of a finished download, and the response headers as bytes and back.
#include <strings.h>

#include <cstring>
#include <ctime>

#include "framework/runtime/qz_log.h"
#include "framework/sources/httpfsys/http_cache_entry.h"
#include "framework/sources/httpfsys/http_cache_freshness.h"
#include "framework/sources/httpfsys/http_cache_headers.h"
#include "framework/sources/httpfsys/http_cache_settings.h"
#include "framework/sources/httpfsys/http_file_object.h"
#include "framework/sources/httpfsys/http_log_category.h"

namespace {

// Equals 67108864 bytes, or 64 MiB. CacheSupport_ReadDone compares with a plain "greater than", so
// a download of exactly this size is still stored and one byte more is not.
constexpr uint32_t kHTTPCacheLargest = 0x4000000;
constexpr uint32_t kHTTPCacheCleanInterval = 300;

// Seconds since 1970 cut to 32 unsigned bits, the width of the expiry and cut-off fields it is
// compared with; it holds dates up to the year 2106.
uint32_t HTTPCacheNow() { return static_cast<uint32_t>(std::time(nullptr)); }

}  // namespace

void CHTTPFileObject::CacheSupport_InitObject()
{
    const HTTPCacheSettings settings = ReadHTTPCacheSettings(m_pPreferences, m_bServerMode, HTTPCacheNow());
    m_bCacheEnabled = settings.bEnabled;
    m_cacheFolder = settings.folder;
    m_ulCacheMaxSize = settings.ulMaxSize;
    m_ulDefTtl = settings.ulDefaultTtl;
    m_ulCacheCutOffDate = settings.ulCutOffDate;
}

void CHTTPFileObject::CacheSupport_SetRequest()
{
    // The old entry goes first, so its reference is not lost below, and a URL that fails the test
    // leaves the object with no entry at all.
    CacheSupport_Close();
    if (m_bCacheEnabled && !m_cacheFolder.empty() && strncasecmp(m_filename.c_str(), "chttp://", 8) == 0)
        m_pCacheEntry = HTTPCacheEntry(m_pContext, m_cacheFolder, m_ulCacheMaxSize, m_filename);
}

void CHTTPFileObject::CacheSupport_Close()
{
    if (m_pCacheEntry) {
        // Gives back this object's reference only. Clearing the pointer makes a second close do
        // nothing.
        m_pCacheEntry->Release();
        m_pCacheEntry = nullptr;
    }
}

// A reset object forgets the freshness of its last answer; its entry is cleaned of everything
// already expired.
void CHTTPFileObject::CacheSupport_Reset()
{
    // Zero is also what keeps CacheSupport_ReadDone from storing: its expiry test fails until
    // CacheSupport_HandleSuccess has set a new time.
    m_ulExpiryTime = 0;
    m_ulLastModified = 0;
    if (m_pCacheEntry)
        m_pCacheEntry->CleanCache(0, kHTTPCacheCleanInterval);
}

QZRESULT CHTTPFileObject::CacheSupport_OpenFile()
{
    if (!m_bCacheEnabled || m_filename.empty() || !m_pCacheEntry)
        return QZR_OK;
    // The key borrows the bytes of m_filename without their terminating zero, so the name must not
    // change during the read.
    const DBT key{m_filename.data(), m_filename.size()};
    DBT header;
    DBT content;
    // The result goes to the log and nowhere else: a failed read returns QZR_OK just as a miss
    // does, so a cache failure cannot fail the open.
    const QZRESULT res = m_pCacheEntry->ReadCache(key, header, content, m_bNormalizeCacheKey);
    QZLog2(kHTTPLogCategory, "    rc=%lu, pHeader=0x%08X, pContent=0x%08X", static_cast<unsigned long>(res),
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(header.data)),
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(content.data)));
    QZLog2(kHTTPLogCategory, "CacheSupport_OpenFile: Cache miss");
    return QZR_OK;
}

QZRESULT CHTTPFileObject::CacheSupport_HandleSuccess(HTTPResponseMessage& response)
{
    std::vector<std::pair<std::string, std::string>> headers;
    for (MIMEHeader* pHeader = response.getFirstHeader(); pHeader; pHeader = response.getNextHeader()) {
        std::string text;
        // Several values of one header become one text: "private" and "max-age=60" give "private,
        // max-age=60". An empty first value adds no separator.
        for (MIMEHeaderValue* pValue = pHeader->getFirstHeaderValue(); pValue; pValue = pHeader->getNextHeaderValue())
            text += (text.empty() ? "" : ", ") + pValue->value();
        // Cookies are session secrets: their values stay out of the log.
        const bool bSecret = strncasecmp(pHeader->name().c_str(), "Set-Cookie", 10) == 0;
        QZLog3(kHTTPLogCategory, "cache:    HTTP Header: %s = '%s'", pHeader->name().c_str(), bSecret ? "..." : text.c_str());
        // The list gets the full text, even for a header whose value was hidden in the log.
        headers.emplace_back(pHeader->name(), text);
    }
    const std::string cacheControl = response.getHeaderValue("Cache-Control");
    if (!cacheControl.empty())
        QZLog3(kHTTPLogCategory, "cache:    Cache-Control string is '%s'", cacheControl.c_str());
    // One clock reading serves both the freshness and the logged distances, so the figures agree
    // with each other.
    const uint32_t ulNow = HTTPCacheNow();
    const HTTPCacheTimes times = HTTPCacheFreshness(headers, cacheControl, ulNow, m_ulDefTtl);
    // A zero date is not logged. The added 1800 rounds the offset of a server ahead of us to the
    // nearest hour: 7199 s gives 8999 / 3600 = 2.
    if (times.ulDate)
        QZLog3(kHTTPLogCategory, "cache:    Date value is %lu [%lds/%ldh offset]", static_cast<unsigned long>(times.ulDate),
               static_cast<long>(times.llClockOffset), static_cast<long>((times.llClockOffset + 1800) / 3600));
    if (times.ulLastModified)
        QZLog3(kHTTPLogCategory, "cache:    Last-Modified value is %lu [%lus ago]",
               static_cast<unsigned long>(times.ulLastModified), static_cast<unsigned long>(ulNow - times.ulLastModified));
    if (times.ulExpiresHeader)
        QZLog3(kHTTPLogCategory, "cache:    Expiry value is %lu [%lus hence]",
               static_cast<unsigned long>(times.ulExpiresHeader), static_cast<unsigned long>(times.ulExpiresHeader - ulNow));
    if (times.bMaxAge)
        QZLog3(kHTTPLogCategory, "cache:    MaxAgeSeconds = %lu", times.ulMaxAge);
    if (times.bForbidden)
        QZLog3(kHTTPLogCategory, "cache:    Cacheing disabled for this item");
    // A forbidden answer needs no flag of its own: its expiry lies in the past, one second back by
    // the tests, and CacheSupport_ReadDone then stores nothing.
    m_ulExpiryTime = times.ulExpiry;
    m_ulLastModified = times.ulLastModified;
    return QZR_OK;
}

// Runs through its conditions before it takes any reference, so the early returns have nothing to
// release. A download that does not qualify is no error: each of those returns gives QZR_OK, and
// the one failure a caller can see is that of WriteCache.
QZRESULT CHTTPFileObject::CacheSupport_ReadDone()
{
    if (!m_bCacheEnabled || !m_pChunkyRes)
        return QZR_OK;
    // Only a whole download, held from offset 0 on; with no size known, once it has ended.
    if (m_bSizeKnown ? m_ulWritePosition < m_ulContentSize : !m_bReadContentsDone)
        return QZR_OK;
    // After a seek the end may be reached with a gap behind it: a write position of 5000 with 2000
    // contiguous bytes from offset 0 is not stored.
    if (m_pChunkyRes->GetContiguousLength(0) < m_ulWritePosition)
        return QZR_OK;
    // An ordinary case too: with the cache enabled, an "http:" URL has no entry.
    if (!m_pCacheEntry) {
        QZLog2(kHTTPLogCategory, "cache: >!  m_pCacheEntry is NULL");
        return QZR_OK;
    }
    // A download of unknown size that has ended passes the first test above and stops here.
    if (!m_bSizeKnown || m_ulContentSize == 0) {
        QZLog2(kHTTPLogCategory, "cache: >   Unknown Content-Size");
        return QZR_OK;
    }
    if (m_filename.empty()) {
        QZLog2(kHTTPLogCategory, "cache: >!  No Filename");
        return QZR_OK;
    }
    // An expiry equal to the present second already counts as expired.
    if (m_ulExpiryTime <= HTTPCacheNow())
        return QZR_OK;
    if (m_ulWritePosition > kHTTPCacheLargest) {
        QZLog2(kHTTPLogCategory, "cache: >   Too large to cache");
        return QZR_OK;
    }
    if (m_ulWritePosition == 0) {
        QZLog2(kHTTPLogCategory, "cache: >   Content size is zero, possible redirect");
        return QZR_OK;
    }
    // Stays null when the request or its headers are missing. The body is still written, with no
    // header bytes beside it.
    IQZBuffer* pHeaderBytes = nullptr;
    IQZValues* pResponseHeaders = nullptr;
    if (!m_pRequest)
        QZLog2(kHTTPLogCategory, "cache:    m_pRequest is NULL");
    else if (QZ_FAILED(m_pRequest->GetResponseHeaders(pResponseHeaders)) || !pResponseHeaders)
        QZLog2(kHTTPLogCategory, "cache:    SetResponseHeaders(pResponseHeaders) failed");
    else
        CreateBufferFromValues(pResponseHeaders, pHeaderBytes);
    // Stands outside the chain above so that the headers are released on each path that obtained
    // them.
    if (pResponseHeaders)
        pResponseHeaders->Release();
    // Cleaning comes before the write and uses the cut-off date from the settings, where a reset
    // passes 0.
    m_pCacheEntry->CleanCache(m_ulCacheCutOffDate, kHTTPCacheCleanInterval);
    const QZRESULT res = m_pCacheEntry->WriteCache(m_ulWritePosition, m_ulExpiryTime, m_filename, m_mimeType,
                                                   pHeaderBytes, m_pChunkyRes, m_bNormalizeCacheKey);
    if (pHeaderBytes)
        pHeaderBytes->Release();
    return res;
}

// On success the caller owns the buffer and must release it, as CacheSupport_ReadDone does.
QZRESULT CHTTPFileObject::CreateBufferFromValues(IQZValues* pValues, IQZBuffer*& pBuffer)
{
    return CreateHTTPCacheHeaderBuffer(pValues, m_pContext, pBuffer);
}

QZRESULT CHTTPFileObject::CreateValuesFromBuffer(IQZBuffer* pBuffer, IQZValues*& pValues)
{
    return CreateValuesFromHTTPCacheHeaders(pBuffer, m_pContext, pValues);
}
