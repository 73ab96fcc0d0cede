#include "framework/pipeline/error_report.h"

#include <cstdio>
#include <memory>
#include <new>

#include "framework/runtime/qz_error_messages_interface.h"

namespace {

constexpr uint8_t kErrorSeverity = 3;

}  // namespace

QZRESULT VReportError(IUnknown* pContext, QZRESULT code, const char* pszFormat, va_list args)
{
    if (!pContext || !pszFormat)
        return QZR_OK;
    IQZErrorMessages* pErrors = nullptr;
    if (QZ_FAILED(pContext->QueryInterface(IID_IQZErrorMessages, reinterpret_cast<void**>(&pErrors))) || !pErrors)
        return QZR_OK;
    std::unique_ptr<char[]> text(new (std::nothrow) char[kMaxReportedErrorLength + 1]);
    if (text) {
        if (std::vsnprintf(text.get(), kMaxReportedErrorLength + 1, pszFormat, args) < 0)
            text[0] = '\0';
        pErrors->Report(kErrorSeverity, code, 0, text.get(), nullptr);
    }
    pErrors->Release();
    return QZR_OK;
}

QZRESULT ReportError(IUnknown* pContext, QZRESULT code, const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    const QZRESULT res = VReportError(pContext, code, pszFormat, args);
    va_end(args);
    return res;
}
