// The player's small services: getters of IQZPlayer and IQZPlayer2, the sink registrations,
// the audio-player hand-over, parent and child players, the record service slot, view-source
// commands, service overrides, the group-sink bookkeeping, prefetch completion and the
// extension hooks.
#include "framework/engine/qz_player.h"

#include "framework/audio/audio_services.h"
#include "framework/engine/player_busy_scope.h"
#include "framework/engine/player_brokers.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/site_services.h"
#include "framework/engine/source_info.h"

namespace {

template <class I>
QZRESULT HandOut(I* pMember, I*& pOut)
{
    pOut = pMember;
    if (pOut)
        pOut->AddRef();
    return QZR_OK;
}

template <class I>
void Replace(I*& pMember, I* pNew)
{
    if (pNew)
        pNew->AddRef();
    QZReleaseAndNull(pMember);
    pMember = pNew;
}

} // namespace

QZRESULT QZPlayer::GetClientEngine(IUnknown*& pEngine) { return HandOut(m_pEngine, pEngine); }

QZRESULT QZPlayer::GetClientContext(IUnknown*& pContext) { return HandOut(m_pClientContext, pContext); }

bool QZPlayer::IsDone() { return m_bDone; }

bool QZPlayer::IsLive() { return m_bLive; }

uint16_t QZPlayer::GetSourceCount()
{
    if (m_bStreamsStopped || !m_pSourceMap)
        return 0;
    return static_cast<uint16_t>(m_pSourceMap->GetCount());
}

QZRESULT QZPlayer::GetSource(uint16_t unIndex, IUnknown*& pSource)
{
    pSource = nullptr;
    if (m_bStreamsStopped || unIndex >= GetSourceCount())
        return QZR_INVALID_PARAMETER;
    uint16_t unPosition = 0;
    SourceInfo* pEntry = nullptr;
    ForEachEntry([&](SourceInfo* pCandidate) {
        if (unPosition++ == unIndex)
            pEntry = pCandidate;
    });
    if (!pEntry || !pEntry->m_pSource)
        return QZR_UNEXPECTED;
    void* found = nullptr;
    const QZRESULT result = pEntry->m_pSource->QueryInterface(IID_IUnknown, &found);
    pSource = static_cast<IUnknown*>(found);
    return result;
}

QZRESULT QZPlayer::AddAdviseSink(IQZClientAdviseSink* pSink)
{
    if (!m_pAdviseSinkControl)
        return QZR_NOTIMPL;
    return m_pAdviseSinkControl->AddAdviseSink(pSink);
}

QZRESULT QZPlayer::RemoveAdviseSink(IQZClientAdviseSink* pSink)
{
    QZPlayerBusyScope busy(m_pCoreMutex, m_lBusyCount);
    if (!m_pAdviseSinkControl)
        return QZR_NOTIMPL;
    return m_pAdviseSinkControl->RemoveAdviseSink(pSink);
}

QZRESULT QZPlayer::AddClientStateAdviseSink(IQZClientStateAdviseSink* pSink)
{
    if (!m_pClientStateAdviseSink)
        return QZR_NOTIMPL;
    return m_pClientStateAdviseSink->AddClientStateAdviseSink(pSink);
}

QZRESULT QZPlayer::RemoveClientStateAdviseSink(IQZClientStateAdviseSink* pSink)
{
    QZPlayerBusyScope busy(m_pCoreMutex, m_lBusyCount);
    if (!m_pClientStateAdviseSink)
        return QZR_NOTIMPL;
    return m_pClientStateAdviseSink->RemoveClientStateAdviseSink(pSink);
}

QZRESULT QZPlayer::SetMinimumPreroll(uint32_t ulMinPreroll)
{
    m_ulMinimumPreroll = ulMinPreroll;
    return QZR_OK;
}

QZRESULT QZPlayer::GetMinimumPreroll(uint32_t& ulMinPreroll)
{
    ulMinPreroll = m_ulMinimumPreroll;
    return QZR_OK;
}

QZRESULT QZPlayer::GetRequest(IQZRequest*& pRequest)
{
    pRequest = nullptr;
    if (!m_pRequest)
        return QZR_UNEXPECTED;
    return HandOut(m_pRequest, pRequest);
}

IQZRequest* QZPlayer::GetPresentationRequest()
{
    IQZRequest* pRequest = nullptr;
    HandOut(m_pRequest, pRequest);
    return pRequest;
}

QZRESULT QZPlayer::Replace(IQZAudioPlayer* pAudioPlayer)
{
    if (!pAudioPlayer)
        return QZR_FAIL;
    ::Replace(m_pReplacementAudioPlayer, pAudioPlayer);
    return m_pReplacementAudioPlayer->Init(static_cast<IQZPlayer*>(this));
}

QZRESULT QZPlayer::Remove(IQZAudioPlayer*) { return QZR_FAIL; }

QZRESULT QZPlayer::GetID(uint32_t& ulRegistryId)
{
    ulRegistryId = m_pPlayerStats ? m_ulRegistryId : 0;
    return QZR_OK;
}

bool QZPlayer::IsRendererAvailable(const char*) { return false; }

QZRESULT QZPlayer::ForceUpgrade() { return QZR_UNEXPECTED; }

bool QZPlayer::IsPlaying() { return m_bPlaying; }

QZRESULT QZPlayer::SetConfig(IQZValues* pValues)
{
    if (!m_pClientState)
        return QZR_OK;
    return m_pClientState->SetConfig(pValues);
}

QZRESULT QZPlayer::Resume()
{
    if (!m_pClientState)
        return QZR_OK;
    return m_pClientState->Resume();
}

uint16_t QZPlayer::GetState()
{
    return static_cast<uint16_t>(m_pClientState ? m_pClientState->GetState() : QZ_CLIENT_STATE_READY);
}

bool QZPlayer::IsSitePresent(IUnknown* pSite) { return m_pSiteManager && m_pSiteManager->IsSitePresent(pSite); }

QZRESULT QZPlayer::OverrideServices(IUnknown* pContext)
{
    if (!pContext)
        return QZR_UNEXPECTED;
    void* found = nullptr;
    if (QZ_SUCCEEDED(pContext->QueryInterface(IID_IQZPreferences, &found)) && found) {
        QZReleaseAndNull(m_pPreferences);
        m_pPreferences = static_cast<IQZPreferences*>(found);
    }
    found = nullptr;
    if (QZ_SUCCEEDED(pContext->QueryInterface(IID_IQZPlugin2Handler, &found)) && found) {
        QZReleaseAndNull(m_pPluginHandler);
        m_pPluginHandler = static_cast<IQZPlugin2Handler*>(found);
    }
    return QZR_OK;
}

QZRESULT QZPlayer::AddChildPlayer(IQZPlayer* pPlayer)
{
    if (!m_pChildPlayers)
        m_pChildPlayers = new CQZSimpleList;
    if (!m_pChildPlayers->Find(pPlayer)) {
        pPlayer->AddRef();
        m_pChildPlayers->AddTail(pPlayer);
    }
    return QZR_OK;
}

QZRESULT QZPlayer::RemoveChildPlayer(IQZPlayer* pPlayer)
{
    if (m_pChildPlayers) {
        if (CQZSimpleList::Position pos = m_pChildPlayers->Find(pPlayer)) {
            m_pChildPlayers->RemoveAt(pos);
            pPlayer->Release();
        }
    }
    return QZR_OK;
}

uint16_t QZPlayer::GetNumChildPlayer()
{
    return static_cast<uint16_t>(m_pChildPlayers ? m_pChildPlayers->GetCount() : 0);
}

QZRESULT QZPlayer::GetChildPlayer(uint16_t unIndex, IQZPlayer*& pPlayer)
{
    pPlayer = nullptr;
    if (!m_pChildPlayers)
        return QZR_FAIL;
    CQZSimpleList::Position pos = m_pChildPlayers->FindIndex(unIndex);
    if (!pos)
        return QZR_FAIL;
    return HandOut(static_cast<IQZPlayer*>(m_pChildPlayers->GetAt(pos)), pPlayer);
}

QZRESULT QZPlayer::SetParentPlayer(IQZPlayer* pPlayer)
{
    ::Replace(m_pParentPlayer, pPlayer);
    return QZR_OK;
}

QZRESULT QZPlayer::RemoveParentPlayer(IQZPlayer*)
{
    QZReleaseAndNull(m_pParentPlayer);
    return QZR_OK;
}

QZRESULT QZPlayer::GetParentPlayer(IQZPlayer*& pPlayer)
{
    pPlayer = nullptr;
    if (!m_pParentPlayer)
        return QZR_FAIL;
    return HandOut(m_pParentPlayer, pPlayer);
}

QZRESULT QZPlayer::LoadRecordService(IQZRecordService* pService)
{
    ::Replace(m_pRecordService, pService);
    return QZR_OK;
}

QZRESULT QZPlayer::GetRecordService(IQZRecordService*& pService)
{
    pService = nullptr;
    if (!m_pRecordService)
        return QZR_FAIL;
    return HandOut(m_pRecordService, pService);
}

QZRESULT QZPlayer::UnloadRecordService()
{
    QZReleaseAndNull(m_pRecordService);
    return QZR_OK;
}

IQZClientViewSource* QZPlayer::ObtainViewSource()
{
    if (!m_pViewSource && m_pEngine) {
        void* found = nullptr;
        if (QZ_SUCCEEDED(m_pEngine->QueryInterface(IID_IQZClientViewSource, &found)))
            m_pViewSource = static_cast<IQZClientViewSource*>(found);
    }
    return m_pViewSource;
}

bool QZPlayer::GetViewSourceStream(IQZStreamSource*& pStream)
{
    QZReleaseAndNull(pStream);
    IUnknown* pSource = m_pPersistentComponentManager ? m_pPersistentComponentManager->GetRootComponentSource()
                                                      : nullptr;
    // The first entry's source, also while the streams are stopped (the entries stay until
    // their renderers close).
    if (!pSource && m_pSourceMap && !m_pSourceMap->IsEmpty()) {
        if (QZSource* pFirst = static_cast<SourceInfo*>(*m_pSourceMap->Begin())->m_pSource) {
            pSource = static_cast<IQZStreamSource*>(pFirst);
            pSource->AddRef();
        }
    }
    if (!pSource)
        return false;
    void* found = nullptr;
    const bool answered = QZ_SUCCEEDED(pSource->QueryInterface(IID_IQZStreamSource, &found)) && found;
    pStream = static_cast<IQZStreamSource*>(found);
    pSource->Release();
    return answered;
}

bool QZPlayer::CanViewSource(IQZStreamSource* pSource)
{
    IQZClientViewSource* pViewSource = ObtainViewSource();
    if (!pViewSource)
        return false;
    if (pSource)
        return pViewSource->CanViewSource(pSource);
    IQZStreamSource* pDefault = nullptr;
    if (!GetViewSourceStream(pDefault))
        return false;
    const bool can = pViewSource->CanViewSource(pDefault);
    pDefault->Release();
    return can;
}

QZRESULT QZPlayer::DoViewSource(IQZStreamSource* pSource)
{
    IQZClientViewSource* pViewSource = ObtainViewSource();
    if (!pViewSource)
        return QZR_NOT_INITIALIZED;
    IQZStreamSource* pDefault = nullptr;
    if (!pSource)
        GetViewSourceStream(pDefault);
    const QZRESULT result =
        pViewSource->DoViewSource(static_cast<IQZPlayer*>(this), pSource ? pSource : pDefault);
    QZReleaseAndNull(pDefault);
    return result;
}

QZRESULT QZPlayer::GetViewSourceURL(IQZStreamSource* pSource, IQZViewSourceURLResponse* pResponse)
{
    IQZClientViewSource* pViewSource = ObtainViewSource();
    if (!pViewSource)
        return QZR_NOT_INITIALIZED;
    if (pSource)
        return pViewSource->GetViewSourceURL(static_cast<IQZPlayer*>(this), pSource, pResponse);
    IQZStreamSource* pDefault = nullptr;
    if (!GetViewSourceStream(pDefault))
        return QZR_FAIL;
    const QZRESULT result = pViewSource->GetViewSourceURL(static_cast<IQZPlayer*>(this), pDefault, pResponse);
    pDefault->Release();
    return result;
}

QZRESULT QZPlayer::GroupAdded(uint16_t, IQZGroup*)
{
    ++m_unGroupCount;
    m_bLastGroup = m_pGroupManager && m_pGroupManager->GetGroupCount() == m_unCurrentGroup + 1;
    return QZR_OK;
}

QZRESULT QZPlayer::GroupRemoved(uint16_t, IQZGroup*)
{
    if (m_unGroupCount > 0)
        --m_unGroupCount;
    const uint16_t unGroups = m_pGroupManager ? m_pGroupManager->GetGroupCount() : 0;
    m_bLastGroup = unGroups == 0 || unGroups == m_unCurrentGroup + 1;
    return QZR_OK;
}

QZRESULT QZPlayer::AllGroupsRemoved()
{
    QZReleaseAndNull(m_pCurrentGroupObject);
    return QZR_OK;
}

QZRESULT QZPlayer::TrackRemoved(uint16_t, uint16_t, IQZValues*) { return QZR_OK; }

QZRESULT QZPlayer::TrackStarted(uint16_t, uint16_t, IQZValues*) { return QZR_OK; }

QZRESULT QZPlayer::TrackStopped(uint16_t, uint16_t, IQZValues*) { return QZR_OK; }

QZRESULT QZPlayer::PrefetchTrackDone(uint16_t unGroupIndex, uint16_t unTrackIndex, QZRESULT status)
{
    IQZGroup* pGroup = nullptr;
    if (m_pGroupManager && QZ_SUCCEEDED(m_pGroupManager->GetGroup(unGroupIndex, pGroup)) && pGroup) {
        void* found = nullptr;
        if (QZ_SUCCEEDED(pGroup->QueryInterface(IID_IQZPrefetchSink, &found)) && found) {
            auto* pSink = static_cast<IQZPrefetchSink*>(found);
            pSink->PrefetchTrackDone(unGroupIndex, unTrackIndex, status);
            pSink->Release();
        }
        pGroup->Release();
    }
    return QZR_OK;
}

QZRESULT QZPlayer::StopAllStreamsExt(uint32_t) { return QZR_OK; }

QZRESULT QZPlayer::ProcessIdleExt() { return QZR_OK; }

QZRESULT QZPlayer::SendPreSeekEventsExt() { return QZR_OK; }

QZRESULT QZPlayer::OpenTrackExt() { return QZR_OK; }

QZRESULT QZPlayer::PrepareAudioPlayer() { return QZR_OK; }

void QZPlayer::CollectSelectInfo(int32_t&, fd_set*, fd_set*, fd_set*) {}

void QZPlayer::ProcessSelect(int32_t, fd_set*, fd_set*, fd_set*) {}
