// The cache operations a file system with a disk cache offers: refreshing, emptying and
// moving its cache.
#pragma once

#include "framework/runtime/qz_guids.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZFileSystemCache = {0x3E8C51A4, 0x92D7, 0x4B06, {0x8F, 0x2A, 0x6C, 0x1B, 0xD4, 0x70, 0x95, 0xE3}};

class IQZFileSystemCache : public IUnknown {
public:
    virtual QZRESULT RefreshCache() = 0;
    virtual QZRESULT EmptyCache() = 0;
    // The folder is where the cache would move to.
    virtual QZRESULT MoveCache(const char* pszNewFolder) = 0;

protected:
    ~IQZFileSystemCache() = default;
};
