// The memory file system behind pushed data streams: files added under "mem://" URLs, filled
// by key and then opened by the engine like any other URL. No component of the framework
// answers it; a plug-in with the "FileProtocol" value "mem" would.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZMemoryFileContext = {0x00003D00, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZMemoryFileSystem = {0x00003D01, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZMemoryFileSystem2 = {0x00003D02, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};

// What the memory file system may ask of the party that fills a file.
class IQZMemoryFileContext : public IUnknown {
public:
    virtual QZRESULT RequestOpen(const char* pszURL) = 0;
    virtual QZRESULT RequestRead(IQZBuffer* pBuffer, uint32_t ulSize) = 0;

protected:
    ~IQZMemoryFileContext() = default;
};

class IQZMemoryFileSystem : public IUnknown {
public:
    virtual QZRESULT Add(const char* pszURL, IQZMemoryFileContext* pContext, void* pKey, const char* pszMimeType) = 0;
    virtual QZRESULT Write(void* pKey, const uint8_t* pData, uint32_t ulCount) = 0;
    virtual QZRESULT Finish(void* pKey) = 0;
    virtual QZRESULT Remove(void* pKey) = 0;

protected:
    ~IQZMemoryFileSystem() = default;
};

// The add operation that also gets the file's expected size.
class IQZMemoryFileSystem2 : public IUnknown {
public:
    virtual QZRESULT Add(const char* pszURL, IQZMemoryFileContext* pContext, void* pKey, const char* pszMimeType,
                         uint32_t ulExpectedSize) = 0;

protected:
    ~IQZMemoryFileSystem2() = default;
};
