#include "framework/pipeline/merge_sort_src_handler.h"

#include <new>
#include <string>
#include <vector>

#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_log.h"

namespace {

constexpr uint32_t kCategory = QZLogFuncArea("DTDR");
constexpr const char* kSourceName = "merge_sort_src_handler";
constexpr uint32_t kLogLevel = QZLOG_LEVEL2;

#define MERGE_SORT_LOG(...)                              \
    do {                                                 \
        QZLog_Set_FileAndLine(kSourceName, __LINE__);    \
        QZLog2(kCategory, __VA_ARGS__);                  \
    } while (0)

// The header's "StreamCount", 0 when it has none.
uint32_t StreamCountOf(IQZValues* pHeader)
{
    uint32_t ulCount = 0;
    if (!pHeader || QZ_FAILED(pHeader->GetPropertyULONG32("StreamCount", ulCount)))
        return 0;
    return ulCount;
}

}  // namespace

const char* const CQZMergeSortSourceHandler::m_ppszSortPosition[4] = {"Generic", "FileFormat", "Decode", "Encode"};

CQZMergeSortSourceHandler::CQZMergeSortSourceHandler(IUnknown* pContext, QZMergeSortType position)
    : m_pContext(pContext), m_position(position)
{
    if (m_pContext)
        m_pContext->AddRef();
}

CQZMergeSortSourceHandler::~CQZMergeSortSourceHandler()
{
    Close();
}

QZRESULT CQZMergeSortSourceHandler::Create(IQZSourceHandler** ppHandler, IUnknown* pContext,
                                           QZMergeSortType position)
{
    auto* pHandler = new (std::nothrow) CQZMergeSortSourceHandler(pContext, position);
    if (!pHandler)
        return QZR_OUTOFMEMORY;
    QZEnableLogging(pContext);
    bool bLogging = false;
    if (pContext && QZ_SUCCEEDED(ReadPrefBOOL(pContext, "DTDriveEnablePacketLogging", bLogging)))
        pHandler->m_bPacketLogging = bLogging;
    pHandler->AddRef();
    QZRESULT res = QZR_POINTER;
    if (ppHandler)
        res = pHandler->QueryInterface(IID_IQZSourceHandler, reinterpret_cast<void**>(ppHandler));
    pHandler->Release();
    return res;
}

QZRESULT CQZMergeSortSourceHandler::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSourceHandler), QZ_QI_ENTRY(IQZSourceHandler),
                                  QZInterfaceEntry{&IID_IQZSourceInput, static_cast<IQZSourceInput*>(this)}};
    return QIFind(entries, iid, out);
}

const char* CQZMergeSortSourceHandler::PositionWord() const
{
    return m_position <= QZMergeSortEncode ? m_ppszSortPosition[m_position] : m_ppszSortPosition[0];
}

void CQZMergeSortSourceHandler::GetMergeSortOption(IQZValues* pOptions, const char* pszName, uint32_t& ulValue)
{
    const std::string key = std::string(pszName) + PositionWord();
    uint32_t ulFound = ulValue;
    if (m_pContext && QZ_SUCCEEDED(ReadPrefUINT32(m_pContext, key.c_str(), ulFound))) {
        ulValue = ulFound;
        return;
    }
    if (pOptions && QZ_SUCCEEDED(pOptions->GetPropertyULONG32(key.c_str(), ulFound)))
        ulValue = ulFound;
}

QZRESULT CQZMergeSortSourceHandler::InitSourceHandler(IQZSourceInput* pSink, IQZValues* pOptions)
{
    MERGE_SORT_LOG("%s MergeSorter InitSourceHandler", PositionWord());
    if (!pSink || !pOptions)
        return QZR_INVALID_PARAMETER;
    pSink->AddRef();
    QZReleaseAndNull(m_pSink);
    m_pSink = pSink;
    QZLogHeader(kLogLevel, kCategory, "MergeSort SourceHandler Options", pOptions);
    GetMergeSortOption(pOptions, "MergeSortMaxQueueDepth", m_ulMaxQueueDepth);
    uint32_t ulTimespan = static_cast<uint32_t>(m_lMaxQueueTimespan);
    GetMergeSortOption(pOptions, "MergeSortMaxQueueTimespan", ulTimespan);
    m_lMaxQueueTimespan = static_cast<int32_t>(ulTimespan);
    GetMergeSortOption(pOptions, "MergeSortMaxQueueBytes", m_ulMaxQueueBytes);
    return QZR_OK;
}

QZRESULT CQZMergeSortSourceHandler::OnFileHeader(QZRESULT status, IQZValues* pHeader)
{
    MERGE_SORT_LOG("%s MergeSorter OnFileHeader(status=0x%08x,pValues=%p)", PositionWord(), status,
                   static_cast<void*>(pHeader));
    if (!m_pSink)
        return QZR_UNEXPECTED;
    bool bSorting = false;
    const uint32_t ulCount = QZ_SUCCEEDED(status) ? StreamCountOf(pHeader) : 0;
    if (ulCount != 0) {
        m_pSorter.reset(new (std::nothrow) CStreamMergeSorter);
        bSorting = m_pSorter &&
                   QZ_SUCCEEDED(m_pSorter->Init(ulCount, m_ulMaxQueueDepth, m_lMaxQueueTimespan, m_ulMaxQueueBytes));
    }
    m_bPassThrough = !bSorting;
    IQZSourceInput* pSink = m_pSink;
    pSink->AddRef();
    pSink->OnFileHeader(status, pHeader);
    pSink->Release();
    return QZR_OK;
}

QZRESULT CQZMergeSortSourceHandler::OnStreamHeader(QZRESULT status, IQZValues* pHeader)
{
    uint32_t ulStream = 0;
    if (pHeader)
        pHeader->GetPropertyULONG32("StreamNumber", ulStream);
    MERGE_SORT_LOG("%s MergeSorter OnStreamHeader(status=0x%08x,pValues=%p) streamNum=%lu", PositionWord(), status,
                   static_cast<void*>(pHeader), ulStream);
    if (!m_pSink)
        return QZR_UNEXPECTED;
    return m_pSink->OnStreamHeader(status, pHeader);
}

QZRESULT CQZMergeSortSourceHandler::OnPacket(QZRESULT status, IQZPacket* pPacket)
{
    if (m_bPacketLogging && pPacket) {
        const std::string title = std::string(PositionWord()) + " MergeSorter packet IN";
        QZLogPacket(kLogLevel, kCategory, title.c_str(), pPacket);
    }
    if (!m_pSink)
        return QZR_UNEXPECTED;
    AddRef();
    if (m_bPassThrough || !m_pSorter) {
        m_pSink->OnPacket(status, pPacket);
    } else if (QZ_SUCCEEDED(status) && pPacket) {
        m_pSorter->SetPacket(pPacket);
        DequeueSortedPackets();
    } else {
        // The presentation failed: what is queued leaves in order, then the failure itself and
        // the ends of the streams that had already ended here; later events pass straight on.
        std::vector<uint16_t> ended;
        const uint32_t ulCount = m_pSorter->GetStreamCount();
        for (uint32_t i = 0; i < ulCount; ++i) {
            if (m_pSorter->IsTerminated(static_cast<uint16_t>(i)))
                ended.push_back(static_cast<uint16_t>(i));
        }
        for (uint32_t i = ulCount; i-- > 0;)
            m_pSorter->Terminate(static_cast<uint16_t>(i));
        m_bPassThrough = true;
        DequeueSortedPackets();
        if (m_pSink) {
            m_pSink->OnPacket(status, pPacket);
            for (uint16_t unStream : ended) {
                if (m_pSink)
                    m_pSink->OnStreamDone(QZR_OK, unStream);
            }
        }
    }
    Release();
    return QZR_OK;
}

QZRESULT CQZMergeSortSourceHandler::OnStreamDone(QZRESULT status, uint16_t unStreamNumber)
{
    MERGE_SORT_LOG("%s MergeSorter OnStreamDone(status=0x%08x,unStreamNumber=%u)", PositionWord(), status,
                   static_cast<unsigned>(unStreamNumber));
    if (!m_pSink)
        return QZR_UNEXPECTED;
    if (m_bPassThrough || !m_pSorter)
        return m_pSink->OnStreamDone(status, unStreamNumber);
    AddRef();
    m_pSorter->Terminate(unStreamNumber);
    DequeueSortedPackets();
    Release();
    return QZR_OK;
}

QZRESULT CQZMergeSortSourceHandler::OnTermination(QZRESULT status)
{
    MERGE_SORT_LOG("%s MergeSorter OnTermination(status=0x%08x)", PositionWord(), status);
    if (!m_pSink)
        return QZR_UNEXPECTED;
    return m_pSink->OnTermination(status);
}

QZRESULT CQZMergeSortSourceHandler::Close()
{
    MERGE_SORT_LOG("%s MergeSorter Close", PositionWord());
    QZReleaseAndNull(m_pContext);
    m_pSorter.reset();
    QZReleaseAndNull(m_pSink);
    ResetLimits();
    return QZR_OK;
}

void CQZMergeSortSourceHandler::ResetLimits()
{
    m_ulMaxQueueDepth = kDefaultMaxQueueDepth;
    m_lMaxQueueTimespan = kDefaultMaxQueueTimespan;
    m_ulMaxQueueBytes = kDefaultMaxQueueBytes;
    m_bPassThrough = false;
}

void CQZMergeSortSourceHandler::DequeueSortedPackets()
{
    if (!m_pSink || !m_pSorter)
        return;
    QZRESULT res = QZR_OK;
    while (m_pSink && m_pSorter) {
        IQZPacket* pPacket = nullptr;
        bool bDepth = false;
        bool bTimespan = false;
        bool bBytes = false;
        res = m_pSorter->GetPacket(pPacket, true, &bDepth, &bTimespan, &bBytes);
        if (res != QZR_OK)
            break;
        if (m_bPacketLogging) {
            std::string title = std::string(PositionWord()) + " MergeSorter packet OUT";
            if (bDepth)
                title += " - DEPTH LIMIT REACHED";
            if (bTimespan)
                title += " - TIMESPAN LIMIT REACHED";
            if (bBytes)
                title += " - BYTE LIMIT REACHED";
            QZLogPacket(kLogLevel, kCategory, title.c_str(), pPacket);
        }
        m_pSink->OnPacket(QZR_OK, pPacket);
        pPacket->Release();
    }
    if (res == QZR_STREAM_DONE && !m_bPassThrough && m_pSorter) {
        // Every stream has ended here; what still comes passes straight on, so no stream
        // ends twice.
        m_bPassThrough = true;
        const uint32_t ulCount = m_pSorter->GetStreamCount();
        for (uint32_t i = 0; i < ulCount && m_pSink; ++i)
            m_pSink->OnStreamDone(QZR_OK, static_cast<uint16_t>(i));
    }
}
