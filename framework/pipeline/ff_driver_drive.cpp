// The drive: the source text, the decode position, and the state machine of one pass from the
// host context to the close.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "framework/pipeline/ff_driver.h"
#include "framework/pipeline/ff_driver_callbacks.h"
#include "framework/pipeline/ff_driver_states.h"
#include "framework/pipeline/mini_context.h"
#include "framework/pipeline/multi_file_writer.h"
#include "framework/pipeline/source_handler_stack_factory.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_file_object2_interfaces.h"
#include "framework/runtime/query_helpers.h"

namespace {

char* CopyRange(const char* pszStart, size_t length)
{
    return strndup(pszStart, length);
}

bool HasULONG32(IQZValues* pValues, const char* pszName, uint32_t& ulValue)
{
    return QZ_SUCCEEDED(pValues->GetPropertyULONG32(pszName, ulValue));
}

bool HasText(IQZValues* pValues, const char* pszName)
{
    IQZBuffer* pText = nullptr;
    bool bFound = QZ_SUCCEEDED(pValues->GetPropertyCString(pszName, pText)) && pText;
    QZReleaseAndNull(pText);
    return bFound;
}

}  // namespace

void FFDriver::SetResultIfOk(QZRESULT res)
{
    if (QZ_SUCCEEDED(m_nResult.load()))
        m_nResult = res;
}

QZRESULT FFDriver::ParseSource(const char* pszSource)
{
    for (char** ppsz : {&m_pszProtocol, &m_pszShortName, &m_pszFullSource, &m_pszPath}) {
        std::free(*ppsz);
        *ppsz = nullptr;
    }
    if (!pszSource)
        return QZR_FAIL;
    if (pszSource[0] == '/') {
        // A local path: a ":" in it is part of a file name, never a protocol.
        m_pszFullSource = strdup(pszSource);
        m_pszPath = strdup(pszSource);
    } else {
        const char* pszColon = std::strchr(pszSource, ':');
        const char* pszSourceStart = pszSource;
        const char* pszPathStart = pszSource;
        if (pszColon) {
            pszPathStart = pszColon + 1;
            if (pszPathStart[0] == '/' && pszPathStart[1] == '/')
                pszPathStart += 2;
            const char* pszComma = std::strchr(pszSource, ',');
            if (pszComma && pszComma < pszColon) {
                pszSourceStart = pszComma + 1;
                if (pszComma > pszSource)
                    m_pszShortName = CopyRange(pszSource, pszComma - pszSource);
            }
            if (pszColon - pszSourceStart >= 2)
                m_pszProtocol = CopyRange(pszSourceStart, pszColon - pszSourceStart);
        }
        m_pszFullSource = strdup(pszSourceStart);
        m_pszPath = strdup(pszPathStart);
    }
    if (!m_pszFullSource || !m_pszPath)
        return QZR_OUTOFMEMORY;
    if (!m_pszFullSource[0] || !m_pszPath[0])
        return QZR_FAIL;
    IUnknown* pContext = m_pContext ? m_pContext->AsPluginContext() : nullptr;
    if (!m_pOptions) {
        QZRESULT res = CreateValuesCCF(m_pOptions, pContext);
        if (QZ_FAILED(res))
            return res;
    }
    std::string url = m_pszProtocol ? std::string(m_pszProtocol) + "://" + m_pszPath : std::string(m_pszPath);
    return SetCStringPropertyCCF(m_pOptions, "SourceURL", url.c_str(), pContext);
}

QZRESULT FFDriver::SetUpDecodePosition()
{
    if (!m_pOptions)
        return QZR_OK;
    QZRESULT res = QZR_OK;
    uint32_t ulDecodeSource = 0;
    uint32_t ulEncodeSource = 0;
    bool bDecodeGiven = HasULONG32(m_pOptions, "DecodeSource", ulDecodeSource);
    if (!bDecodeGiven && HasULONG32(m_pOptions, "EncodeSource", ulEncodeSource) && ulEncodeSource) {
        bool bSet = false;
        if (HasText(m_pOptions, "EncodeAudioFormat")) {
            res = m_pOptions->SetPropertyULONG32("DecodeAudio", 1);
            bSet = true;
        }
        if (QZ_SUCCEEDED(res) && HasText(m_pOptions, "EncodeVideoFormat")) {
            res = m_pOptions->SetPropertyULONG32("DecodeVideo", 1);
            bSet = true;
        }
        if (bSet && QZ_SUCCEEDED(res)) {
            res = m_pOptions->SetPropertyULONG32("DecodeSource", ulEncodeSource);
            ulDecodeSource = ulEncodeSource;
        }
    }
    if (ulDecodeSource == 0)
        return res;
    // The first key present decides; the stream keys decide only when none of the keys is 1.
    bool bFull = true;
    bool bFirst = true;
    bool bAnyFull = false;
    for (const char* pszKey : {"DecodeAudio", "DecodeVideo", "DecodeNonAV"}) {
        uint32_t ulValue = 0;
        if (HasULONG32(m_pOptions, pszKey, ulValue)) {
            if (bFirst)
                bFull = ulValue == 1;
            bFirst = false;
            bAnyFull = bAnyFull || ulValue == 1;
        }
    }
    uint32_t ulStream = 0;
    uint32_t ulMode = 0;
    if (!bAnyFull && HasULONG32(m_pOptions, "DecodeStream", ulStream) &&
        HasULONG32(m_pOptions, "DecodeStreamMode", ulMode))
        bFull = ulMode == 1;
    if (bFull && !m_bRateGiven && m_ulRate == 0)
        m_ulRate = 0x7FFFFFFF;
    m_bDecodeConfigured = true;
    return res;
}

void FFDriver::AdjustStartTime(uint32_t ulDuration)
{
    if (m_ulDetermineStartTimeByDuration) {
        if (ulDuration >= 600000)
            m_ulStartTime = 90000;
        else if (ulDuration >= 120000)
            m_ulStartTime = 50000;
        else
            m_ulStartTime = static_cast<uint32_t>(static_cast<uint64_t>(ulDuration) * 6 / 10);
    }
    if (ulDuration >= 1000 && m_ulStartTime > ulDuration)
        m_ulStartTime = ulDuration - 1000;
}

void FFDriver::ReleasePass()
{
    CloseFileObject();
    if (m_pFileFormat) {
        m_pFileFormat->Close();
        QZReleaseAndNull(m_pFileFormat);
    }
    if (m_pWriter) {
        m_pWriter->Close();
        QZReleaseAndNull(m_pWriter);
    }
    QZReleaseAndNull(m_pChainEntry);
    QZReleaseAndNull(m_pFileSystem);
    for (char** ppsz : {&m_pszProtocol, &m_pszShortName, &m_pszFullSource, &m_pszPath}) {
        std::free(*ppsz);
        *ppsz = nullptr;
    }
    CSourceHandlerStackFactory::ReleaseSourceHandlerList(m_ppChainList);
    m_unStreamCount = m_unStreamsLeft = 0;
    m_unSinkStreamCount = m_unSinkStreamsLeft = 0;
    m_unHeadersReceived = 0;
    m_ulGetPacketEvents = m_ulOSEvents = 0;
    m_ullByteTotal = 0;
    m_bWriterReady = false;
    m_bWriterIdle = true;
    m_bWriterInitialized = false;
    m_ulFormatTryIndex = 0;
    m_ulThresholdCount = 0;
    m_nCurrentThreshold = m_nNextThreshold = 0;
    m_ulLastStepTime = m_ulCurrentBandwidth = 0;
    m_pacer.Reset();
    if (!m_bStartTimeGiven)
        m_ulStartTime = 0;
    m_bLiveStream = false;
    m_bFirstPacket = true;
    m_bSinkFileHeader = false;
    m_nResult = QZR_OK;
    EmptyWriterPacketQueue();
}

QZRESULT FFDriver::Drive(const char* pszSource, const char* pszOutputSpec)
{
    int32_t nState = m_nState.load();
    if (nState != kStateMade && nState != kStateDone)
        return QZR_UNEXPECTED;
    m_bTerminated = false;
    m_bStop = false;
    m_bStopRequested = false;
    m_bHeadersOnly = false;
    delete[] m_pTimingPoints;
    m_pTimingPoints = (m_ulFlags & kFlagTiming) ? new (std::nothrow) TimingPoint[kTimingPoints]() : nullptr;

    ReleasePass();
    if (pszOutputSpec) {
        std::free(m_pszOutputSpec);
        m_pszOutputSpec = strdup(pszOutputSpec);
        if (!m_pszOutputSpec)
            m_nResult = QZR_OUTOFMEMORY;
    }
    m_nState = 1;
    m_ulDriveStartTicks = Ticks();
    m_pszDriveSource = pszSource;
    for (;;) {
        QZRESULT result = m_nResult.load();
        if (m_nState.load() == kStateDone || QZ_FAILED(result)) {
            if (QZ_FAILED(result))
                CloseFileObject();
            m_nState = kStateDone;
            m_pszDriveSource = nullptr;
            return result;
        }
        SetResultIfOk(RunStep());
    }
}

QZRESULT FFDriver::Wait()
{
    uint32_t ulLimit = m_pContext ? m_pContext->GetWaitLimit() : MiniContext::kWaitLimitMs;
    if (Ticks() - m_ulDriveStartTicks > ulLimit)
        m_bStop = true;
    if (m_bStop && !m_bHeadersOnly) {
        m_nState = kStateClose;
        return QZR_OK;
    }
    if (!m_pContext)
        return QZR_FAIL;
    QZRESULT res = m_pContext->Process(MiniContext::kProcessWait);
    return QZ_FAILED(res) && res != QZR_WOULD_BLOCK ? res : QZR_OK;
}

// The end of the chain's output has set the stop flag by now, so only a stop asked for ends
// this wait early: the writer is given the time to finish its file.
QZRESULT FFDriver::WaitForWriter()
{
    if (m_bStopRequested) {
        m_nState = kStateClose;
        return QZR_OK;
    }
    if (!m_pContext)
        return QZR_FAIL;
    QZRESULT res = m_pContext->Process(MiniContext::kProcessWait);
    return QZ_FAILED(res) && res != QZR_WOULD_BLOCK ? res : QZR_OK;
}

void FFDriver::MarkTiming(uint32_t ulPoint)
{
    if (m_pTimingPoints && ulPoint < kTimingPoints)
        m_pTimingPoints[ulPoint] = {ulPoint, Ticks()};
}

void FFDriver::ResetProbe(uint32_t ulProbe)
{
    if (m_ppPhaseProbes && m_ppPhaseProbes[ulProbe])
        m_ppPhaseProbes[ulProbe]->Reset();
}

void FFDriver::FreezeProbe(uint32_t ulProbe, bool)
{
    if (m_ppPhaseProbes && m_ppPhaseProbes[ulProbe])
        m_ppPhaseProbes[ulProbe]->Freeze();
}

QZRESULT FFDriver::StepContextAndChain()
{
    ResetProbe(0);
    ResetProbe(15);
    QZRESULT res = InitContext(0, "Tessolan", "DTDriver", 10, 0, nullptr);
    FreezeProbe(0);
    if (QZ_FAILED(res))
        return res;
    res = ParseSource(m_pszDriveSource);
    if (QZ_FAILED(res))
        return res;
    res = SetUpDecodePosition();
    if (QZ_FAILED(res))
        return res;
    res = CreateSourceHandlerStack(m_pContext->AsPluginContext(), m_pOptions, m_ppExtraStages,
                                   static_cast<IQZSourceInput*>(this), &m_pChainEntry, &m_ppChainList);
    m_nState = 2;
    return res;
}

QZRESULT FFDriver::StepFindFileSystem()
{
    ResetProbe(1);
    ResetProbe(14);
    if (m_pszPath) {
        if (m_pszProtocol) {
            if (m_pFileFormat) {
                m_pFileFormat->Close();
                QZReleaseAndNull(m_pFileFormat);
            }
            m_pContext->FindFileFormat(m_pFileFormat, m_pszFullSource, 0, m_pszProtocol, m_pszShortName);
        }
        if (!m_pFileFormat &&
            QZ_FAILED(m_pContext->FindFileSystem(m_pFileSystem, m_pszProtocol, m_pszShortName))) {
            ReportError(QZR_FAIL, "Failed to find file system for designated protocol (%s) and shortname (%s)",
                        OrUnspecified(m_pszProtocol), OrUnspecified(m_pszShortName));
            FreezeProbe(1);
            return QZR_FAIL;
        }
    }
    FreezeProbe(1);
    m_nState = 4;
    return QZR_OK;
}

QZRESULT FFDriver::StepOpenFileObject()
{
    ResetProbe(3);
    ResetProbe(13);
    CloseFileObject();
    m_nState = kStateWaitFileObject;
    if (m_pFileSystem)
        return m_pContext->InitFileObject(m_pFileObject, m_pFileSystem, static_cast<IQZFileResponse*>(this),
                                          m_pszFullSource);
    return InitDone(QZR_OK);
}

QZRESULT FFDriver::FindWriter()
{
    if (m_pGivenWriter) {
        m_pWriter = QZHeld(m_pGivenWriter);
        if (auto* pPlugin = QZQueryAs<IQZPlugin>(m_pWriter, IID_IQZPlugin)) {
            pPlugin->InitPlugin(m_pContext->AsPluginContext());
            pPlugin->Release();
        }
        return QZR_OK;
    }
    if (std::strchr(m_pszOutputSpec, '|')) {
        auto* pMulti = new (std::nothrow) CMultiFileWriter;
        if (!pMulti)
            return QZR_OUTOFMEMORY;
        pMulti->AddRef();
        QZRESULT res = pMulti->Init(m_pszOutputSpec, static_cast<IQZFileWriterMonitor*>(this), m_pContext);
        if (QZ_FAILED(res)) {
            ReportError(res, "Failed to find all needed writers for designated multi-write output: %s",
                        m_pszOutputSpec);
            // Its agents and the writers found hold it until it is closed.
            pMulti->Close();
        } else {
            res = QZQueryInto(static_cast<IQZFileWriter*>(pMulti), IID_IQZFileWriter, m_pWriter);
        }
        pMulti->Release();
        return res;
    }
    QZRESULT res = m_pContext->FindFileWriter(m_pWriter, m_pszOutputSpec, 0);
    if (QZ_FAILED(res))
        ReportError(res, "Failed to find file writer for designated file: %s", m_pszOutputSpec);
    return res;
}

QZRESULT FFDriver::StepFindFormatAndWriter()
{
    QZRESULT res = QZR_OK;
    if (!m_ulUseFileRecognition && m_pszPath && !m_pFileFormat) {
        ResetProbe(4);
        ResetProbe(12);
        bool bByFileObject = m_pFileObject != nullptr;
        res = m_pContext->FindFileFormat(m_pFileFormat, m_pszFullSource, m_ulFormatTryIndex,
                                         bByFileObject ? nullptr : m_pszProtocol,
                                         bByFileObject ? nullptr : m_pszShortName);
        FreezeProbe(4);
        if (QZ_FAILED(res))
            ReportError(res, "Failed to find file format for designated file: %s", m_pszPath);
    }
    if (QZ_SUCCEEDED(res) && m_pszOutputSpec && !m_pWriter) {
        ResetProbe(5);
        res = FindWriter();
        FreezeProbe(5);
    }
    m_nState = 11;
    return res;
}

QZRESULT FFDriver::StepInitFormat()
{
    m_nState = kStateWaitFormat;
    MarkTiming(5);
    ResetProbe(6);
    ResetProbe(11);
    QZRESULT res = QZR_OK;
    if (m_pFileFormat) {
        uint32_t ulLocal = 0;
        if (m_pOptions && HasULONG32(m_pOptions, "LocalAccessOnly", ulLocal) && ulLocal) {
            if (auto* pAdvise = QZQueryAs<IQZAdvise>(m_pFileFormat, IID_IQZAdvise)) {
                pAdvise->Advise(4);
                pAdvise->Release();
            }
        }
        bool bMerge = m_ulProcessTimeUnits || m_bPreferredAudioPayload || m_bPreferredVideoPayload;
        res = m_pContext->InitFileFormat(m_pFileFormat, m_pFileObject, static_cast<IQZFormatResponse*>(this),
                                         m_pszFullSource, bMerge, m_pOptions);
    } else {
        res = InitDone(QZR_OK);
    }
    if (QZ_FAILED(res) && QZ_SUCCEEDED(m_nResult.load())) {
        m_nState = kStateNextFormat;
        return QZR_OK;
    }
    return res;
}

QZRESULT FFDriver::StepInitWriter()
{
    QZRESULT res = QZR_OK;
    if (m_pszOutputSpec && !m_bWriterInitialized) {
        ResetProbe(7);
        IQZValues* pProps = nullptr;
        res = CreateWriterProps(pProps);
        if (QZ_SUCCEEDED(res))
            res = m_pContext->InitFileWriter(m_pWriter, m_pszOutputSpec, pProps,
                                             static_cast<IQZFileWriterMonitor*>(this), nullptr);
        QZReleaseAndNull(pProps);
        FreezeProbe(7);
        m_bWriterReady = false;
        m_bWriterIdle = true;
        m_bWriterInitialized = QZ_SUCCEEDED(res);
    } else if (!m_pszOutputSpec) {
        m_bWriterReady = true;
        m_bWriterIdle = true;
    }
    m_nState = 15;
    return res;
}

QZRESULT FFDriver::StepGetFileHeader()
{
    m_nState = kStateWaitFileHeader;
    MarkTiming(7);
    ResetProbe(8);
    QZRESULT res = QZR_OK;
    if (m_pFileFormat) {
        res = m_pFileFormat->GetFileHeader();
    } else {
        IQZValues* pHeader = nullptr;
        res = CreateValuesCCF(pHeader, m_pContext->AsPluginContext());
        if (QZ_SUCCEEDED(res))
            res = pHeader->SetPropertyULONG32("StreamCount", 1);
        if (QZ_SUCCEEDED(res))
            res = FileHeaderReady(QZR_OK, pHeader);
        QZReleaseAndNull(pHeader);
    }
    if (QZ_FAILED(res) && QZ_SUCCEEDED(m_nResult.load())) {
        m_nState = kStateNextFormat;
        return QZR_OK;
    }
    return res;
}

QZRESULT FFDriver::StepNextFormat()
{
    FreezeProbe(6);
    FreezeProbe(8);
    FreezeProbe(11);
    QZRESULT res = QZR_OK;
    if (m_pFileFormat) {
        res = m_pFileFormat->Close();
        QZReleaseAndNull(m_pFileFormat);
    }
    FreezeProbe(12);
    CloseFileObject();
    FreezeProbe(13);
    ++m_ulFormatTryIndex;
    m_nState = 5;
    return res;
}

QZRESULT FFDriver::StepGetStreamHeaders()
{
    m_nState = kStateWaitStreamHeaders;
    m_unHeadersReceived = 0;
    MarkTiming(9);
    ResetProbe(9);
    QZRESULT res = QZR_OK;
    for (uint16_t i = 0; i < m_unStreamCount && QZ_SUCCEEDED(res); ++i) {
        if (m_pFileFormat) {
            res = m_pFileFormat->GetStreamHeader(i);
            continue;
        }
        IQZValues* pHeader = nullptr;
        IUnknown* pContext = m_pContext->AsPluginContext();
        res = CreateValuesCCF(pHeader, pContext);
        if (QZ_SUCCEEDED(res))
            res = pHeader->SetPropertyULONG32("StreamNumber", i);
        if (QZ_SUCCEEDED(res))
            res = SetCStringPropertyCCF(pHeader, "MimeType", "application/X-QZ-EMPTY-STREAM", pContext);
        if (QZ_SUCCEEDED(res))
            res = StreamHeaderReady(QZR_OK, pHeader);
        QZReleaseAndNull(pHeader);
    }
    if (QZ_FAILED(res)) {
        if (m_pFinalSink)
            m_pFinalSink->OnStreamHeader(res, nullptr);
        m_nState = kStatePacketsDone;
    }
    return QZR_OK;
}

QZRESULT FFDriver::StepStartPacketPhase()
{
    if (m_nTimer > 0 && m_pTimerCallback && m_pScheduler)
        m_ulTimerHandle = m_pScheduler->RelativeEnter(m_pTimerCallback, static_cast<uint32_t>(m_nTimer));
    m_nState = kStatePackets;
    if (m_nTimer == 0) {
        m_bStop = true;
        m_bHeadersOnly = true;
        StreamDone(QZR_OK, 0);
        return QZR_OK;
    }
    MarkTiming(11);
    ResetProbe(10);
    QZRESULT res = StartPackets();
    return QZ_FAILED(res) ? res : QZR_OK;
}

QZRESULT FFDriver::StepClose()
{
    OnTermination(QZR_CLOSED);
    QZReleaseAndNull(m_pKeptFileHeader);
    QZRESULT res = QZR_OK;
    if (m_pFileFormat) {
        res = m_pFileFormat->Close();
        QZReleaseAndNull(m_pFileFormat);
    }
    FreezeProbe(11, true);
    FreezeProbe(12, true);
    m_bWriterReady = false;
    if (m_pWriter) {
        m_pWriter->Close();
        QZReleaseAndNull(m_pWriter);
    }
    EmptyWriterPacketQueue();
    CloseGetPacketEngine(true);
    if (m_ulTimerHandle && m_pScheduler)
        m_pScheduler->Remove(m_ulTimerHandle);
    m_ulTimerHandle = 0;
    CloseFileObject();
    FreezeProbe(13, true);
    QZReleaseAndNull(m_pFileSystem);
    FreezeProbe(14, true);
    QZReleaseAndNull(m_pLastWrittenPacket);
    QZReleaseAndNull(m_pWriterFileHeader);
    m_ulOSEvents = m_pContext ? m_pContext->GetProcessEventCount() : 0;
    QZReleaseAndNull(m_pChainEntry);
    CSourceHandlerStackFactory::ReleaseSourceHandlerList(m_ppChainList);
    if ((m_ulFlags & (kFlagMemory | kFlagLeakAnalysis | kFlagLeakDetails)) && !m_bCallerOwnsContext)
        ReleaseContext();
    FreezeProbe(15, true);
    m_nState = 32;
    return res;
}

QZRESULT FFDriver::RunStep()
{
    switch (m_nState.load()) {
    case 1:
        return StepContextAndChain();
    case 2:
        return StepFindFileSystem();
    case 4:
        ResetProbe(2);
        if (m_pFileSystem) {
            QZRESULT res = m_pContext->InitFileSystem(m_pFileSystem, nullptr);
            FreezeProbe(2);
            m_nState = 5;
            return res;
        }
        m_nState = 5;
        return QZR_OK;
    case 5:
        return StepOpenFileObject();
    case 7:
        FreezeProbe(3);
        m_nState = 3;
        return QZR_OK;
    case 3:
        return StepFindFormatAndWriter();
    case 11:
        return StepInitFormat();
    case kStateFormatReady:
        MarkTiming(6);
        FreezeProbe(6);
        m_nState = 14;
        return QZR_OK;
    case 14:
        return StepInitWriter();
    case 15:
        return StepGetFileHeader();
    case kStateNextFormat:
        return StepNextFormat();
    case kStateFileHeaderDone:
        MarkTiming(8);
        FreezeProbe(8);
        m_nState = 19;
        return InitGetPacketEngine(m_unStreamCount);
    case 19:
        m_nState = 20;
        return QZR_OK;
    case 20:
        return StepGetStreamHeaders();
    case kStateStreamHeadersDone:
        MarkTiming(10);
        FreezeProbe(9);
        m_nState = m_ulStartTime ? 23 : kStateSeekDone;
        return QZR_OK;
    case 23:
        m_nState = kStateWaitSeek;
        return m_pFileFormat ? m_pFileFormat->Seek(m_ulStartTime) : SeekDone(QZR_OK);
    case kStateSeekDone:
        m_nState = m_bWriterReady || (m_ppChainList && m_ppChainList[0]) ? kStateStartPackets : kStateWaitWriter;
        return QZR_OK;
    case kStateStartPackets:
        return StepStartPacketPhase();
    case kStatePacketsDone:
        MarkTiming(12);
        FreezeProbe(10);
        QZReleaseAndNull(m_pLastWrittenPacket);
        m_nState = m_bWriterIdle ? kStateClose : kStateWaitWriterDone;
        return QZR_OK;
    case kStateWaitWriterDone:
        return WaitForWriter();
    case kStateClose:
        return StepClose();
    case 32:
        if (m_ulFlags & kFlagTiming)
            LogTiming();
        if (m_ppPhaseProbes)
            LogMemoryUse();
        if (m_ulFlags & kFlagEvent)
            LogEventData();
        m_nState = 33;
        return QZR_OK;
    case 33:
        m_nState = kStateDone;
        return QZR_OK;
    case kStateWaitFileObject:
    case kStateWaitFormat:
    case kStateWaitFileHeader:
    case kStateWaitStreamHeaders:
    case kStateWaitSeek:
    case kStateWaitWriter:
    case kStatePackets:
        return Wait();
    default:
        return QZR_UNEXPECTED;
    }
}
