// What a file object of a file system may offer beside reading: synchronous access,
// directories (IQZDirHandler, from its own header), existence tests, renaming, moving and removing, and the MIME type its file
// system maps its name to; plus the context services a file object asks for (how deeply reads
// may nest, impersonation of the requesting user).
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_dir_handler_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZFileObjectSync = {0x00000230, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZFileExists = {0x00000233, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZFileExistsResponse = {0x00000234, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZFileRename = {0x00000235, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZFileMove = {0x00000236, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZFileRemove = {0x00000237, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZGetRecursionLevel = {0x00000238, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZUserImpersonation = {0x00000239, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZFileMimeMapper = {0x00000240, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZFileMimeMapperResponse = {0x00000241, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};

class IQZFileResponse;

// Reads, writes and seeks that complete inside the call.
class IQZFileObjectSync : public IUnknown {
public:
    // Opens the file with the mode (0: the mode it had, or read), rewinding an open file.
    virtual QZRESULT InitSync(uint32_t ulMode) = 0;
    virtual QZRESULT CloseSync() = 0;
    // Reads up to ulCount bytes into the buffer, which shrinks to what arrived; QZR_FAIL when
    // nothing came.
    virtual QZRESULT Read(IQZBuffer* pBuffer, uint32_t ulCount) = 0;
    // bSync: seek at once; otherwise as the asynchronous seek, answered through SeekDone.
    virtual QZRESULT Seek(uint32_t ulOffset, bool bRelative, bool bSync) = 0;
    // The position and the size cut to 32 bits.
    virtual uint32_t GetFilePosition32() = 0;
    virtual uint32_t GetFileSize32() = 0;
    // The asynchronous read with a 64-bit count: QZR_NOTIMPL for 4 GiB or more.
    virtual QZRESULT Read(uint64_t ullCount) = 0;
    // The buffer read with a 64-bit count: QZR_FAIL for 4 GiB or more.
    virtual QZRESULT Read(IQZBuffer* pBuffer, uint64_t ullCount) = 0;
    // bNoAnswer: WriteDone is not called.
    virtual QZRESULT Write(IQZBuffer* pBuffer, bool bNoAnswer) = 0;
    virtual QZRESULT Seek(uint64_t ullOffset, bool bRelative, bool bSync) = 0;
    virtual uint64_t GetFilePosition() = 0;
    // 0 when the size cannot be read.
    virtual uint64_t GetFileSize64() = 0;

protected:
    ~IQZFileObjectSync() = default;
};

class IQZFileExistsResponse : public IUnknown {
public:
    virtual QZRESULT DoesExistDone(bool bExists) = 0;

protected:
    ~IQZFileExistsResponse() = default;
};

class IQZFileExists : public IUnknown {
public:
    virtual QZRESULT DoesExist(const char* pszPath, IQZFileExistsResponse* pResponse) = 0;

protected:
    ~IQZFileExists() = default;
};

class IQZFileRename : public IUnknown {
public:
    // A new name in the same directory.
    virtual QZRESULT Rename(const char* pszNewName) = 0;

protected:
    ~IQZFileRename() = default;
};

class IQZFileMove : public IUnknown {
public:
    virtual QZRESULT Move(const char* pszNewPath) = 0;

protected:
    ~IQZFileMove() = default;
};

class IQZFileRemove : public IUnknown {
public:
    virtual QZRESULT Remove() = 0;

protected:
    ~IQZFileRemove() = default;
};

// A context's limit on how many reads may be served inside read answers.
class IQZGetRecursionLevel : public IUnknown {
public:
    virtual uint32_t GetRecursionLevel() = 0;

protected:
    ~IQZGetRecursionLevel() = default;
};

// Acts as the requesting user while files are opened.
class IQZUserImpersonation : public IUnknown {
public:
    virtual QZRESULT StartImpersonate() = 0;
    virtual QZRESULT StopImpersonate() = 0;

protected:
    ~IQZUserImpersonation() = default;
};

class IQZFileMimeMapperResponse : public IUnknown {
public:
    // The type text is borrowed; null when none was found.
    virtual QZRESULT MimeTypeFound(QZRESULT status, const char* pszMimeType) = 0;

protected:
    ~IQZFileMimeMapperResponse() = default;
};

// Finds the MIME type of a URL from its name or from what its server answers.
class IQZFileMimeMapper : public IUnknown {
public:
    // The answer comes through MimeTypeFound, possibly inside the call.
    virtual QZRESULT FindMimeType(const char* pszURL, IQZFileMimeMapperResponse* pResponse) = 0;

protected:
    ~IQZFileMimeMapper() = default;
};
