// Source services: trick-play velocity, live latency statistics, the transport-time sink,
// rate adaptation per stream, the buffering status assembled from renderers, the test for
// streams of the maker's audio and video families, alternate URLs and record-control headers.
#include <cstring>

#include "framework/engine/qz_source.h"
#include "framework/engine/qz_record_control.h"
#include "framework/engine/qz_stream.h"
#include "framework/engine/source_info.h"
#include "framework/engine/stream_records.h"
#include "framework/runtime/qz_url.h"

QZRESULT QZSource::InitVelocityControl(IQZPlaybackVelocityResponse* pResponse)
{
    if (m_pRecordVelocity)
        return m_pRecordVelocity->InitVelocityControl(pResponse);
    if (pResponse)
        pResponse->AddRef();
    QZReleaseAndNull(m_pVelocityResponse);
    m_pVelocityResponse = pResponse;
    return QZR_OK;
}

QZRESULT QZSource::QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps)
{
    pCaps = nullptr;
    return m_pRecordVelocity ? m_pRecordVelocity->QueryVelocityCaps(pCaps) : QZR_FAIL;
}

QZRESULT QZSource::SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool bAutoSwitch)
{
    m_lVelocity = lVelocity;
    m_bKeyFrameMode = bKeyFrameMode;
    m_bAutoSwitch = bAutoSwitch;
    if (m_pBufferManager) {
        m_pBufferManager->SetVelocity(lVelocity);
        m_pBufferManager->SetKeyFrameMode(bKeyFrameMode);
    }
    for (auto it = m_pStreamTable->Begin(); it != m_pStreamTable->End(); ++it)
        static_cast<STREAM_INFO*>(*it)->SetVelocity(lVelocity);
    if (m_pRecordVelocity) {
        m_pRecordVelocity->SetVelocity(lVelocity, bKeyFrameMode, bAutoSwitch);
        m_ulKeyFrameInterval = m_pRecordVelocity->GetKeyFrameInterval();
        if (IQZSourcePlayerServices* services = AskPlayerServices()) {
            services->SetKeyFrameInterval(m_ulKeyFrameInterval);
            services->Release();
        }
    }
    return QZR_OK;
}

QZRESULT QZSource::SetKeyFrameMode(bool bKeyFrameMode)
{
    m_bKeyFrameMode = bKeyFrameMode;
    if (m_pBufferManager)
        m_pBufferManager->SetKeyFrameMode(bKeyFrameMode);
    return m_pRecordVelocity ? m_pRecordVelocity->SetKeyFrameMode(bKeyFrameMode) : QZR_OK;
}

QZRESULT QZSource::CloseVelocityControl()
{
    QZReleaseAndNull(m_pVelocityResponse);
    return m_pRecordVelocity ? m_pRecordVelocity->CloseVelocityControl() : QZR_OK;
}

QZRESULT QZSource::SetLiveSyncOffset(uint32_t ulOffset)
{
    m_ulLiveSyncOffset = ulOffset;
    return QZR_OK;
}

QZRESULT QZSource::NewPacketTimeStamp(uint32_t ulTime)
{
    if (!IsLive())
        return QZR_OK;
    const uint32_t latency = ulTime - m_ulLiveSyncOffset + 2 * m_ulDelay - m_ulLastTimeSync;
    if (latency > 86399999)
        return QZR_OK;
    m_ulLastLatency = latency;
    ++m_ulLatencyCount;
    m_ullLatencySum += latency;
    if (latency < m_ulLatencyMin)
        m_ulLatencyMin = latency;
    if (latency > m_ulLatencyMax)
        m_ulLatencyMax = latency;
    return QZR_OK;
}

QZRESULT QZSource::GetLatencyStats(uint32_t& ulAverage, uint32_t& ulMinimum, uint32_t& ulMaximum)
{
    if (IsLive() && m_ulLatencyCount) {
        ulAverage = static_cast<uint32_t>((m_ullLatencySum + m_ulLatencyCount / 2) / m_ulLatencyCount);
        ulMinimum = m_ulLatencyMin;
        ulMaximum = m_ulLatencyMax;
    } else {
        ulAverage = ulMinimum = ulMaximum = 0;
    }
    return QZR_OK;
}

QZRESULT QZSource::ResetLatencyStats()
{
    m_ulLatencyCount = 0;
    m_ullLatencySum = 0;
    m_ulLatencyMin = 0x7FFFFFFF;
    m_ulLatencyMax = 0;
    return QZR_OK;
}

QZRESULT QZSource::AddSink(IQZTransportTimeSink* pSink)
{
    if (!pSink || m_pTransportTimeSink)
        return QZR_FAIL;
    pSink->AddRef();
    m_pTransportTimeSink = pSink;
    return QZR_OK;
}

QZRESULT QZSource::RemoveSink(IQZTransportTimeSink* pSink)
{
    if (!pSink || pSink != m_pTransportTimeSink)
        return QZR_FAIL;
    QZReleaseAndNull(m_pTransportTimeSink);
    return QZR_OK;
}

QZRESULT QZSource::OnTimeSync(uint32_t ulTime)
{
    m_ulLastTimeSync = ulTime;
    if (m_pTransportTimeSink) {
        const bool beforeDelay = static_cast<int32_t>(ulTime - m_ulDelay) < 0;
        m_pTransportTimeSink->OnTransportTime(beforeDelay ? m_ulStartTime : m_ulStartTime + (ulTime - m_ulDelay));
    }
    return QZR_OK;
}

namespace {

// The stream object's rule stream, add-ref'd, or null.
IQZASMStream2* RuleStreamOf(STREAM_INFO* pRecord)
{
    IQZASMStream2* ruleStream = nullptr;
    if (pRecord->stream)
        pRecord->stream->QueryInterface(IID_IQZASMStream2, reinterpret_cast<void**>(&ruleStream));
    return ruleStream;
}

} // namespace

QZRESULT QZSource::Enable(uint16_t unStreamNumber)
{
    STREAM_INFO* record = LookupStreamInfo(unStreamNumber);
    if (!record)
        return QZR_INVALID_PARAMETER;
    QZRESULT res = QZR_OK;
    if (record->stream) {
        IQZASMStream2* ruleStream = RuleStreamOf(record);
        res = ruleStream ? ruleStream->UnlockSubscriptions() : QZR_NOINTERFACE;
        QZReleaseAndNull(ruleStream);
    }
    if (QZ_SUCCEEDED(res))
        record->flags |= STREAM_INFO::kEnabled;
    return res;
}

QZRESULT QZSource::Disable(uint16_t unStreamNumber)
{
    STREAM_INFO* record = LookupStreamInfo(unStreamNumber);
    if (!record)
        return QZR_INVALID_PARAMETER;
    QZRESULT res = QZR_OK;
    if (record->stream) {
        IQZASMStream2* ruleStream = RuleStreamOf(record);
        res = ruleStream ? ruleStream->LockSubscriptions() : QZR_NOINTERFACE;
        QZReleaseAndNull(ruleStream);
    }
    if (QZ_SUCCEEDED(res))
        record->flags &= static_cast<uint8_t>(~STREAM_INFO::kEnabled);
    return res;
}

QZRESULT QZSource::IsEnabled(uint16_t unStreamNumber, bool& bEnabled)
{
    STREAM_INFO* record = LookupStreamInfo(unStreamNumber);
    if (!record)
        return QZR_INVALID_PARAMETER;
    if (!record->stream) {
        bEnabled = (record->flags & STREAM_INFO::kEnabled) != 0;
        return QZR_OK;
    }
    IQZASMStream2* ruleStream = RuleStreamOf(record);
    if (!ruleStream)
        return QZR_NOINTERFACE;
    bEnabled = !ruleStream->AreSubscriptionsLocked();
    ruleStream->Release();
    return QZR_OK;
}

QZRESULT QZSource::GetBufferingStatusFromRenderers(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc,
                                                   uint16_t& unPercentDone)
{
    CQZMapLongToObj* renderers = m_pSourceInfo ? m_pSourceInfo->GetRendererMap() : nullptr;
    if (!renderers || renderers->IsEmpty())
        return QZR_UNEXPECTED;
    unStatusCode = 4;
    pStatusDesc = nullptr;
    unPercentDone = 0;

    bool anyInitializing = false;
    bool anyContacting = false;
    bool anyBuffering = false;
    uint32_t percentSum = 0;
    uint32_t counted = 0;
    for (auto it = renderers->Begin(); it != renderers->End(); ++it) {
        auto* info = static_cast<RendererInfo*>(*it);
        if (!info->renderer || !info->pendingStatus)
            return QZR_UNEXPECTED;
        uint16_t status = 0;
        uint16_t percent = 0;
        IQZBuffer* text = nullptr;
        const QZRESULT res = info->pendingStatus->GetStatus(status, text, percent);
        QZReleaseAndNull(text);
        if (QZ_FAILED(res))
            return res;
        if (status == 1) {
            anyInitializing = true;
        } else if (status == 3) {
            anyContacting = true;
        } else if (status == 2) {
            anyBuffering = true;
            percentSum += percent;
            ++counted;
        } else if (status == 4) {
            percentSum += 100;
            ++counted;
        }
    }
    if (anyInitializing) {
        unStatusCode = 1;
    } else if (anyContacting) {
        unStatusCode = 3;
    } else if (anyBuffering) {
        unStatusCode = 2;
        unPercentDone = static_cast<uint16_t>(percentSum / counted);
    }
    return QZR_OK;
}

bool QZSource::IsEWTWStream(IQZValues* pHeader)
{
    IQZBuffer* mimeType = nullptr;
    if (!pHeader || QZ_FAILED(pHeader->GetPropertyCString("MimeType", mimeType)) || !mimeType)
        return false;
    const char* text = reinterpret_cast<const char*>(mimeType->GetBuffer());
    bool result = false;
    if (text) {
        if (!std::strcmp(text, "audio/x-qj-auvela") || !std::strcmp(text, "audio/x-qj-multirate-auvela") ||
            !std::strcmp(text, "audio/x-qj-multirate-auvela-live")) {
            uint32_t number = 0;
            pHeader->GetPropertyULONG32("StreamNumber", number);
            m_ulAudioStreamNumber = number;
            result = true;
        } else {
            result = !std::strcmp(text, "application/x-qj-kaldor") || !std::strcmp(text, "video/x-qj-vistrel") ||
                     !std::strcmp(text, "video/x-qj-multirate-vistrel");
        }
    }
    mimeType->Release();
    return result;
}

bool QZSource::IsEWTWSource()
{
    for (auto it = m_pStreamTable->Begin(); it != m_pStreamTable->End(); ++it) {
        if (!IsEWTWStream(static_cast<STREAM_INFO*>(*it)->header))
            return false;
    }
    return true;
}

bool QZSource::HasAltURL()
{
    if ((m_ulSourceState & STATE_INITIALIZED) || !m_pSourceInfo)
        return false;
    return m_pSourceInfo->HasAltURL();
}

char* QZSource::GetAltURL(bool& bBuilt)
{
    bBuilt = false;
    if ((m_ulSourceState & STATE_INITIALIZED) || !m_pURL || !m_pSourceInfo)
        return nullptr;
    IQZBuffer* url = nullptr;
    uint32_t type = 0;
    if (QZ_FAILED(m_pSourceInfo->GetAltURL(url, type)) || !url)
        return nullptr;
    const char* data = reinterpret_cast<const char*>(url->GetBuffer());
    const uint32_t size = url->GetSize();
    uint32_t length = 0;
    while (data && length < size && data[length] != '\0')
        ++length;
    auto* copy = new char[length + 1];
    if (length)
        std::memcpy(copy, data, length);
    copy[length] = '\0';
    url->Release();
    bBuilt = type != 0;
    return copy;
}

QZRESULT QZSource::SendHeaderToRecordControl(bool bIsFileHeader, IQZValues* pHeader)
{
    if (!m_pRecordControl || !pHeader)
        return QZR_OK;
    const QZRESULT res =
        bIsFileHeader ? m_pRecordControl->OnFileHeader(pHeader) : m_pRecordControl->OnStreamHeader(pHeader);
    if (res == QZR_OK)
        return res;
    m_bRecordControlActive = false;
    if (res == QZR_RECORD_REFUSED)
        m_ulRecordFailure = 0xFFFFFFFF;
    else if (res != QZR_RECORD)
        DropRecordControl();
    return res;
}

void QZSource::DropRecordControl()
{
    if (!m_pRecordControl)
        return;
    m_pRecordControl->Cleanup();
    QZReleaseAndNull(m_pRecordControl);
    m_bRecordControlActive = false;
}
