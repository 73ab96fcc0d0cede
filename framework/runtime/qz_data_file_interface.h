// A plain file of the local file systems: named, opened, read and written through buffers.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/unknown.h"

class IQZDataFile : public IUnknown {
public:
    // Open flags.
    static constexpr uint16_t kRead = 1;
    static constexpr uint16_t kWrite = 2;
    static constexpr uint16_t kBinary = 4;
    static constexpr uint16_t kKind = 8;
    // Seek whence values.
    static constexpr uint16_t kFromStart = 0;
    static constexpr uint16_t kFromCurrent = 1;
    static constexpr uint16_t kFromEnd = 2;

    virtual QZRESULT Bind(const char* pszName) = 0;
    virtual QZRESULT Create(uint16_t usFlags) = 0;
    virtual QZRESULT Open(uint16_t usFlags) = 0;
    virtual QZRESULT Close() = 0;
    virtual bool Name(IQZBuffer** ppName) = 0;
    virtual bool IsOpen() = 0;
    virtual QZRESULT Seek(int64_t llOffset, uint16_t usWhence) = 0;
    virtual int64_t Tell() = 0;
    // Reads up to ulCount bytes into *ppBuffer (which may be replaced) and answers the count read.
    virtual uint32_t Read(IQZBuffer** ppBuffer, uint32_t ulCount) = 0;
    // Answers the count written, 0xFFFFFFFF on failure.
    virtual uint32_t Write(IQZBuffer* pBuffer) = 0;
    virtual QZRESULT Flush() = 0;
    virtual QZRESULT Stat(struct stat* pStatus) = 0;
    virtual QZRESULT Delete() = 0;
    virtual int GetFd() = 0;
    virtual QZRESULT GetLastError() = 0;
    virtual QZRESULT GetLastError(IQZBuffer** ppText) = 0;

protected:
    ~IQZDataFile() = default;
};
