// The driver's writer face: the writer's reports, the properties it is initialised with and
// the queue of packets that wait until it is ready.
#include "framework/pipeline/ff_driver.h"
#include "framework/pipeline/ff_driver_states.h"
#include "framework/pipeline/mini_context.h"
#include "framework/runtime/factory_conveniences.h"

QZRESULT FFDriver::OnStatus(QZRESULT status, IQZValues* pValues)
{
    LogHeader('_', "Writer Status Report");
    LogValues(pValues);
    LogHeader('_', "End Writer Status Report");
    return m_pMonitor ? m_pMonitor->OnStatus(status, pValues) : QZR_OK;
}

QZRESULT FFDriver::OnVolumeInitiation(QZRESULT status, const char* pszVolumeName, uint32_t& ulVolumeNumber)
{
    QZRESULT res = m_pMonitor ? m_pMonitor->OnVolumeInitiation(status, pszVolumeName, ulVolumeNumber) : QZR_OK;
    LogHeader('_', "Writer Started Volume %s: Tag = %d", pszVolumeName ? pszVolumeName : "",
              static_cast<int>(ulVolumeNumber));
    return res;
}

QZRESULT FFDriver::OnPacketsReady(QZRESULT status)
{
    LogHeader('_', "Writer Ready For Packets");
    m_bWriterReady = true;
    m_bWriterIdle = false;
    if (m_pMonitor)
        m_pMonitor->OnPacketsReady(status);
    if (m_pWriter)
        FlushWriterPacketQueue();
    if (m_nState.load() == kStateWaitWriter) {
        m_nState = kStateStartPackets;
        Interrupt();
    }
    return QZR_OK;
}

QZRESULT FFDriver::OnVolumeCompletion(QZRESULT status, uint32_t ulVolumeNumber)
{
    LogHeader('_', "Writer Completed Volume: Tag = %d   Status = %d", static_cast<int>(ulVolumeNumber),
              static_cast<int>(status));
    return m_pMonitor ? m_pMonitor->OnVolumeCompletion(status, ulVolumeNumber) : QZR_OK;
}

QZRESULT FFDriver::OnCompletion(QZRESULT status)
{
    SetResultIfOk(status);
    m_bWriterIdle = true;
    LogHeader('_', QZ_FAILED(status) ? "Writer Failed" : "Writer Completed");
    if (m_pMonitor)
        m_pMonitor->OnCompletion(status);
    int32_t nState = m_nState.load();
    if (nState == kStateWaitWriterDone) {
        m_nState = kStateClose;
        Interrupt();
    } else if (m_ulUseNuggetFormat && nState == kStatePackets) {
        OnTermination(status);
    }
    return QZR_OK;
}

void FFDriver::FlushWriterPacketQueue()
{
    while (!m_writerQueue.IsEmpty()) {
        auto* pPacket = static_cast<IQZPacket*>(m_writerQueue.RemoveHead());
        if (m_bWriterReady && m_pWriter) {
            QZRESULT res = m_pWriter->SetPacket(pPacket);
            if (QZ_FAILED(res))
                ReportError(res, "Failed to write packet for stream %d", pPacket->GetStreamNumber());
        }
        pPacket->Release();
    }
}

void FFDriver::EmptyWriterPacketQueue()
{
    while (!m_writerQueue.IsEmpty())
        static_cast<IQZPacket*>(m_writerQueue.RemoveHead())->Release();
}

QZRESULT FFDriver::CreateWriterProps(IQZValues*& pProps)
{
    pProps = nullptr;
    if (!m_pContext)
        return QZR_FAIL;
    IUnknown* pContext = m_pContext->AsPluginContext();
    IQZValues* pSet = nullptr;
    QZRESULT res = CreateValuesCCF(pSet, pContext);
    if (QZ_FAILED(res))
        return res;
    const struct {
        bool bWanted;
        const char* pszName;
        uint32_t ulValue;
    } numbers[] = {
        {(m_ulFlags & kFlagDuration) != 0, "KnownDuration", 0},
        {(m_ulFlags & kFlagDuration) != 0, "TrustGivenMediaProperties", 0},
        {(m_ulFlags & kFlagRecomputePreroll) != 0, "RecomputePreroll", 1},
        {(m_ulFlags & kFlagBlastFiles) != 0, "BlastFiles", 1},
        {(m_ulFlags & kFlagUTF16Output) != 0, "UTF16Output", 1},
        {(m_ulFlags & kFlagRelativeTS) != 0, "UseRelativeTS", 1},
        {m_ulRotationSize != 0, "RotationSize", m_ulRotationSize},
        {m_bRateGiven || m_ulRate || m_ulRateMode, "ForceIntoSingleRate", 1},
    };
    for (const auto& entry : numbers) {
        if (entry.bWanted && QZ_SUCCEEDED(res))
            res = pSet->SetPropertyULONG32(entry.pszName, entry.ulValue);
    }
    auto copyNumber = [&](const char* pszName) {
        uint32_t ulValue = 0;
        if (QZ_SUCCEEDED(res) && m_pOptions && QZ_SUCCEEDED(m_pOptions->GetPropertyULONG32(pszName, ulValue)))
            res = pSet->SetPropertyULONG32(pszName, ulValue);
    };
    for (const char* pszName : {"UseTempFiles", "RecordAsLive", "UseNuggetFormat", "NuggetExpiration",
                                "NuggetConnectTime"})
        copyNumber(pszName);
    IQZBuffer* pBuffer = nullptr;
    if (QZ_SUCCEEDED(res) && m_pOptions &&
        QZ_SUCCEEDED(m_pOptions->GetPropertyCString("NuggetRemoteSourceURL", pBuffer)) && pBuffer)
        res = pSet->SetPropertyCString("NuggetRemoteSourceURL", pBuffer);
    QZReleaseAndNull(pBuffer);
    if (QZ_SUCCEEDED(res) && m_pOptions && QZ_SUCCEEDED(m_pOptions->GetPropertyBuffer("Compatibility", pBuffer)) &&
        pBuffer)
        res = pSet->SetPropertyBuffer("Compatibility", pBuffer);
    QZReleaseAndNull(pBuffer);
    copyNumber("MaximumNumImageOutputFiles");
    if (QZ_SUCCEEDED(res) && m_pszTempDir)
        res = SetCStringPropertyCCF(pSet, "TempDirPath", m_pszTempDir, pContext);
    if (QZ_FAILED(res)) {
        pSet->Release();
        return res;
    }
    pProps = pSet;
    return QZR_OK;
}
