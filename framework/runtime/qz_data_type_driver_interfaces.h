// The interfaces of a data-type driver: a plug-in that runs a conversion pass over a URL with an
// option set and hands what the pass produces to the caller's source input, with progress
// notices to the caller's response and to an optional progress sink.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

class IQZSourceHandler;
class IQZSourceInput;

inline constexpr GUID IID_IQZDataTypeDriver2 = {0xCFB664EA, 0x0821, 0x4114, {0x8A, 0x2B, 0x07, 0xEF, 0xA4, 0xB5, 0xD6, 0x4D}};
inline constexpr GUID IID_IQZDataTypeDriverResponse = {0x0D4EE960, 0xC878, 0x44C0, {0x9E, 0x15, 0xC0, 0x52, 0x20, 0xA7, 0x95, 0x2E}};
inline constexpr GUID IID_IQZProgressSinkControl = {0x359F3C2A, 0x0AF9, 0x4BC3, {0xBE, 0xB6, 0x33, 0xF0, 0xB4, 0x88, 0x81, 0x00}};
inline constexpr GUID IID_IQZProgressSink = {0x747F213D, 0xE04A, 0x42B0, {0x82, 0xBF, 0x39, 0x07, 0x93, 0xC4, 0x7E, 0x00}};
inline constexpr GUID IID_IQZSetClientContext = {0xDFEA87BA, 0x07E8, 0x43B2, {0xB0, 0xBB, 0xBC, 0x5D, 0x71, 0xF9, 0x1B, 0x18}};

// What the driver tells its caller: progress in percent and the end of a pass.
class IQZDataTypeDriverResponse : public IUnknown {
public:
    virtual QZRESULT OnProgress(uint32_t ulPercent) = 0;
    virtual QZRESULT OnTerminate(QZRESULT status) = 0;

protected:
    ~IQZDataTypeDriverResponse() = default;
};

class IQZDataTypeDriver2 : public IUnknown {
public:
    // The first text is not used. The source-handler GUIDs are looked up through the pass's
    // context; the caller's handlers join the chain after them. The output receives the pass.
    virtual QZRESULT Open(const char* pszUnused, uint32_t ulGuidCount, const GUID* pGuids, uint32_t ulHandlerCount,
                          IQZSourceHandler** ppHandlers, IQZValues* pOptions, IQZDataTypeDriverResponse* pResponse,
                          IQZSourceInput* pOutput) = 0;
    // Runs one pass (synchronous mode: its result is the pass's) or starts one.
    virtual QZRESULT Drive(const char* pszURL, const char* pszOutputFileName) = 0;
    virtual QZRESULT Stop() = 0;
    virtual QZRESULT Close() = 0;
    virtual QZRESULT Pause() = 0;
    virtual QZRESULT Resume() = 0;

protected:
    ~IQZDataTypeDriver2() = default;
};

// Told of a pass's progress beside the response.
class IQZProgressSink : public IUnknown {
public:
    virtual QZRESULT OnProgressPercent(uint32_t ulPercent) = 0;
    // Called with 0 when the file header arrives.
    virtual QZRESULT OnProgressStart(uint32_t ulStart) = 0;
    // Called once when a pass ends with success.
    virtual QZRESULT OnProgressComplete() = 0;

protected:
    ~IQZProgressSink() = default;
};

enum SINK_TYPE : uint32_t { SINK_TYPE_PROGRESS = 0 };

class IQZProgressSinkControl : public IUnknown {
public:
    virtual QZRESULT AddSink(SINK_TYPE type, IQZProgressSink* pSink) = 0;
    virtual QZRESULT RemoveSink(SINK_TYPE type, IQZProgressSink* pSink) = 0;

protected:
    ~IQZProgressSinkControl() = default;
};

class IQZSetClientContext : public IUnknown {
public:
    virtual QZRESULT SetClientContext(IUnknown* pContext) = 0;

protected:
    ~IQZSetClientContext() = default;
};
