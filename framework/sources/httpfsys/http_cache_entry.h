// The process-wide disk cache entry over the cache folder's three stores (header, data and
// usage) with a size limit. The stores never open (see dbopen), so reads miss and writes and
// cleanings fail at once; making an entry rewrites the folder's descriptor files. The entry is
// counted: the cache operations of the file system drop the process-wide reference, and a file
// object reading through the entry keeps its own until it closes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "framework/runtime/chunky_res.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/sources/httpfsys/http_cache_store.h"

class CCacheEntry {
public:
    // Takes a reference on the context and opens the stores under the folder, which rewrites
    // their descriptor files.
    CCacheEntry(IUnknown* pContext, const std::string& folder, uint32_t ulMaxSize, const std::string& url);
    CCacheEntry(const CCacheEntry&) = delete;
    CCacheEntry& operator=(const CCacheEntry&) = delete;

    // Not an interface object, so counted here; the last release deletes the entry.
    uint32_t AddRef() { return ++m_lRefCount; }
    uint32_t Release();

    // QZR_FAIL: there is no header or data store.
    QZRESULT ReadCache(const DBT& key, DBT& header, DBT& content, bool bRewriteKey);
    QZRESULT WriteCache(uint32_t ulContentSize, uint32_t ulExpiry, const std::string& url, const std::string& mimeType,
                        IQZBuffer* pHeaders, CChunkyRes* pContent, bool bRewriteKey);
    // QZR_FAIL: there is no header store.
    QZRESULT CleanCache(uint32_t ulCutOff, uint32_t ulMinInterval);
    // Deletes the key from each store there is: 0.
    int del(const DBT& key);

    uint32_t MaxSize() const { return m_ulMaxSize; }

private:
    ~CCacheEntry();

    std::atomic<uint32_t> m_lRefCount{0};
    uint32_t m_ulMaxSize;
    IUnknown* m_pContext;
};

// The process-wide entry with a reference for the caller, made on first use from the
// arguments; null when it cannot be made.
CCacheEntry* HTTPCacheEntry(IUnknown* pContext, const std::string& folder, uint32_t ulMaxSize, const std::string& url);
// Whether a process-wide entry exists.
bool HTTPCacheEntryExists();
// Cleans the process-wide entry with the cut-off and interval and drops the process-wide
// reference; nothing when there is none.
void HTTPCacheDropEntry(uint32_t ulCutOff, uint32_t ulMinInterval);
