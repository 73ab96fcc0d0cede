// Packets, seeks, progressive-download durations and resend answers of the Kaldor file format.
// In the logical-stream path the format itself merges its logical streams into one time-ordered
// flow: it holds one packet of every stream that has not ended and delivers a packet only when
// the engine asks for that stream and that stream's packet is the earliest.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "framework/formats/kaldor/kaldor_file_format.h"
#include "framework/formats/kaldor/kaldor_metadata.h"
#include "framework/runtime/big_endian.h"

namespace {

const char* const kPacketsImageMapTypes[] = {
    "image_map/x-qj-vistrel", "image_map/x-qj-vistrel-encrypted", "application/x-qj-imagemap",
    "application/x-qj-imagemap-encrypted"};
const char* const kPacketsEventTypes[] = {"syncMM/x-qj-vistrel", "syncMM/x-qj-vistrel-encrypted",
                                          "application/x-qj-tallivo", "application/x-qj-tallivo-encrypted"};

}  // namespace

void CKaldorFileFormat::DestroyPacketList()
{
    for (CPacketListElement& element : m_pPacketList)
        QZReleaseAndNull(element.pPacket);
    m_pPacketList.clear();
}

QZRESULT CKaldorFileFormat::GetPacket(uint16_t unStreamNumber)
{
    if (m_bPlainAudio)
        return m_pPlainAudioFormat ? m_pPlainAudioFormat->GetPacket(unStreamNumber) : QZR_UNEXPECTED;
    if (unStreamNumber >= m_unStreamCount)
        return QZR_UNEXPECTED;
    if (m_pInterleavedStreams)
        return m_pInterleavedStreams->GetPacket(unStreamNumber);
    KaldorFormatHold hold(this);
    switch (m_ulState) {
    case KDStateReady: {
        CPacketListElement& element = m_pPacketList[unStreamNumber];
        if (element.bEnd)
            return m_pFormatResponse ? m_pFormatResponse->StreamDone(unStreamNumber) : QZR_OK;
        if (unStreamNumber == m_unNextStream) {
            element.bRequest = false;
            return LogicalStream(unStreamNumber)->GetPacket(unStreamNumber);
        }
        if (m_unNextStream == 0xFFFF)
            return QZR_UNEXPECTED;
        element.bRequest = true;
        return QZR_OK;
    }
    case KDStatePacketsUnprimed:
    case KDStateSeekDone: {
        if (m_pPacketList.empty())
            m_pPacketList.assign(m_unStreamCount, CPacketListElement());
        m_pPacketList[unStreamNumber].bRequest = true;
        m_ulState = m_ulState == KDStatePacketsUnprimed ? KDStatePrimingAfterHeaders : KDStatePrimingAfterSeek;
        m_unPending = m_unStreamCount;
        QZRESULT res = QZR_OK;
        const std::vector<CLogicalStream*> streams = m_LogicalStreams;
        for (uint16_t i = 0; i < streams.size(); ++i)
            res = streams[i]->GetPacket(i);
        return res;
    }
    case KDStatePrimingAfterHeaders:
    case KDStatePrimingAfterSeek:
        m_pPacketList[unStreamNumber].bRequest = true;
        return QZR_OK;
    default:
        return QZR_UNEXPECTED;
    }
}

void CKaldorFileFormat::PickNextStream()
{
    m_unNextStream = 0xFFFF;
    uint32_t ulLowest = 0xFFFFFFFF;
    for (uint16_t i = 0; i < m_pPacketList.size(); ++i) {
        const CPacketListElement& element = m_pPacketList[i];
        if (element.pPacket && !element.bEnd && element.pPacket->GetTime() < ulLowest) {
            ulLowest = element.pPacket->GetTime();
            m_unNextStream = i;
        }
    }
}

QZRESULT CKaldorFileFormat::ChooseNextStream(QZRESULT res)
{
    PickNextStream();
    if (m_unNextStream != 0xFFFF && m_pPacketList[m_unNextStream].bRequest) {
        m_pPacketList[m_unNextStream].bRequest = false;
        return LogicalStream(m_unNextStream)->GetPacket(m_unNextStream);
    }
    return res;
}

QZRESULT CKaldorFileFormat::StreamPacketReady(uint16_t unStreamNumber, QZRESULT status, IQZPacket* pPacket)
{
    if (m_ulState == KDStateClosed || !m_pFormatResponse)
        return QZR_OK;
    if (m_pInterleavedStreams || m_bPlainAudio)
        return m_pFormatResponse->PacketReady(status, pPacket);
    if (unStreamNumber >= m_pPacketList.size())
        return QZR_UNEXPECTED;
    KaldorFormatHold hold(this);
    CPacketListElement& element = m_pPacketList[unStreamNumber];
    if (m_ulState == KDStatePrimingAfterHeaders || m_ulState == KDStatePrimingAfterSeek) {
        if (status == QZR_AT_END) {
            element.bEnd = true;
        } else {
            QZReleaseAndNull(element.pPacket);
            if (pPacket)
                pPacket->AddRef();
            element.pPacket = pPacket;
        }
        if (m_unPending && --m_unPending != 0)
            return QZR_OK;
        m_ulState = KDStateReady;
        if (m_pPacketList.empty()) {
            m_unNextStream = 0xFFFF;
            return QZR_OK;
        }
        for (uint16_t i = 0; i < m_pPacketList.size(); ++i) {
            if (m_pPacketList[i].bEnd && m_pPacketList[i].bRequest) {
                m_pPacketList[i].bRequest = false;
                m_pFormatResponse->StreamDone(i);
            }
        }
        return ChooseNextStream(QZR_OK);
    }
    if (m_ulState != KDStateReady)
        return QZR_UNEXPECTED;
    IQZPacket* pOut = element.pPacket;
    element.pPacket = nullptr;
    if (status == QZR_AT_END) {
        element.bEnd = true;
        status = QZR_OK;
    } else {
        if (pPacket)
            pPacket->AddRef();
        element.pPacket = pPacket;
    }
    const QZRESULT res = m_pFormatResponse->PacketReady(status, pOut);
    if (pOut)
        pOut->Release();
    // The engine refused the packet: nothing more goes out until it asks again, and then the
    // earliest packet held is the next.
    if (QZ_FAILED(res)) {
        PickNextStream();
        return res;
    }
    return ChooseNextStream(res);
}

QZRESULT CKaldorFileFormat::StreamDone(uint16_t unStreamNumber)
{
    if (m_ulState == KDStateClosed || !m_pFormatResponse)
        return QZR_OK;
    if (m_bPlainAudio || m_pInterleavedStreams)
        return m_pFormatResponse->StreamDone(unStreamNumber);
    if (unStreamNumber >= m_unStreamCount)
        return QZR_UNEXPECTED;
    KaldorFormatHold hold(this);
    if (unStreamNumber < m_pPacketList.size() && m_pPacketList[unStreamNumber].bRequest) {
        m_pPacketList[unStreamNumber].bRequest = false;
        m_pFormatResponse->StreamDone(unStreamNumber);
    }
    return StreamPacketReady(unStreamNumber, QZR_AT_END, nullptr);
}

QZRESULT CKaldorFileFormat::Seek(uint32_t ulTime)
{
    if (m_bPlainAudio)
        return m_pPlainAudioFormat ? m_pPlainAudioFormat->Seek(ulTime) : QZR_UNEXPECTED;
    if (m_pInterleavedStreams) {
        m_bLinearFileSystem = AdviseLinear();
        m_pInterleavedStreams->SetIndexOffset(m_bLinearFileSystem ? 0 : m_ulIndexOffset);
        m_unPending = 1;
        return m_pInterleavedStreams->Seek(0, ulTime);
    }
    if (m_LogicalStreams.empty())
        return QZR_OK;
    KaldorFormatHold hold(this);
    m_unPending = m_unStreamCount;
    DestroyPacketList();
    m_unNextStream = 0xFFFF;
    QZRESULT res = QZR_OK;
    const std::vector<CLogicalStream*> streams = m_LogicalStreams;
    for (uint16_t i = 0; i < streams.size(); ++i) {
        res = streams[i]->Seek(i, ulTime);
        if (QZ_FAILED(res))
            break;
    }
    return res;
}

QZRESULT CKaldorFileFormat::StreamSeekDone(uint16_t, QZRESULT status)
{
    if (m_ulState == KDStateClosed || !m_pFormatResponse)
        return QZR_OK;
    if (m_pInterleavedStreams || m_bPlainAudio)
        return m_pFormatResponse->SeekDone(status);
    if (m_unPending == 0)
        return QZR_OK;
    if (QZ_FAILED(status))
        m_unPending = 0;
    else if (--m_unPending != 0)
        return QZR_OK;
    m_ulState = KDStateSeekDone;
    return m_pFormatResponse->SeekDone(status);
}

// Progressive download.

void CKaldorFileFormat::ReleaseObservers()
{
    const std::vector<IQZPDStatusObserver*> observers = std::move(m_pObserverList);
    m_pObserverList.clear();
    for (IQZPDStatusObserver* pObserver : observers)
        pObserver->Release();
}

QZRESULT CKaldorFileFormat::AddObserver(IQZPDStatusObserver* pObserver)
{
    if (!pObserver)
        return QZR_INVALID_PARAMETER;
    if (std::find(m_pObserverList.begin(), m_pObserverList.end(), pObserver) != m_pObserverList.end())
        return QZR_OK;
    pObserver->AddRef();
    m_pObserverList.push_back(pObserver);
    return QZR_OK;
}

QZRESULT CKaldorFileFormat::RemoveObserver(IQZPDStatusObserver* pObserver)
{
    if (!pObserver)
        return QZR_INVALID_PARAMETER;
    auto it = std::find(m_pObserverList.begin(), m_pObserverList.end(), pObserver);
    if (it != m_pObserverList.end()) {
        m_pObserverList.erase(it);
        pObserver->Release();
    }
    return QZR_OK;
}

QZRESULT CKaldorFileFormat::SetStatusUpdateGranularityMsec(uint32_t ulMs)
{
    return m_pFileStatusMgr ? m_pFileStatusMgr->SetStatusUpdateGranularityMsec(ulMs) : QZR_FAIL;
}

void CKaldorFileFormat::ReportChange(uint32_t ulBits)
{
    if (m_pObserverList.empty())
        return;
    const std::vector<IQZPDStatusObserver*> observers = m_pObserverList;
    for (IQZPDStatusObserver* pObserver : observers) {
        if (ulBits & 1)
            pObserver->OnDownloadProgress(nullptr, m_ulDurationSoFar, m_ulBytesSoFar, 0x7FFFFFFF);
        if (ulBits & 4) {
            m_bTotalDurationReported = true;
            pObserver->OnTotalDurChanged(nullptr, m_ulTotalDuration);
        }
        if (ulBits & 8) {
            m_bDownloadCompleteReported = true;
            pObserver->OnDownloadComplete(nullptr);
        }
    }
}

QZRESULT CKaldorFileFormat::OnTotalDurChanged(IUnknown*, uint32_t)
{
    if (!m_bTotalDurationReported)
        ReportChange(4);
    return QZR_OK;
}

QZRESULT CKaldorFileFormat::OnDownloadComplete(IUnknown*)
{
    if (!m_bDownloadCompleteReported)
        ReportChange(8);
    return QZR_OK;
}

QZRESULT CKaldorFileFormat::SrcClaimsSeekSupport(IUnknown* pSource, bool bSeekSupport)
{
    const std::vector<IQZPDStatusObserver*> observers = m_pObserverList;
    for (IQZPDStatusObserver* pObserver : observers)
        pObserver->SrcClaimsSeekSupport(pSource, bSeekSupport);
    return QZR_OK;
}

QZRESULT CKaldorFileFormat::OnDownloadPause(IUnknown* pSource)
{
    const std::vector<IQZPDStatusObserver*> observers = m_pObserverList;
    for (IQZPDStatusObserver* pObserver : observers)
        pObserver->OnDownloadPause(pSource);
    return QZR_OK;
}

QZRESULT CKaldorFileFormat::OnDownloadResume(IUnknown* pSource)
{
    const std::vector<IQZPDStatusObserver*> observers = m_pObserverList;
    for (IQZPDStatusObserver* pObserver : observers)
        pObserver->OnDownloadResume(pSource);
    return QZR_OK;
}

QZRESULT CKaldorFileFormat::GetFileDuration(uint64_t, uint32_t& ulDuration)
{
    ulDuration = 0xFFFFFFFF;
    if (!m_pInterleavedStreams)
        return QZR_SE_DATATYPE_UNSUPPORTED;
    const uint32_t ulFileDuration = m_pInterleavedStreams->GetFileDuration();
    if (ulFileDuration == 0xFFFFFFFF)
        return QZR_FAIL;
    ulDuration = ulFileDuration;
    if (!m_bTotalDurationReported || m_ulTotalDuration != ulFileDuration) {
        m_ulTotalDuration = ulFileDuration;
        ReportChange(4);
    }
    return QZR_OK;
}

QZRESULT CKaldorFileFormat::ConvertFileOffsetToDur(uint64_t ullOffset, uint64_t ullFileSize, uint32_t& ulDuration)
{
    ulDuration = 0xFFFFFFFF;
    if (ullOffset == 0xFFFFFFFFull)
        return QZR_INVALID_PARAMETER;
    const uint32_t ulOffset = uint32_t(ullOffset);
    if (m_ulBytesSoFar == 0xFFFFFFFF || m_ulBytesSoFar < ulOffset)
        m_ulBytesSoFar = ulOffset;
    if (m_ulTotalFileSize == 0xFFFFFFFF)
        m_ulTotalFileSize = uint32_t(ullFileSize);
    if (!m_pInterleavedStreams)
        return QZR_SE_DATATYPE_UNSUPPORTED;
    CFileIndexTable* pTable = m_pInterleavedStreams->GetIndexTable();
    if (!pTable || m_unStreamCount == 0)
        return QZR_FAIL;
    QZRESULT res = QZR_FAIL;
    uint32_t ulLowest = 0xFFFFFFFF;
    uint32_t ulEntryOffset = 0;
    bool bEstimated = false;
    for (uint16_t s = 0; s < m_unStreamCount; ++s) {
        uint32_t ulTime = 0;
        uint32_t ulEntry = 0;
        bool bPastEnd = false;
        res = pTable->ConvertOffsetToTime(s, ulOffset, m_ulTotalFileSize, ulTime, ulEntry, bPastEnd);
        if (QZ_SUCCEEDED(res)) {
            ulLowest = std::min(ulLowest, ulTime);
            ulEntryOffset = ulEntry;
            bEstimated = bEstimated || bPastEnd;
        }
    }
    if (QZ_FAILED(res))
        return res;
    uint32_t ulResult = ulLowest;
    const uint32_t ulBitRate = m_pInterleavedStreams->GetAvgBitRateSum();
    if (bEstimated && ulBitRate) {
        const int64_t llBytes = int64_t(ullOffset) - int64_t(ulEntryOffset ? ulEntryOffset : m_ulDataOffset);
        const double dExtra = double(float(llBytes) / float(ulBitRate)) * 8000.0;
        const double dEstimate = (ulEntryOffset ? double(ulLowest) : 0.0) + dExtra;
        const uint32_t ulEstimate = dEstimate <= 0 ? 0 : dEstimate >= 4294967295.0 ? 0xFFFFFFFF : uint32_t(dEstimate);
        ulResult = ulEstimate;
        if (ulEstimate < ulLowest && m_ulDurationSoFar != 0xFFFFFFFF && m_ulDurationSoFar < ulEstimate)
            ulResult = ulLowest;
    }
    ulDuration = ulResult;
    m_ulDurationSoFar = ulResult;
    ReportChange(1);
    if (!m_bDownloadCompleteReported) {
        if (m_ulTotalFileSize != 0xFFFFFFFF && ullOffset >= m_ulTotalFileSize)
            ReportChange(4 | 8);
        else if (m_ulTotalFileSize == 0xFFFFFFFF && m_ulTotalDuration != 0xFFFFFFFF &&
                 m_ulDurationSoFar != 0xFFFFFFFF && m_ulDurationSoFar >= m_ulTotalDuration)
            ReportChange(8);
    }
    return QZR_OK;
}

// Resend answers.

bool CKaldorFileFormat::StreamMimeIn(uint16_t unStreamNumber, const char* const* ppTypes, size_t unCount) const
{
    if (unStreamNumber >= m_ppStreamMimeTypes.size() || !m_ppStreamMimeTypes[unStreamNumber])
        return false;
    IQZBuffer* pMime = m_ppStreamMimeTypes[unStreamNumber];
    const std::string mime(reinterpret_cast<const char*>(pMime->GetBuffer()),
                           strnlen(reinterpret_cast<const char*>(pMime->GetBuffer()), pMime->GetSize()));
    for (size_t i = 0; i < unCount; ++i)
        if (strcasecmp(mime.c_str(), ppTypes[i]) == 0)
            return true;
    return false;
}

bool CKaldorFileFormat::IsLiveResendRequired(uint16_t unStreamNumber)
{
    if (m_bPlainAudio)
        return unStreamNumber == 1;
    return StreamMimeIn(unStreamNumber, kPacketsImageMapTypes, std::size(kPacketsImageMapTypes)) ||
           StreamMimeIn(unStreamNumber, kPacketsEventTypes, std::size(kPacketsEventTypes));
}

QZRESULT CKaldorFileFormat::GetResendBitrate(uint16_t, uint32_t& ulBitrate)
{
    ulBitrate = 100;
    return QZR_OK;
}

QZRESULT CKaldorFileFormat::GetResendDuration(IQZPacket* pPacket, uint32_t& ulDuration)
{
    ulDuration = 0;
    IQZBuffer* pBuffer = pPacket ? pPacket->GetBuffer() : nullptr;
    if (!pBuffer)
        return QZR_OK;
    const uint16_t unStream = pPacket->GetStreamNumber();
    const bool bEvent = m_bPlainAudio ? unStream == 1
                                      : StreamMimeIn(unStream, kPacketsEventTypes, std::size(kPacketsEventTypes));
    const uint8_t* p = pBuffer->GetBuffer();
    const uint32_t n = pBuffer->GetSize();
    if (bEvent) {
        // Start and end in units of 100 ms; an event packet too short for both has no span.
        if (n >= 10) {
            const uint32_t ulSpan = QZReadBE32(p + 6) - QZReadBE32(p + 2);
            ulDuration = ulSpan < 0x028F5C29 ? ulSpan * 100 : 0xFFFFFFFF;
        }
    } else {
        ulDuration = KaldorImageMapDuration(p, n);
    }
    pBuffer->Release();
    return QZR_OK;
}

QZRESULT CKaldorFileFormat::FormResendPacket(IQZPacket* pPacket, IQZPacket*& pResendPacket)
{
    if (pPacket)
        pPacket->AddRef();
    pResendPacket = pPacket;
    return QZR_OK;
}
