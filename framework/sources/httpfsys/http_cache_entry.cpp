/*
 * Shares one cache entry across the process through a global pointer guarded by a mutex. The first
 * HTTPCacheEntry call builds it, which opens the three stores, and later calls only add a
 * reference. HTTPCacheDropEntry detaches the pointer, cleans the entry and gives up the global
 * reference, so the next HTTPCacheEntry call builds a new one.
 */
#include "framework/sources/httpfsys/http_cache_entry.h"

#include <cstdio>
#include <mutex>
#include <new>

#include "framework/runtime/qz_result.h"

namespace {

std::mutex g_cacheEntryLock;
CCacheEntry* g_pCacheEntry = nullptr;

// Opens a store, and when that gives none (always) removes the file at the path and tries once
// more.
void OpenHTTPCacheStore(IUnknown* pContext, const std::string& path, const std::string& url)
{
    if (dbopen(pContext, path.c_str(), 1, 0, 1, url.c_str()))
        return;
    std::remove(path.c_str());
    dbopen(pContext, path.c_str(), 1, 2, 1, url.c_str());
}

}  // namespace

CCacheEntry::CCacheEntry(IUnknown* pContext, const std::string& folder, uint32_t ulMaxSize, const std::string& url)
    : m_ulMaxSize(ulMaxSize), m_pContext(pContext)
{
    if (m_pContext)
        m_pContext->AddRef();
    for (const char* pszStore : {"/c_header/db.dat", "/c_data/db.dat", "/c_usage/db.dat"})
        OpenHTTPCacheStore(pContext, folder + pszStore, url);
}

CCacheEntry::~CCacheEntry()
{
    if (m_pContext)
        m_pContext->Release();
}

uint32_t CCacheEntry::Release()
{
    // The count is kept in a local because the member is gone after the delete.
    const uint32_t ulCount = --m_lRefCount;
    if (ulCount == 0)
        delete this;
    return ulCount;
}

QZRESULT CCacheEntry::ReadCache(const DBT&, DBT& header, DBT& content, bool)
{
    // Both results are emptied so the caller finds no leftovers from an earlier read.
    header = DBT{};
    content = DBT{};
    return QZR_FAIL;
}

QZRESULT CCacheEntry::WriteCache(uint32_t, uint32_t, const std::string&, const std::string&, IQZBuffer*, CChunkyRes*, bool)
{
    return QZR_FAIL;
}

QZRESULT CCacheEntry::CleanCache(uint32_t, uint32_t) { return QZR_FAIL; }

int CCacheEntry::del(const DBT&) { return 0; }

// The arguments matter only when the entry is made; while one exists, another folder, limit or URL
// is ignored.
CCacheEntry* HTTPCacheEntry(IUnknown* pContext, const std::string& folder, uint32_t ulMaxSize, const std::string& url)
{
    std::lock_guard guard(g_cacheEntryLock);
    if (!g_pCacheEntry) {
        g_pCacheEntry = new (std::nothrow) CCacheEntry(pContext, folder, ulMaxSize, url);
        if (!g_pCacheEntry)
            return nullptr;
        // The count starts at 0. This reference belongs to the global pointer and the next one to
        // the caller, so a new entry is returned with a count of 2.
        g_pCacheEntry->AddRef();
    }
    g_pCacheEntry->AddRef();
    return g_pCacheEntry;
}

bool HTTPCacheEntryExists()
{
    std::lock_guard guard(g_cacheEntryLock);
    return g_pCacheEntry != nullptr;
}

void HTTPCacheDropEntry(uint32_t ulCutOff, uint32_t ulMinInterval)
{
    CCacheEntry* pEntry = nullptr;
    {
        // Only the detaching happens under the lock. Cleaning and a possible delete run after it
        // is freed, and a second drop finds null and returns.
        std::lock_guard guard(g_cacheEntryLock);
        pEntry = g_pCacheEntry;
        g_pCacheEntry = nullptr;
    }
    if (!pEntry)
        return;
    pEntry->CleanCache(ulCutOff, ulMinInterval);
    pEntry->Release();
}
