// The driver's object: faces, reference count, host context, Init and Close.
#include "framework/pipeline/ff_driver.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/pipeline/ff_driver_callbacks.h"
#include "framework/pipeline/mini_context.h"
#include "framework/pipeline/source_handler_stack_factory.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/query_helpers.h"

#ifdef MIROVO_FFDRIVER_SERVER_MODE
const bool FFDriver::kServerModeBuilt = true;
#else
const bool FFDriver::kServerModeBuilt = false;
#endif

namespace {

// A heap copy freed with std::free; null for null.
QZRESULT ReplaceWithCopy(char*& pszOut, const char* pszText)
{
    std::free(pszOut);
    pszOut = nullptr;
    if (!pszText)
        return QZR_OK;
    pszOut = strdup(pszText);
    return pszOut ? QZR_OK : QZR_OUTOFMEMORY;
}

void KeepFirst(QZRESULT& first, QZRESULT res)
{
    if (QZ_SUCCEEDED(first) && QZ_FAILED(res))
        first = res;
}

}  // namespace

FFDriver::FFDriver() = default;

FFDriver::~FFDriver() = default;

QZRESULT FFDriver::QueryInterface(const GUID& iid, void** out)
{
    *out = nullptr;
    IUnknown* pFound = nullptr;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IQZFormatResponse))
        pFound = static_cast<IQZFormatResponse*>(this);
    else if (IsEqualGUID(iid, IID_IQZFileResponse))
        pFound = static_cast<IQZFileResponse*>(this);
    if (pFound) {
        pFound->AddRef();
        *out = pFound;
        return QZR_OK;
    }
    if (IsEqualGUID(iid, IID_IQZScheduler))
        return m_pScheduler ? m_pScheduler->QueryInterface(iid, out) : QZR_NOINTERFACE;
    if (m_pContext)
        return m_pContext->QueryInterface(iid, out);
    return QZR_NOINTERFACE;
}

uint32_t FFDriver::AddRef()
{
    return m_lRefCount.fetch_add(1) + 1;
}

uint32_t FFDriver::Release()
{
    uint32_t ulLeft = m_lRefCount.fetch_sub(1) - 1;
    if (ulLeft == 0) {
        // Close may hand the driver out and back (callbacks hold it): keep it alive meanwhile.
        m_lRefCount.store(1);
        Close(1);
        delete this;
    }
    return ulLeft;
}

MiniContext* FFDriver::NewContext()
{
    return new (std::nothrow) MiniContext;
}

QZRESULT FFDriver::InitContext(uint32_t bCallerOwnsContext, const char* pszCompany, const char* pszProduct,
                               int32_t nFirst, int32_t nSecond, IQZValues* pOptions)
{
    m_bCallerOwnsContext |= bCallerOwnsContext;
    if (m_pContext)
        return QZR_OK;
    if (pOptions && kServerModeBuilt)
        pOptions->GetPropertyULONG32("Server", m_ulServer);
    m_pContext = NewContext();
    if (!m_pContext)
        return QZR_OUTOFMEMORY;
    QZRESULT res = m_pContext->Construct(kServerModeBuilt ? m_ulServer : 0, pszCompany, pszProduct, nFirst, nSecond,
                                         m_pClientContext);
    QZReleaseAndNull(m_pErrorReporter);
    QZReleaseAndNull(m_pScheduler);
    KeepFirst(res, QZQueryInto(static_cast<IUnknown*>(m_pContext->AsPluginContext()), IID_IQZErrorMessages,
                               m_pErrorReporter));
    KeepFirst(res, QZQueryInto(static_cast<IUnknown*>(m_pContext->AsPluginContext()), IID_IQZScheduler,
                               m_pScheduler));
    return res;
}

QZRESULT FFDriver::SetClientContext(IUnknown* pClientContext)
{
    if (pClientContext)
        pClientContext->AddRef();
    QZReleaseAndNull(m_pClientContext);
    m_pClientContext = pClientContext;
    return m_pContext ? m_pContext->SetClientContext(pClientContext) : QZR_OK;
}

QZRESULT FFDriver::GetContext(IUnknown*& pContext)
{
    pContext = nullptr;
    if (!m_pContext)
        return QZR_FAIL;
    return QZQueryInto(static_cast<IUnknown*>(m_pContext->AsPluginContext()), IID_IUnknown, pContext);
}

QZRESULT FFDriver::Stop()
{
    m_bStopRequested = true;
    m_bStop = true;
    Interrupt();
    return QZR_OK;
}

void FFDriver::Interrupt()
{
    if (m_pContext)
        m_pContext->Interrupt();
}

void FFDriver::ApplyOption(const char* pszName, uint32_t ulValue)
{
    static constexpr struct {
        const char* name;
        uint32_t bit;
    } kFlagKeys[] = {
        {"Memory", kFlagMemory},
        {"Header", kFlagHeader},
        {"Packet", kFlagPacket},
        {"Verbose", kFlagVerbose},
        {"LeakAnalysis", kFlagLeakAnalysis},
        {"LeakDetails", kFlagLeakDetails},
        {"MemoryDetails", kFlagMemoryDetails},
        {"Event", kFlagEvent},
        {"Duration", kFlagDuration},
        {"BlastFiles", kFlagBlastFiles},
        {"RecomputePreroll", kFlagRecomputePreroll},
        {"RelativeTS", kFlagRelativeTS},
        {"Timing", kFlagTiming},
        {"PassSwitchOffPackets", kFlagPassSwitchOffPackets},
        {"Quiet", kFlagQuiet},
        {"UTF16Output", kFlagUTF16Output},
        {"Synchronous", kFlagSynchronous},
    };
    for (const auto& key : kFlagKeys) {
        if (std::strcmp(pszName, key.name) == 0) {
            if (ulValue == 1)
                m_ulFlags |= key.bit;
            else
                m_ulFlags &= ~key.bit;
            return;
        }
    }
    auto is = [pszName](const char* pszKey) { return std::strcmp(pszName, pszKey) == 0; };
    if (is("DetermineStartTimeByDuration")) {
        m_ulDetermineStartTimeByDuration = ulValue;
    } else if (is("UseNuggetFormat")) {
        m_ulUseNuggetFormat = ulValue;
        if (ulValue && !m_bRateGiven && m_ulRate == 0)
            m_ulRate = 0x7FFFFFFF;
    } else if (is("Rate")) {
        m_ulRate = ulValue;
        m_bRateGiven = true;
    } else if (is("RateMode")) {
        m_ulRateMode = ulValue;
        if (m_ulRateModeInterval == 0)
            m_ulRateModeInterval = 10000;
        if (!m_bRateGiven && m_ulRate == 0)
            m_ulRate = 0x7FFFFFFF;
    } else if (is("RateModeInterval")) {
        if (ulValue)
            m_ulRateModeInterval = ulValue;
    } else if (is("RateMax")) {
        if (ulValue)
            m_ulRateMax = ulValue;
    } else if (is("RateMin")) {
        if (ulValue)
            m_ulRateMin = ulValue;
    } else if (is("Pace")) {
        m_pacer.SetPace(ulValue);
    } else if (is("Server")) {
        m_ulServer = ulValue;
    } else if (is("Timer")) {
        m_nTimer = static_cast<int32_t>(ulValue);
    } else if (is("StartTime")) {
        m_ulStartTime = ulValue;
        m_bStartTimeGiven = true;
    } else if (is("ProcessUntil")) {
        m_ulProcessUntil = ulValue;
    } else if (is("ProcessTimeUnits")) {
        m_ulProcessTimeUnits = ulValue;
    } else if (is("RotationSize")) {
        m_ulRotationSize = ulValue;
    } else if (is("ProcessHeadersOnly")) {
        if (m_nTimer == -1)
            m_nTimer = 0;
    } else if (is("UseFileRecognition")) {
        m_ulUseFileRecognition = ulValue;
    }
}

QZRESULT FFDriver::Init(const char* pszLogPath, const char* pszOutputSpec, const char* pszTempDir,
                        IQZValues* pOptions, IQZSourceInput* pFinalSink, IQZFileWriter* pWriter,
                        IQZSourceHandler** ppExtraStages, IQZFileWriterMonitor* pMonitor)
{
    Close(0);
    QZRESULT res = QZR_OK;
    if (pszLogPath) {
        m_pLogFile = std::fopen(pszLogPath, "w");
        if (!m_pLogFile) {
            m_pLogFile = stdout;
            ReportError(QZR_FAIL, "Failed to open output file: %s", pszLogPath);
            return QZR_FAIL;
        }
    }
    KeepFirst(res, ReplaceWithCopy(m_pszOutputSpec, pszOutputSpec));
    KeepFirst(res, ReplaceWithCopy(m_pszTempDir, pszTempDir));
    m_pGivenWriter = QZHeld(pWriter);
    m_pFinalSink = QZHeld(pFinalSink);
    m_pMonitor = QZHeld(pMonitor);
    m_pOptions = QZHeld(pOptions);

    if (pOptions) {
        const char* pszName = nullptr;
        uint32_t ulValue = 0;
        for (QZRESULT walk = pOptions->GetFirstPropertyULONG32(pszName, ulValue); QZ_SUCCEEDED(walk);
             walk = pOptions->GetNextPropertyULONG32(pszName, ulValue))
            ApplyOption(pszName, ulValue);
        IQZBuffer* pText = nullptr;
        m_bPreferredAudioPayload = QZ_SUCCEEDED(pOptions->GetPropertyCString("PreferredAudioPayload", pText));
        QZReleaseAndNull(pText);
        m_bPreferredVideoPayload = QZ_SUCCEEDED(pOptions->GetPropertyCString("PreferredVideoPayload", pText));
        QZReleaseAndNull(pText);
        uint32_t ulHeadersOnly = 0;
        if (m_nTimer == 0 && QZ_FAILED(pOptions->GetPropertyULONG32("ProcessHeadersOnly", ulHeadersOnly)))
            KeepFirst(res, pOptions->SetPropertyULONG32("ProcessHeadersOnly", 1));
    }

    if (m_ulFlags & (kFlagMemory | kFlagLeakAnalysis | kFlagLeakDetails)) {
        m_ppPhaseProbes = new (std::nothrow) CQZMemProbe*[kPhaseProbes]();
        if (m_ppPhaseProbes) {
            for (uint32_t i = 0; i < kPhaseProbes; ++i)
                m_ppPhaseProbes[i] = new (std::nothrow) CQZMemProbe;
        } else {
            KeepFirst(res, QZR_OUTOFMEMORY);
        }
    }
    if (m_ulRateMode) {
        m_pfThresholds = new (std::nothrow) float[kPresizedStreams];
        m_ulThresholdCapacity = m_pfThresholds ? kPresizedStreams : 0;
        if (!m_pfThresholds)
            KeepFirst(res, QZR_OUTOFMEMORY);
    }
    KeepFirst(res, InitGetPacketEngine(kPresizedStreams));
    if (m_nTimer > 0) {
        m_pTimerCallback = new (std::nothrow) TimerCallback(this);
        if (m_pTimerCallback)
            m_pTimerCallback->AddRef();
        else
            KeepFirst(res, QZR_OUTOFMEMORY);
    }
    if (ppExtraStages) {
        size_t count = 0;
        while (ppExtraStages[count])
            ++count;
        m_ppExtraStages = new (std::nothrow) IQZSourceHandler*[count + 1]();
        if (m_ppExtraStages) {
            for (size_t i = 0; i < count; ++i)
                m_ppExtraStages[i] = QZHeld(ppExtraStages[i]);
        } else {
            KeepFirst(res, QZR_OUTOFMEMORY);
        }
    }
    m_nState = 0;
    return res;
}

void FFDriver::CloseFileObject()
{
    if (m_pFileObject) {
        m_pFileObject->Close();
        QZReleaseAndNull(m_pFileObject);
    }
}

void FFDriver::ReleaseContext()
{
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pErrorReporter);
    if (m_pContext) {
        m_pContext->Destruct();
        MiniContext::Dispose(m_pContext);
    }
}

QZRESULT FFDriver::Close(int32_t nFlag)
{
    for (char** ppsz : {&m_pszProtocol, &m_pszShortName, &m_pszFullSource, &m_pszPath, &m_pszOutputSpec,
                        &m_pszTempDir}) {
        std::free(*ppsz);
        *ppsz = nullptr;
    }
    if (m_ppPhaseProbes) {
        for (uint32_t i = 0; i < kPhaseProbes; ++i)
            delete m_ppPhaseProbes[i];
        delete[] m_ppPhaseProbes;
        m_ppPhaseProbes = nullptr;
    }
    delete[] m_pfThresholds;
    m_pfThresholds = nullptr;
    m_ulThresholdCapacity = m_ulThresholdCount = 0;
    m_nCurrentThreshold = m_nNextThreshold = 0;
    m_ulLastStepTime = m_ulCurrentBandwidth = 0;
    m_bPacketLogHeading = false;
    CloseGetPacketEngine(false);
    delete[] m_pTimingPoints;
    m_pTimingPoints = nullptr;

    QZReleaseAndNull(m_pLastWrittenPacket);
    QZReleaseAndNull(m_pWriterFileHeader);
    QZReleaseAndNull(m_pKeptFileHeader);
    if (m_pFileFormat) {
        m_pFileFormat->Close();
        QZReleaseAndNull(m_pFileFormat);
    }
    // A drive that failed before its close leaves the writer open; a writer holds its
    // monitor until closed.
    if (m_pWriter) {
        m_pWriter->Close();
        QZReleaseAndNull(m_pWriter);
    }
    QZReleaseAndNull(m_pGivenWriter);
    QZReleaseAndNull(m_pMonitor);
    QZReleaseAndNull(m_pChainEntry);
    QZReleaseAndNull(m_pFinalSink);
    QZReleaseAndNull(m_pOptions);
    CloseFileObject();
    QZReleaseAndNull(m_pFileSystem);
    if (m_pTimerCallback) {
        if (m_pScheduler && m_ulTimerHandle)
            m_pScheduler->Remove(m_ulTimerHandle);
        m_ulTimerHandle = 0;
        QZReleaseAndNull(m_pTimerCallback);
    }
    EmptyWriterPacketQueue();
    if (m_ppExtraStages) {
        for (IQZSourceHandler** pp = m_ppExtraStages; *pp; ++pp)
            (*pp)->Release();
        delete[] m_ppExtraStages;
        m_ppExtraStages = nullptr;
    }
    CSourceHandlerStackFactory::ReleaseSourceHandlerList(m_ppChainList);

    if (m_pLogFile && m_pLogFile != stdout)
        std::fclose(m_pLogFile);
    m_pLogFile = stdout;

    m_unStreamCount = 0;
    m_ullByteTotal = 0;
    m_bLiveStream = false;
    m_bFirstPacket = false;
    m_ulUseNuggetFormat = 0;
    m_ulRate = 0;
    m_bRateGiven = false;
    m_ulStartTime = 0;
    m_bStartTimeGiven = false;
    m_ulDetermineStartTimeByDuration = 0;
    m_bPreferredAudioPayload = m_bPreferredVideoPayload = false;

    if (nFlag == 0 && m_bCallerOwnsContext)
        return QZR_OK;
    QZReleaseAndNull(m_pClientContext);
    ReleaseContext();
    return QZR_OK;
}

QZRESULT FFDriver::CreateSourceHandlerStack(IUnknown* pContext, IQZValues* pOptions,
                                            IQZSourceHandler** ppExtraStages, IQZSourceInput* pFinalSink,
                                            IQZSourceInput** ppInput, IQZSourceHandler*** pppList)
{
    auto* pFactory = new (std::nothrow) CSourceHandlerStackFactory(pContext);
    if (!pFactory)
        return QZR_OUTOFMEMORY;
    QZRESULT res = pFactory->CreateSourceHandlerStack(pOptions, ppExtraStages, pFinalSink, ppInput, pppList);
    delete pFactory;
    return res;
}

QZRESULT FFDriver::CloseDone(QZRESULT)
{
    return QZR_OK;
}

QZRESULT FFDriver::ReadDone(QZRESULT, IQZBuffer*)
{
    return QZR_OK;
}

QZRESULT FFDriver::WriteDone(QZRESULT)
{
    return QZR_OK;
}
