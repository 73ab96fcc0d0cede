#include "framework/runtime/packet_hook_manager.h"

#include <new>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/value_cloning.h"

namespace {

// A source allows saving unless it answers IQZPrivateStreamSource with false; bExplicit
// tells whether it answered true.
bool AllowsSaving(IUnknown* pSource, bool& bExplicit)
{
    bExplicit = false;
    auto* pPrivate = QZQueryAs<IQZPrivateStreamSource>(pSource, IID_IQZPrivateStreamSource);
    if (!pPrivate)
        return true;
    bExplicit = pPrivate->IsSaveAllowed();
    pPrivate->Release();
    return bExplicit;
}

void LogToSource(IUnknown* pSource, const char* pszType)
{
    if (auto* pLogger = QZQueryAs<IQZInfoLogger>(pSource, IID_IQZInfoLogger)) {
        pLogger->LogInformation(pszType, nullptr);
        pLogger->Release();
    }
}

// Calls fn(source) for every index the player gives a source for; a failure ends the walk
// and is answered.
template <class F>
QZRESULT ForEachSource(IQZPlayer* pPlayer, F fn)
{
    const uint16_t unCount = pPlayer->GetSourceCount();
    for (uint16_t i = 0; i < unCount; ++i) {
        IUnknown* pSource = nullptr;
        if (QZ_FAILED(pPlayer->GetSource(i, pSource)) || !pSource)
            continue;
        QZRESULT res = fn(pSource);
        pSource->Release();
        if (QZ_FAILED(res))
            return res;
    }
    return QZR_OK;
}

// Calls fn(stream) for every stream of the source, as above.
template <class F>
QZRESULT ForEachStream(IQZStreamSource* pStreams, F fn)
{
    const uint16_t unCount = pStreams->GetStreamCount();
    for (uint16_t i = 0; i < unCount; ++i) {
        IUnknown* pUnknown = nullptr;
        if (QZ_FAILED(pStreams->GetStream(i, pUnknown)) || !pUnknown)
            continue;
        auto* pStream = QZQueryAs<IQZStream>(pUnknown, IID_IQZStream);
        pUnknown->Release();
        if (!pStream)
            continue;
        QZRESULT res = fn(pStream);
        pStream->Release();
        if (QZ_FAILED(res))
            return res;
    }
    return QZR_OK;
}

// Calls fn(renderer) for every renderer of the stream.
template <class F>
void ForEachRenderer(IQZStream* pStream, F fn)
{
    const uint16_t unCount = pStream->GetRendererCount();
    for (uint16_t i = 0; i < unCount; ++i) {
        IUnknown* pRenderer = nullptr;
        if (QZ_FAILED(pStream->GetRenderer(i, pRenderer)) || !pRenderer)
            continue;
        fn(pRenderer);
        pRenderer->Release();
    }
}

template <class I, class Call>
void CallIfAnswers(IUnknown* pObject, const GUID& iid, Call call)
{
    if (auto* pInterface = QZQueryAs<I>(pObject, iid)) {
        call(pInterface);
        pInterface->Release();
    }
}

}  // namespace

PacketHookManager::PacketHookManager(IQZPlayer* pPlayer) : m_pPlayer(pPlayer)
{
    if (m_pPlayer)
        m_pPlayer->AddRef();
}

PacketHookManager::~PacketHookManager()
{
    QZReleaseAndNull(m_pHook);
    QZReleaseAndNull(m_pPlayer);
}

QZRESULT PacketHookManager::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPacketHookManager), QZ_QI_ENTRY(IQZPacketHookManager)};
    return QIFind(entries, iid, out);
}

QZRESULT PacketHookManager::InitHook(IQZPacketHook* pHook)
{
    if (!m_pPlayer || !pHook)
        return QZR_FAIL;
    pHook->AddRef();
    QZReleaseAndNull(m_pHook);
    m_pHook = pHook;
    if (m_pPlayer->GetSourceCount() == 0)
        return QZR_FAIL;

    bool bSomeAllowExplicitly = false;
    QZRESULT resStreams = QZR_OK;
    ForEachSource(m_pPlayer, [&](IUnknown* pSource) {
        bool bExplicit = false;
        if (!AllowsSaving(pSource, bExplicit))
            return QZR_OK;
        bSomeAllowExplicitly = bSomeAllowExplicitly || bExplicit;
        IQZStreamSource* pStreams = nullptr;
        resStreams = pSource->QueryInterface(IID_IQZStreamSource, reinterpret_cast<void**>(&pStreams));
        if (QZ_FAILED(resStreams))
            return resStreams;
        ForEachStream(pStreams, [](IQZStream* pStream) {
            ForEachRenderer(pStream, [](IUnknown* pRenderer) {
                CallIfAnswers<IQZPacketHookSink>(pRenderer, IID_IQZPacketHookSink,
                                                 [](IQZPacketHookSink* pSink) { pSink->PrepareRecording(); });
            });
            return QZR_OK;
        });
        pStreams->Release();
        return QZR_OK;
    });
    return bSomeAllowExplicitly ? resStreams : QZR_NO_DATA;
}

QZRESULT PacketHookManager::CloseHook()
{
    QZReleaseAndNull(m_pHook);
    return QZR_OK;
}

IQZValues* PacketHookManager::MakeFileHeader()
{
    IQZValues* pHeader = nullptr;
    if (QZ_FAILED(CreateValuesCCF(pHeader, m_pPlayer)) || !pHeader)
        return nullptr;
    SetCStringPropertyCCF(pHeader, "Title", "title", m_pPlayer, true);
    SetCStringPropertyCCF(pHeader, "Author", "author", m_pPlayer, true);
    SetCStringPropertyCCF(pHeader, "Copyright", "copyright", m_pPlayer, true);
    pHeader->SetPropertyULONG32("StreamCount", m_ulStreamCount);
    return pHeader;
}

IQZValues* PacketHookManager::CopyStreamHeader(IQZStream* pStream)
{
    IQZValues* pCopy = nullptr;
    IQZValues* pHeader = pStream->GetHeader();
    if (pHeader) {
        IQZCommonClassFactory* pFactory = QZQueryAs<IQZCommonClassFactory>(m_pPlayer, IID_IQZCommonClassFactory);
        if (pFactory && QZ_FAILED(CloneIQZValues(pHeader, pFactory, pCopy)))
            QZReleaseAndNull(pCopy);
        QZReleaseAndNull(pFactory);
        pHeader->Release();
    } else if (QZ_FAILED(CreateValuesCCF(pCopy, m_pPlayer))) {
        pCopy = nullptr;
    }
    return pCopy;
}

QZRESULT PacketHookManager::StartHook()
{
    if (!m_pPlayer || !m_pHook || m_pPlayer->GetSourceCount() == 0)
        return QZR_FAIL;

    m_ulStreamCount = 0;
    ForEachSource(m_pPlayer, [&](IUnknown* pSource) {
        bool bExplicit = false;
        auto* pStreams = QZQueryAs<IQZStreamSource>(pSource, IID_IQZStreamSource);
        if (pStreams && AllowsSaving(pSource, bExplicit))
            m_ulStreamCount += pStreams->GetStreamCount();
        QZReleaseAndNull(pStreams);
        return QZR_OK;
    });
    if (m_ulStreamCount == 0)
        return QZR_FAIL;

    IQZValues* pFileHeader = MakeFileHeader();
    m_pHook->BeginRecording();
    QZRESULT res = m_pHook->TakeFileHeader(pFileHeader);
    QZReleaseAndNull(pFileHeader);
    if (QZ_FAILED(res)) {
        QZReleaseAndNull(m_pHook);
        return res;
    }

    m_ulStreamsRecording = 0;
    uint32_t ulStreamNumber = 0;
    res = ForEachSource(m_pPlayer, [&](IUnknown* pSource) {
        bool bExplicit = false;
        auto* pStreams = QZQueryAs<IQZStreamSource>(pSource, IID_IQZStreamSource);
        if (!pStreams)
            return QZR_OK;
        QZRESULT resSource = QZR_OK;
        if (AllowsSaving(pSource, bExplicit)) {
            LogToSource(pSource, "RECSTART");
            resSource = StartStreams(pStreams, ulStreamNumber);
        }
        pStreams->Release();
        return resSource;
    });
    return QZ_FAILED(res) ? res : QZR_OK;
}

QZRESULT PacketHookManager::StartStreams(IQZStreamSource* pStreams, uint32_t& ulStreamNumber)
{
    return ForEachStream(pStreams, [&](IQZStream* pStream) {
        const uint32_t ulNumber = ulStreamNumber++;
        IQZValues* pHeader = CopyStreamHeader(pStream);
        if (pHeader)
            pHeader->SetPropertyULONG32("StreamNumber", ulNumber);

        bool bRecordable = false;
        ForEachRenderer(pStream, [&](IUnknown* pRenderer) {
            CallIfAnswers<IQZPacketHookHelper>(pRenderer, IID_IQZPacketHookHelper, [&](IQZPacketHookHelper* pHelper) {
                auto* pResponse = new (std::nothrow) PacketHookHelperResponse(this, ulNumber);
                if (!pResponse)
                    return;
                // The helper keeps its own reference; one that keeps none lets it go here.
                pResponse->AddRef();
                pHelper->StartHook(ulNumber, 0, pResponse);
                pResponse->Release();
                bRecordable = true;
            });
        });
        if (bRecordable)
            ++m_ulStreamsRecording;

        if (pHeader)
            pHeader->SetPropertyULONG32("Recordable", bRecordable ? 1 : 0);
        QZRESULT res = m_pHook ? m_pHook->TakeStreamHeader(pHeader) : QZR_UNEXPECTED;
        QZReleaseAndNull(pHeader);
        if (QZ_FAILED(res))
            QZReleaseAndNull(m_pHook);
        return res;
    });
}

QZRESULT PacketHookManager::StopHook()
{
    if (!m_pPlayer || !m_pHook)
        return QZR_FAIL;
    const uint16_t unCount = m_pPlayer->GetSourceCount();
    for (uint16_t i = 0; i < unCount; ++i) {
        IUnknown* pSource = nullptr;
        if (QZ_FAILED(m_pPlayer->GetSource(i, pSource)) || !pSource)
            continue;
        auto* pStreams = QZQueryAs<IQZStreamSource>(pSource, IID_IQZStreamSource);
        if (!pStreams) {
            pSource->Release();
            break;
        }
        LogToSource(pSource, "RECEND");
        ForEachStream(pStreams, [](IQZStream* pStream) {
            ForEachRenderer(pStream, [](IUnknown* pRenderer) {
                CallIfAnswers<IQZPacketHookSink>(pRenderer, IID_IQZPacketHookSink,
                                                 [](IQZPacketHookSink* pSink) { pSink->FinishRecording(); });
                CallIfAnswers<IQZPacketHookHelper>(pRenderer, IID_IQZPacketHookHelper,
                                                   [](IQZPacketHookHelper* pHelper) { pHelper->StopHook(); });
            });
            return QZR_OK;
        });
        pStreams->Release();
        pSource->Release();
    }
    return QZR_OK;
}

QZRESULT PacketHookManager::OnPacket(IQZPacket* pPacket)
{
    if (!m_pHook)
        return QZR_FAIL;
    QZRESULT res = m_pHook->TakePacket(pPacket);
    if (QZ_FAILED(res))
        QZReleaseAndNull(m_pHook);
    return res;
}

QZRESULT PacketHookManager::OnEndOfPackets(uint32_t /*ulStreamNumber*/)
{
    if (!m_pHook)
        return QZR_FAIL;
    if (--m_ulStreamsRecording == 0) {
        IQZPacketHook* pHook = m_pHook;
        m_pHook = nullptr;
        pHook->EndRecording();
        pHook->Release();
    }
    return QZR_OK;
}

PacketHookHelperResponse::PacketHookHelperResponse(PacketHookManager* pManager, uint32_t ulStreamNumber)
    : m_ulStreamNumber(ulStreamNumber), m_pManager(pManager)
{
    if (m_pManager)
        m_pManager->AddRef();
}

PacketHookHelperResponse::~PacketHookHelperResponse()
{
    QZReleaseAndNull(m_pManager);
}

QZRESULT PacketHookHelperResponse::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPacketHookHelperResponse),
                                  QZ_QI_ENTRY(IQZPacketHookHelperResponse)};
    return QIFind(entries, iid, out);
}

QZRESULT PacketHookHelperResponse::OnPacket(IQZPacket* pPacket)
{
    if (!m_pManager)
        return QZR_FAIL;
    QZRESULT res = m_pManager->OnPacket(pPacket);
    if (QZ_FAILED(res))
        QZReleaseAndNull(m_pManager);
    return res;
}

QZRESULT PacketHookHelperResponse::OnEndOfPackets()
{
    if (!m_pManager)
        return QZR_FAIL;
    m_pManager->OnEndOfPackets(m_ulStreamNumber);
    return QZR_OK;
}
