// The client player's creation, teardown, opening and transport.
#include "framework/clientkit/client_player.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "framework/audio/audio_interfaces.h"
#include "framework/audio/audio_session.h"
#include "framework/clientkit/client_context.h"
#include "framework/clientkit/client_request.h"
#include "framework/clientkit/client_sink.h"
#include "framework/clientkit/client_site_supplier.h"
#include "framework/clientkit/eq_processor.h"
#include "framework/clientkit/statistic_tracker.h"
#include "framework/engine/player_navigation_interfaces.h"
#include "framework/interfaces/player_interfaces.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_guids.h"

namespace {

constexpr char kVolumePreference[] = "volume";

// The device volume of the player's audio session, with a reference, or null.
IQZVolume* DeviceVolumeOf(IQZAudioPlayer* pAudioPlayer)
{
    IQZVolume* volume = nullptr;
    // The engine's audio players are all the framework's own, whose session owns the device volume.
    if (CQZAudioSession* session = static_cast<CQZAudioPlayer*>(pAudioPlayer)->GetAudioSession())
        session->GetDeviceVolume(volume);
    return volume;
}

// Holds the engine's core mutex for its life; a null one holds nothing.
class CoreMutexScope {
public:
    explicit CoreMutexScope(IQZCoreMutex* pMutex) : m_pMutex(pMutex)
    {
        if (m_pMutex)
            m_pMutex->LockCoreMutex();
    }
    ~CoreMutexScope()
    {
        if (m_pMutex)
            m_pMutex->UnlockCoreMutex();
    }
    CoreMutexScope(const CoreMutexScope&) = delete;
    CoreMutexScope& operator=(const CoreMutexScope&) = delete;

private:
    IQZCoreMutex* m_pMutex;
};

}  // namespace

CQZClientPlayer* CQZClientPlayer::Create(IQZClientEngine* pEngine, IQZPlayer* pPlayer, SQZClientWindow* pWindow,
                                         void* pUserInfo, const QZClientCallbacks* pCallbacks)
{
    if (!pEngine || !pPlayer || !pCallbacks)
        return nullptr;
    auto* player = new CQZClientPlayer(pEngine, pPlayer);
    player->Init(pWindow, pUserInfo, pCallbacks);
    player->m_lRefCount = 1;
    return player;
}

CQZClientPlayer::CQZClientPlayer(IQZClientEngine* pEngine, IQZPlayer* pPlayer) : m_pEngine(pEngine), m_pPlayer(pPlayer)
{
    m_pEngine->AddRef();
    m_pPlayer->AddRef();
    m_pCoreMutex = QZQueryAs<IQZCoreMutex>(m_pEngine, IID_IQZCoreMutex);
}

void CQZClientPlayer::Init(SQZClientWindow* pWindow, void* pUserInfo, const QZClientCallbacks* pCallbacks)
{
    m_pSink = new CQZClientSink(m_pPlayer, pUserInfo, pCallbacks);
    m_pSink->AddRef();
    m_pSink->Init();
    m_pPlayer->AddAdviseSink(m_pSink);
    if (IQZGroupManager* groups = GroupManager()) {
        groups->AddSink(m_pSink);
        groups->Release();
    }
    m_pSiteSupplier = new CQZClientSiteSupplier(m_pPlayer, pWindow, pUserInfo, pCallbacks);
    m_pSiteSupplier->AddRef();
    m_pContext = CreateClientContext(this, m_pSiteSupplier, m_pSink, pUserInfo, pCallbacks);
    m_pPlayer->SetClientContext(static_cast<IQZHyperNavigate*>(m_pContext));
    m_pQuickSeek = QZQueryAs<IQZQuickSeek>(m_pPlayer, IID_IQZQuickSeek);

    if (auto* audioPlayer = QZQueryAs<IQZAudioPlayer>(m_pPlayer, IID_IQZAudioPlayer)) {
        m_pEngineCallbacks = CQZClientEngine::GetClientEngineCallbacks();
        m_pDeviceVolume = DeviceVolumeOf(audioPlayer);
        audioPlayer->Release();
        uint32_t volume = 100;
        if (m_pEngineCallbacks && m_pEngineCallbacks->ReadPref) {
            uint32_t length = 0;
            if (m_pEngineCallbacks->ReadPref(kVolumePreference, nullptr, 4, &length)) {
                uint8_t text[4] = {};
                m_pEngineCallbacks->ReadPref(kVolumePreference, text, 4, &length);
                text[3] = 0;
                volume = static_cast<uint32_t>(std::atoi(reinterpret_cast<const char*>(text)));
            }
        } else if (m_pDeviceVolume) {
            volume = m_pDeviceVolume->GetVolume();
        }
        if (m_pDeviceVolume)
            m_pDeviceVolume->SetVolume(static_cast<uint16_t>(volume));
    }
    m_pEqualizer = CQZEQProcessor::CreateEQProcessor(this);
    m_pStatisticTracker = CQZStatisticTracker::CreatePlayerStatisticTracker(m_pPlayer);
}

CQZClientPlayer::~CQZClientPlayer()
{
    // Nothing of the player runs on the engine thread while it goes, so no notice is half way
    // through the app's table as the table is let go of.
    {
        CoreMutexScope lock(m_pCoreMutex);
        Close();
    }
    QZReleaseAndNull(m_pCoreMutex);
    QZReleaseAndNull(m_pPlayer);
    QZReleaseAndNull(m_pEngine);
}

void CQZClientPlayer::Close()
{
    m_pPlayer->Stop();
    if (m_pSink)
        m_pSink->ProcessPendingStateChange();
    QZReleaseAndNull(m_pOpenedRequest);
    CQZClientDataStream* stream = nullptr;
    while (m_pDataStreams && m_pDataStreams->Pop(&stream))
        delete stream;
    m_pDataStreams.reset();
    CQZStatisticTracker::DestroyPlayerStatisticTracker(m_pStatisticTracker);
    m_pStatisticTracker = nullptr;
    CQZEQProcessor::DestroyEQProcessor(this, m_pEqualizer);
    m_pEqualizer = nullptr;
    QZReleaseAndNull(m_pQuickSeek);
    QZReleaseAndNull(m_pDeviceVolume);
    // The engine player keeps the context until it is closed below: the context forgets the
    // objects it refers to without references before they go.
    if (m_pContext) {
        m_pContext->Detach();
        m_pContext->Release();
        m_pContext = nullptr;
    }
    QZReleaseAndNull(m_pSiteSupplier);
    if (m_pSink) {
        if (IQZGroupManager* groups = GroupManager()) {
            groups->RemoveSink(m_pSink);
            groups->Release();
        }
        m_pPlayer->RemoveAdviseSink(m_pSink);
        m_pSink->Detach();
        m_pSink->Destroy();
        QZReleaseAndNull(m_pSink);
    }
    m_pEngine->ClosePlayer(m_pPlayer);
}

CQZClientContext* CQZClientPlayer::CreateClientContext(IQZClientPlayer* pClientPlayer, CQZClientSiteSupplier* pSupplier,
                                                       CQZClientSink* pSink, void* pUserInfo,
                                                       const QZClientCallbacks* pCallbacks)
{
    auto* context = new CQZClientContext(pUserInfo, pClientPlayer, static_cast<IQZSiteSupplier*>(pSupplier),
                                         static_cast<IQZClientAdviseSink*>(pSink), pCallbacks);
    context->AddRef();
    return context;
}

IQZGroupManager* CQZClientPlayer::GroupManager()
{
    return QZQueryAs<IQZGroupManager>(m_pPlayer, IID_IQZGroupManager);
}

QZRESULT CQZClientPlayer::GetQZClientEngine(IQZClientEngine** ppEngine)
{
    if (!ppEngine)
        return QZR_INVALID_PARAMETER;
    *ppEngine = m_pEngine;
    if (!m_pEngine)
        return QZR_FAIL;
    m_pEngine->AddRef();
    return QZR_OK;
}

QZRESULT CQZClientPlayer::GetQZPlayer(IQZPlayer** ppPlayer)
{
    if (!ppPlayer)
        return QZR_INVALID_PARAMETER;
    *ppPlayer = m_pPlayer;
    if (!m_pPlayer)
        return QZR_FAIL;
    m_pPlayer->AddRef();
    return QZR_OK;
}

QZRESULT CQZClientPlayer::GetQZPlayer(IUnknown*& pPlayer)
{
    pPlayer = m_pPlayer;
    if (!pPlayer)
        return QZR_FAIL;
    pPlayer->AddRef();
    return QZR_OK;
}

QZRESULT CQZClientPlayer::GetQZClientEngine(IUnknown*& pEngine)
{
    pEngine = m_pEngine;
    if (!pEngine)
        return QZR_FAIL;
    pEngine->AddRef();
    return QZR_OK;
}

QZRESULT CQZClientPlayer::OpenURL(const char* pszURL, const char* pszMimeType)
{
    if (!pszURL || !*pszURL)
        return QZR_INVALID_PARAMETER;
    // The presentation already open is not restarted.
    const char* pszOpened = nullptr;
    if (m_pOpenedRequest && QZ_SUCCEEDED(m_pOpenedRequest->GetURL(pszOpened)) && pszOpened &&
        std::strcmp(pszOpened, pszURL) == 0)
        return QZR_OK;
    auto* factory = QZQueryAs<IQZCommonClassFactory>(m_pPlayer, IID_IQZCommonClassFactory);
    if (!factory)
        return QZR_OUTOFMEMORY;
    auto* request = new (std::nothrow) CQZClientRequest(factory, pszURL, pszMimeType);
    factory->Release();
    if (!request)
        return QZR_OUTOFMEMORY;
    request->AddRef();
    const QZRESULT result = OpenRequest(request);
    request->Release();
    return result;
}

QZRESULT CQZClientPlayer::OpenRequest(IQZRequest* pRequest)
{
    CoreMutexScope lock(m_pCoreMutex);
    if (!pRequest)
        return QZR_INVALID_PARAMETER;
    if (pRequest == m_pOpenedRequest)
        return QZR_OK;
    m_pSink->resetClientSink();
    Stop();
    for (uint32_t i = 0; m_pOpenedRequest && DataStreamAt(i); ++i) {
        if (DataStreamAt(i)->GetRequest() == m_pOpenedRequest) {
            DeleteDataStream(i);
            break;
        }
    }
    QZReleaseAndNull(m_pOpenedRequest);
    m_pOpenedRequest = pRequest;
    m_pOpenedRequest->AddRef();
    const QZRESULT result = LoadRequest(m_pOpenedRequest);
    if (QZ_FAILED(result))
        QZReleaseAndNull(m_pOpenedRequest);
    return result;
}

QZRESULT CQZClientPlayer::LoadRequest(IQZRequest* pRequest)
{
    pRequest->AddRef();
    m_pContext->ClearUpgradeRequested();
    m_pContext->ReleasePendingAuthentication();
    QZRESULT result = QZR_FAIL;
    if (auto* player2 = QZQueryAs<IQZPlayer2>(m_pPlayer, IID_IQZPlayer2)) {
        result = player2->OpenRequest(pRequest);
        player2->Release();
    } else {
        const char* pszURL = nullptr;
        result = QZ_SUCCEEDED(pRequest->GetURL(pszURL)) ? m_pPlayer->OpenURL(pszURL) : QZR_FAIL;
    }
    pRequest->Release();
    return result;
}

bool CQZClientPlayer::IsRequestOpenOrPending(IQZRequest* pRequest)
{
    const char* pszURL = nullptr;
    if (!pRequest || QZ_FAILED(pRequest->GetURL(pszURL)) || !pszURL)
        return false;
    auto sameURL = [&](IQZRequest* pOther) {
        const char* pszOther = nullptr;
        return pOther && QZ_SUCCEEDED(pOther->GetURL(pszOther)) && pszOther && strcasecmp(pszURL, pszOther) == 0;
    };
    if (sameURL(m_pOpenedRequest))
        return true;
    for (uint32_t i = 0; CQZClientDataStream* stream = DataStreamAt(i); ++i) {
        if (sameURL(stream->GetRequest()))
            return true;
    }
    return false;
}

CQZClientDataStream* CQZClientPlayer::DataStreamAt(uint32_t ulIndex) const
{
    CQZClientDataStream* stream = nullptr;
    if (m_pDataStreams)
        m_pDataStreams->GetAt(ulIndex, &stream);
    return stream;
}

bool CQZClientPlayer::FindDataStream(const void* pHandle, uint32_t* pulIndex) const
{
    auto isHandle = [](const void* pRecord, const void* pKey) {
        return *static_cast<CQZClientDataStream* const*>(pRecord) == pKey;
    };
    return pHandle && m_pDataStreams && m_pDataStreams->FindRecord(pHandle, isHandle, 0, pulIndex, nullptr);
}

void CQZClientPlayer::DeleteDataStream(uint32_t ulIndex)
{
    CQZClientDataStream* stream = DataStreamAt(ulIndex);
    if (stream && m_pDataStreams->Remove(ulIndex))
        delete stream;
}

QZRESULT CQZClientPlayer::OpenData(const char* pszURL, const char* pszMimeType, uint32_t ulExpectedSize,
                                   bool bAutoPlay, void** ppHandle)
{
    if (!pszURL || !*pszURL || !ppHandle)
        return QZR_INVALID_PARAMETER;
    if (ulExpectedSize == 1 || ulExpectedSize == 2)
        return QZR_FAIL;
    auto* stream = new (std::nothrow) CQZClientDataStream(this, pszURL, pszMimeType, ulExpectedSize, bAutoPlay);
    if (!stream)
        return QZR_OUTOFMEMORY;
    if (IsRequestOpenOrPending(stream->GetRequest())) {
        delete stream;
        return QZR_FAIL;
    }
    if (!m_pDataStreams)
        m_pDataStreams = std::make_unique<CQZFlatArray>(sizeof(CQZClientDataStream*));
    if (!m_pDataStreams->Push(&stream)) {
        delete stream;
        return QZR_OUTOFMEMORY;
    }
    *ppHandle = stream;
    return QZR_OK;
}

QZRESULT CQZClientPlayer::WriteData(void* pHandle, uint32_t ulCount, const uint8_t* pData)
{
    uint32_t index = 0;
    if (!FindDataStream(pHandle, &index))
        return QZR_FAIL;
    // A stream that switches opens its request, which drops the stream of the previous one: the
    // failed stream is looked up again rather than by its old index.
    const QZRESULT result = DataStreamAt(index)->WriteData(ulCount, pData);
    if (QZ_FAILED(result) && FindDataStream(pHandle, &index))
        DeleteDataStream(index);
    return result;
}

void CQZClientPlayer::CloseData(void* pHandle)
{
    uint32_t index = 0;
    if (!FindDataStream(pHandle, &index) || QZ_SUCCEEDED(DataStreamAt(index)->CloseData()))
        return;
    if (FindDataStream(pHandle, &index))
        DeleteDataStream(index);
}

bool CQZClientPlayer::GetOpenedURL(char* pBuffer, uint32_t ulBufferSize, uint32_t* pulLength)
{
    const char* pszURL = nullptr;
    if (!m_pOpenedRequest || QZ_FAILED(m_pOpenedRequest->GetURL(pszURL)) || !pszURL) {
        if (pulLength)
            *pulLength = 0;
        return false;
    }
    if (std::strncmp(pszURL, "mem://", 6) == 0)
        pszURL += 6;
    const auto length = static_cast<uint32_t>(std::strlen(pszURL) + 1);
    if (pulLength)
        *pulLength = length;
    if (!pBuffer || ulBufferSize < length)
        return false;
    std::memcpy(pBuffer, pszURL, length);
    return true;
}

QZRESULT CQZClientPlayer::Authenticate(bool bAccept, const char* pszUser, const char* pszPassword)
{
    return m_pContext ? m_pContext->Authenticate(bAccept, pszUser, pszPassword) : QZR_UNEXPECTED;
}

int32_t CQZClientPlayer::GetContentState()
{
    return m_pOpenedRequest && m_pSink ? m_pSink->GetContentState() : kPlayStateNotLoaded;
}

QZRESULT CQZClientPlayer::Play()
{
    CoreMutexScope lock(m_pCoreMutex);
    if (!m_pOpenedRequest || m_pContext->HasPendingAuthentication())
        return QZR_OK;
    if (m_pContext->IsUpgradeRequested() || m_pPlayer->IsDone()) {
        const QZRESULT result = LoadRequest(m_pOpenedRequest);
        if (QZ_FAILED(result))
            return result;
    }
    return m_pPlayer->Begin();
}

void CQZClientPlayer::Pause()
{
    CoreMutexScope lock(m_pCoreMutex);
    if (m_pSink && m_pSink->IsPlaying())
        m_pPlayer->Pause();
}

void CQZClientPlayer::Stop()
{
    CoreMutexScope lock(m_pCoreMutex);
    m_pPlayer->Stop();
    if (m_pSink)
        m_pSink->ProcessPendingStateChange();
}

QZRESULT CQZClientPlayer::SetPosition(uint32_t ulPositionMs)
{
    CoreMutexScope lock(m_pCoreMutex);
    return m_pPlayer->Seek(ulPositionMs);
}

bool CQZClientPlayer::IsLive()
{
    return m_pPlayer->IsLive();
}

uint16_t CQZClientPlayer::GetSourceCount()
{
    return m_pPlayer->GetSourceCount();
}

bool CQZClientPlayer::CanViewSource()
{
    auto* command = QZQueryAs<IQZViewSourceCommand>(m_pPlayer, IID_IQZViewSourceCommand);
    if (!command)
        return false;
    const bool can = command->CanViewSource(nullptr);
    command->Release();
    return can;
}

void CQZClientPlayer::ViewSource()
{
    if (auto* command = QZQueryAs<IQZViewSourceCommand>(m_pPlayer, IID_IQZViewSourceCommand)) {
        command->DoViewSource(nullptr);
        command->Release();
    }
}
