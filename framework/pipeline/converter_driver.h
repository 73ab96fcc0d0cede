// The file-format driver as the data-type converter drives it. The converter's default makes one
// over the real driver; tests hand the converter a scripted one in its place.
#pragma once

#include <cstdint>

#include "framework/pipeline/source_handler_interfaces.h"
#include "framework/runtime/qz_file_writer_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

class ConverterDriver : public IUnknown {
public:
    virtual QZRESULT SetClientContext(IUnknown* pClientContext) = 0;
    virtual QZRESULT InitContext(uint32_t bCallerOwnsContext, const char* pszCompany, const char* pszProduct,
                                 int32_t nFirst, int32_t nSecond, IQZValues* pOptions) = 0;
    // The host context's IUnknown with one reference; QZR_FAIL without one.
    virtual QZRESULT GetContext(IUnknown*& pContext) = 0;
    virtual QZRESULT Init(const char* pszLogPath, const char* pszOutputSpec, const char* pszTempDir,
                          IQZValues* pOptions, IQZSourceInput* pFinalSink, IQZFileWriter* pWriter,
                          IQZSourceHandler** ppExtraStages, IQZFileWriterMonitor* pMonitor) = 0;
    // One whole pass on the calling thread.
    virtual QZRESULT Drive(const char* pszSource, const char* pszOutputSpec) = 0;
    // May come from any thread.
    virtual QZRESULT Stop() = 0;
    // 1: release everything; 0: keep a context that belongs to the caller.
    virtual QZRESULT Close(int32_t nFlag) = 0;

protected:
    ~ConverterDriver() = default;
};
