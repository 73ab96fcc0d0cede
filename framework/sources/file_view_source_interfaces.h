// The source view of a file: its raw bytes, or an HTML page made from them, handed to a
// view response.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZFileViewSource = {0x00003500, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZFileViewSourceResponse = {0x00003501, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};

class IQZFileViewSourceResponse : public IUnknown {
public:
    virtual QZRESULT InitDone(QZRESULT status) = 0;
    // The buffer is borrowed; null on failure.
    virtual QZRESULT SourceReady(QZRESULT status, IQZBuffer* pSource) = 0;
    virtual QZRESULT CloseDone(QZRESULT status) = 0;

protected:
    ~IQZFileViewSourceResponse() = default;
};

class IQZFileViewSource : public IUnknown {
public:
    // Source types.
    static constexpr uint32_t kRaw = 0;
    static constexpr uint32_t kHTML = 1;

    virtual QZRESULT InitViewSource(IQZFileObject* pFileObject, IQZFileViewSourceResponse* pResponse,
                                    uint32_t ulSourceType, IQZValues* pOptions) = 0;
    virtual QZRESULT GetSource() = 0;
    virtual QZRESULT Close() = 0;

protected:
    ~IQZFileViewSource() = default;
};
