#include "framework/runtime/qz_log.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "framework/runtime/buffer_text.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_string.h"

namespace {

constexpr const char* kSourceName = "Tessolan";
constexpr const char* kLogModuleName = "log" ".bundle";
constexpr uint32_t kLogModuleType = 1;
constexpr const char* kMaskedValue = "********";

// Set up by QZEnableLogging (or a test's writer) and read by the log calls of every thread.
std::atomic<IQZDllAccess*> g_pDllAccess{nullptr};
std::atomic<IUnknown*> g_pLogSystem{nullptr};
std::atomic<IQZTLogSystemContext*> g_pLogSystemContext{nullptr};
std::atomic<IQZTInternalLogWriter*> g_pLogWriter{nullptr};

template <class I>
void ReleaseSlot(std::atomic<I*>& slot)
{
    if (I* p = slot.exchange(nullptr))
        p->Release();
}

IQZTInternalLogWriter* EnabledWriter()
{
    IQZTInternalLogWriter* pWriter = g_pLogWriter.load();
    return pWriter && pWriter->IsEnabled() ? pWriter : nullptr;
}

QZRESULT LogV(uint32_t ulLevel, uint32_t ulCategory, const char* pszFormat, va_list args)
{
    IQZTInternalLogWriter* pWriter = EnabledWriter();
    if (!pWriter)
        return QZR_OK;
    return pWriter->LogMessage(kSourceName, ulLevel, ulCategory, -1, pszFormat, args);
}

// Opens the log module and takes the writer of the log system its entry makes.
void LoadLogSystem(IUnknown* pContext, IQZDllAccess* pDllAccess)
{
    auto pfnCreate = reinterpret_cast<QZCreateLogSystemFunc>(pDllAccess->GetSymbol("KDACreateLogSystem"));
    IUnknown* pLogSystem = nullptr;
    if (!pfnCreate || QZ_FAILED(pfnCreate(&pLogSystem)) || !pLogSystem)
        return;
    g_pLogSystem.store(pLogSystem);
    if (auto* pPlugin = QZQueryAs<IQZPlugin>(pLogSystem, IID_IQZPlugin)) {
        pPlugin->InitPlugin(pContext);
        pPlugin->Release();
    }
    auto* pLogContext = QZQueryAs<IQZTLogSystemContext>(pLogSystem, IID_IQZTLogSystemContext);
    if (!pLogContext)
        return;
    g_pLogSystemContext.store(pLogContext);
    IUnknown* pWriterObject = nullptr;
    if (QZ_FAILED(pLogContext->GetLogWriter(&pWriterObject)) || !pWriterObject)
        return;
    g_pLogWriter.store(QZQueryAs<IQZTInternalLogWriter>(pWriterObject, IID_IQZTInternalLogWriter));
    pWriterObject->Release();
}

bool IsSecretName(const char* pszName)
{
    return strcasecmp(pszName, "password") == 0;
}

uint32_t LongestName(IQZValues* pValues)
{
    size_t longest = 0;
    const char* pszName = nullptr;
    uint32_t ulValue = 0;
    for (QZRESULT res = pValues->GetFirstPropertyULONG32(pszName, ulValue); QZ_SUCCEEDED(res);
         res = pValues->GetNextPropertyULONG32(pszName, ulValue))
        longest = std::max(longest, std::strlen(pszName));
    IQZBuffer* pBuffer = nullptr;
    for (QZRESULT res = pValues->GetFirstPropertyCString(pszName, pBuffer); QZ_SUCCEEDED(res);
         res = pValues->GetNextPropertyCString(pszName, pBuffer)) {
        longest = std::max(longest, std::strlen(pszName));
        pBuffer->Release();
    }
    for (QZRESULT res = pValues->GetFirstPropertyBuffer(pszName, pBuffer); QZ_SUCCEEDED(res);
         res = pValues->GetNextPropertyBuffer(pszName, pBuffer)) {
        longest = std::max(longest, std::strlen(pszName));
        pBuffer->Release();
    }
    return static_cast<uint32_t>(longest);
}

}  // namespace

void QZEnableLogging(IUnknown* pContext)
{
    if (!pContext || g_pDllAccess.load())
        return;
    auto* pFactory = QZQueryAs<IQZCommonClassFactory>(pContext, IID_IQZCommonClassFactory);
    if (!pFactory)
        return;
    void* pOut = nullptr;
    const QZRESULT res = pFactory->CreateInstance(IID_IQZDllAccess, &pOut);
    pFactory->Release();
    if (QZ_FAILED(res) || !pOut)
        return;
    auto* pDllAccess = static_cast<IQZDllAccess*>(pOut);
    pDllAccess->Open(kLogModuleName, kLogModuleType);
    if (!pDllAccess->IsOpen()) {
        pDllAccess->Release();
        return;
    }
    g_pDllAccess.store(pDllAccess);
    LoadLogSystem(pContext, pDllAccess);
}

void QZDisableLogging(bool bCloseFirst)
{
    ReleaseSlot(g_pLogWriter);
    ReleaseSlot(g_pLogSystemContext);
    if (IUnknown* pLogSystem = g_pLogSystem.exchange(nullptr)) {
        if (bCloseFirst) {
            if (auto* pClose = QZQueryAs<IQZTLogSystem>(pLogSystem, IID_IQZTLogSystem)) {
                pClose->Close();
                pClose->Release();
            }
        }
        pLogSystem->Release();
    }
    ReleaseSlot(g_pDllAccess);
}

void QZInstallLogWriter(IQZTInternalLogWriter* pWriter)
{
    if (pWriter)
        pWriter->AddRef();
    if (IQZTInternalLogWriter* pPrevious = g_pLogWriter.exchange(pWriter))
        pPrevious->Release();
}

void QZInstallLogSystemContext(IQZTLogSystemContext* pContext)
{
    if (pContext)
        pContext->AddRef();
    if (IQZTLogSystemContext* pPrevious = g_pLogSystemContext.exchange(pContext))
        pPrevious->Release();
}

bool QZLoggingEnabled()
{
    return EnabledWriter() != nullptr;
}

void QZLog_Set_FileAndLine(const char* pszFile, int32_t lLine)
{
    if (IQZTLogSystemContext* pLogContext = g_pLogSystemContext.load())
        pLogContext->SetFileAndLine(pszFile, lLine);
}

#define QZ_LOG_AT_LEVEL(Name, Level)                                        \
    QZRESULT Name(uint32_t ulCategory, const char* pszFormat, ...)          \
    {                                                                       \
        va_list args;                                                       \
        va_start(args, pszFormat);                                          \
        const QZRESULT res = LogV(Level, ulCategory, pszFormat, args);      \
        va_end(args);                                                       \
        return res;                                                         \
    }

QZ_LOG_AT_LEVEL(QZLog1, QZLOG_LEVEL1)
QZ_LOG_AT_LEVEL(QZLog2, QZLOG_LEVEL2)
QZ_LOG_AT_LEVEL(QZLog3, QZLOG_LEVEL3)
QZ_LOG_AT_LEVEL(QZLog4, QZLOG_LEVEL4)

QZRESULT QZLogHdrProp(uint32_t ulLevel, uint32_t ulCategory, const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    const QZRESULT res = LogV(ulLevel, ulCategory, pszFormat, args);
    va_end(args);
    return res;
}

void QZLogPacket(uint32_t ulLevel, uint32_t ulCategory, const char* pszName, IQZPacket* pPacket)
{
    if (!pszName || !pPacket || !EnabledWriter())
        return;
    uint32_t ulSize = 0;
    if (!pPacket->IsLost()) {
        if (IQZBuffer* pBuffer = pPacket->GetBuffer()) {
            ulSize = pBuffer->GetSize();
            pBuffer->Release();
        }
    }
    const uint32_t ulTime = pPacket->GetTime();
    const unsigned unStream = pPacket->GetStreamNumber();
    const unsigned unRule = pPacket->GetASMRuleNumber();
    const unsigned unFlags = pPacket->GetASMFlags();
    if (auto* pRTPPacket = QZQueryAs<IQZRTPPacket>(pPacket, IID_IQZRTPPacket)) {
        const uint32_t ulRTPTime = pRTPPacket->GetRTPTime();
        pRTPPacket->Release();
        QZLogHdrProp(ulLevel, ulCategory,
                     "Dumping %s: (time=%lu,rtpTime=%lu,strm=%u,asmRule=%u,asmFlags=0x%02x,size=%lu)", pszName,
                     static_cast<unsigned long>(ulTime), static_cast<unsigned long>(ulRTPTime), unStream, unRule,
                     unFlags, static_cast<unsigned long>(ulSize));
        return;
    }
    QZLogHdrProp(ulLevel, ulCategory, "Dumping %s: (time=%lu,strm=%u,asmRule=%u,asmFlags=0x%02x,size=%lu)", pszName,
                 static_cast<unsigned long>(ulTime), unStream, unRule, unFlags, static_cast<unsigned long>(ulSize));
}

void QZLogHeader(uint32_t ulLevel, uint32_t ulCategory, const char* pszTitle, IQZValues* pValues)
{
    if (!pszTitle || !pValues || !EnabledWriter())
        return;
    const uint32_t ulWidth = LongestName(pValues);
    if (ulWidth == 0)
        return;
    QZLogHdrProp(ulLevel, ulCategory, "Dumping %s:", pszTitle);

    CQZString strNumberFormat;
    CQZString strTextFormat;
    CQZString strBufferFormat;
    strNumberFormat.Format("\t%%-%lus = %%lu", ulWidth);
    strTextFormat.Format("\t%%-%lus = %%s", ulWidth);
    strBufferFormat.Format("\t%%-%lus = <Buffer of length %%lu>", ulWidth);

    const char* pszName = nullptr;
    uint32_t ulValue = 0;
    for (QZRESULT res = pValues->GetFirstPropertyULONG32(pszName, ulValue); QZ_SUCCEEDED(res);
         res = pValues->GetNextPropertyULONG32(pszName, ulValue)) {
        if (IsSecretName(pszName))
            QZLogHdrProp(ulLevel, ulCategory, strTextFormat, pszName, kMaskedValue);
        else
            QZLogHdrProp(ulLevel, ulCategory, strNumberFormat, pszName, static_cast<unsigned long>(ulValue));
    }
    IQZBuffer* pBuffer = nullptr;
    for (QZRESULT res = pValues->GetFirstPropertyCString(pszName, pBuffer); QZ_SUCCEEDED(res);
         res = pValues->GetNextPropertyCString(pszName, pBuffer)) {
        const CQZString strValue = IsSecretName(pszName) ? CQZString(kMaskedValue) : TextOfBuffer(pBuffer);
        QZLogHdrProp(ulLevel, ulCategory, strTextFormat, pszName, static_cast<const char*>(strValue));
        pBuffer->Release();
    }
    for (QZRESULT res = pValues->GetFirstPropertyBuffer(pszName, pBuffer); QZ_SUCCEEDED(res);
         res = pValues->GetNextPropertyBuffer(pszName, pBuffer)) {
        QZLogHdrProp(ulLevel, ulCategory, strBufferFormat, pszName, static_cast<unsigned long>(pBuffer->GetSize()));
        pBuffer->Release();
    }
}
