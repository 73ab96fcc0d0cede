// The media platform's interfaces: the root context of the framework (IQZMediaPlatform), its
// object manager, the kicker's second interface, the preference interfaces it enumerates
// and deletes through, and the identifiers of the services it answers or refuses.
#pragma once

#include <cstdint>

#include "framework/interfaces/engine_interfaces.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_pace_maker_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZMediaPlatform = {0x00003E00, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZObjectManagerPrivate = {0x00003E01, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZMediaPlatformKicker2 = {0x4C1B7E25, 0x93A1, 0x4D57, {0x9E, 0x02, 0x61, 0x3B, 0x27, 0xC4, 0x8F, 0x10}};
inline constexpr GUID IID_IQZPreferences2 = {0x00000501, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZPreferences3 = {0x00000502, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZOptimizedScheduler2 = {0xEB83093F, 0x7EAC, 0x47D4, {0x9A, 0xED, 0x8D, 0xA4, 0x4F, 0x32, 0xD8, 0xE2}};
inline constexpr GUID IID_IQZCookies = {0x00002D00, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZCookies2 = {0x00002D01, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZCookiesHelper = {0x00002D02, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZDownloadManager = {0x00003E02, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
// Class ids of objects the platform makes through its create hooks.
inline constexpr GUID IID_IQZSiteWindowed = {0x00000D01, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};

// The version every platform reports.
inline constexpr uint32_t QZ_MEDIA_PLATFORM_VERSION = 0x10002880;

class IQZMediaPlatform : public IUnknown {
public:
    virtual QZRESULT GetVersion(uint32_t& ulVersion) = 0;
    virtual QZRESULT AddPluginPath(const char* pszName, const char* pszPath) = 0;
    virtual QZRESULT Init(IUnknown* pContext) = 0;
    virtual QZRESULT Close() = 0;
    virtual QZRESULT Reset(IUnknown* pContext, bool bFlag) = 0;
    virtual QZRESULT Purge() = 0;
    // A platform whose parent is this one, with one reference for the caller.
    virtual QZRESULT CreateChildContext(IQZMediaPlatform*& pChild) = 0;

protected:
    ~IQZMediaPlatform() = default;
};

class IQZObjectManagerPrivate : public IUnknown {
public:
    virtual QZRESULT ObjectFromCLSIDPrivate(const GUID& clsid, void** ppObject, IUnknown* pOuter, IUnknown* pContext) = 0;
    virtual QZRESULT UnloadPluginPrivate(const GUID& clsid) = 0;

protected:
    ~IQZObjectManagerPrivate() = default;
};

// The kicker loop of one thread: run what is due, then sleep until the next due time or
// until a callback is entered.
class IQZMediaPlatformKicker2 : public IUnknown {
public:
    // Gives the kicker's wait event to every scheduler of the thread.
    virtual QZRESULT StartOnDemandKick(uint32_t ulThreadId) = 0;
    // Runs one pass; ulSleepMs: the milliseconds until the next callback is due (0xFFFFFFFF
    // when none is queued).
    virtual QZRESULT Kick2(uint32_t ulThreadId, uint32_t& ulSleepMs) = 0;
    // Sleeps at most ulTimeoutMs (0xFFFFFFFF: no limit) or until a callback is due.
    virtual QZRESULT Wait2(uint32_t ulThreadId, uint32_t ulTimeoutMs) = 0;

protected:
    ~IQZMediaPlatformKicker2() = default;
};

// Enumerates the preference names.
class IQZPreferences2 : public IUnknown {
public:
    // The name at the index as a NUL-terminated text, one reference for the caller; a failure
    // past the last.
    virtual QZRESULT GetPrefKey(uint32_t ulIndex, IQZBuffer*& pKey) = 0;

protected:
    ~IQZPreferences2() = default;
};

class IQZPreferences3 : public IUnknown {
public:
    virtual QZRESULT Open(const char* pszCompany, const char* pszProduct, uint32_t ulMajor, uint32_t ulMinor) = 0;
    virtual QZRESULT OpenShared(const char* pszCompany) = 0;
    virtual QZRESULT DeletePref(const char* pszName) = 0;

protected:
    ~IQZPreferences3() = default;
};
