// A file object's directory side: listing the entries of the directory it stands for, one
// entry per ReadDir, each answered through the response.
#pragma once

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZDirHandler = {0x00000210, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZDirHandlerResponse = {0x00000211, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};

class IQZDirHandlerResponse : public IUnknown {
public:
    virtual QZRESULT InitDirHandlerDone(QZRESULT status) = 0;
    virtual QZRESULT CloseDirHandlerDone(QZRESULT status) = 0;
    virtual QZRESULT MakeDirDone(QZRESULT status) = 0;
    // The entry's name (a NUL-terminated string, borrowed); a failure status ends the listing.
    virtual QZRESULT ReadDirDone(QZRESULT status, IQZBuffer* pName) = 0;

protected:
    ~IQZDirHandlerResponse() = default;
};

class IQZDirHandler : public IUnknown {
public:
    virtual QZRESULT InitDirHandler(IQZDirHandlerResponse* pResponse) = 0;
    virtual QZRESULT CloseDirHandler() = 0;
    virtual QZRESULT MakeDir() = 0;
    // The next entry, answered by ReadDirDone.
    virtual QZRESULT ReadDir() = 0;

protected:
    ~IQZDirHandler() = default;
};
