// The asynchronous file objects of the file-system plug-ins and what surrounds them: the
// response a file object answers through, the request handler that hands a file object its
// request, the file system that makes file objects, and the pool service that makes a file
// object next to an existing one.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_file_system_group.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_request_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZFileObject = {0x00000200, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZGetFileFromSamePool = {0x0000020A, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZGetFileFromSamePoolResponse = {0x0000020B, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};

// What a file object answers; results are not looked at by the file object.
class IQZFileResponse : public IUnknown {
public:
    virtual QZRESULT InitDone(QZRESULT status) = 0;
    virtual QZRESULT CloseDone(QZRESULT status) = 0;
    // The buffer is borrowed: a receiver that keeps it adds its own reference.
    virtual QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer) = 0;
    virtual QZRESULT WriteDone(QZRESULT status) = 0;
    virtual QZRESULT SeekDone(QZRESULT status) = 0;

protected:
    ~IQZFileResponse() = default;
};

// A file of a file system, read and written asynchronously: every operation is answered
// through the response given to Init (possibly before the call returns).
class IQZFileObject : public IUnknown {
public:
    // Open flags (as the data files take them).
    static constexpr uint32_t kRead = 1;
    static constexpr uint32_t kWrite = 2;
    static constexpr uint32_t kBinary = 4;

    virtual QZRESULT Init(uint32_t ulFlags, IQZFileResponse* pResponse) = 0;
    // The file's name, valid while the object lives; null when it has none.
    virtual QZRESULT GetFilename(const char*& pszFileName) = 0;
    virtual QZRESULT Close() = 0;
    virtual QZRESULT Read(uint32_t ulCount) = 0;
    virtual QZRESULT Write(IQZBuffer* pBuffer) = 0;
    virtual QZRESULT Seek(uint32_t ulOffset, bool bRelative) = 0;
    // What the object advises about the question asked (the codes of the advice face); a
    // failure means it has no advice.
    virtual QZRESULT Advise(uint32_t ulInfo) = 0;

protected:
    ~IQZFileObject() = default;
};

// Hands an object the request it serves.
class IQZRequestHandler : public IUnknown {
public:
    virtual QZRESULT SetRequest(IQZRequest* pRequest) = 0;
    // The request with one reference for the caller, or null.
    virtual QZRESULT GetRequest(IQZRequest*& pRequest) = 0;

protected:
    ~IQZRequestHandler() = default;
};

// A file-system plug-in: initialised with the options of a mount point, it makes file objects.
class IQZFileSystemObject : public IUnknown {
public:
    // The short name and the "|"-separated protocols the file system serves; the texts live as
    // long as the file system.
    virtual QZRESULT GetFileSystemInfo(const char*& pszShortName, const char*& pszProtocols) = 0;
    // The options may be null.
    virtual QZRESULT InitFileSystem(IQZValues* pOptions) = 0;
    // A new file object with one reference for the caller.
    virtual QZRESULT CreateFile(IUnknown*& pFileObject) = 0;
    // A new directory object with one reference for the caller.
    virtual QZRESULT CreateDir(IUnknown*& pDirObject) = 0;

protected:
    ~IQZFileSystemObject() = default;
};

// Receives the file object the pool service made.
class IQZGetFileFromSamePoolResponse : public IUnknown {
public:
    // The object is borrowed.
    virtual QZRESULT FileObjectReady(QZRESULT status, IUnknown* pFileObject) = 0;

protected:
    ~IQZGetFileFromSamePoolResponse() = default;
};

// Offered by a file object: makes another file object of the same file system, answered later
// through the receiver.
class IQZGetFileFromSamePool : public IUnknown {
public:
    virtual QZRESULT GetFileObjectFromPool(IQZGetFileFromSamePoolResponse* pResponse) = 0;

protected:
    ~IQZGetFileFromSamePool() = default;
};
