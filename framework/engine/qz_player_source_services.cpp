// What the player offers its sources beyond the source-host interface: its audio player, its
// meta information, the tracks of its groups, its navigator and the presentation's duration.
#include "framework/engine/qz_player.h"

#include "framework/audio/audio_services.h"
#include "framework/engine/player_brokers.h"

CQZAudioPlayer* QZPlayer::GetAudioPlayer()
{
    if (m_pAudioPlayer)
        m_pAudioPlayer->AddRef();
    return m_pAudioPlayer;
}

// A presentation playing an object stream (in any player of the process) keeps its sources
// from starting fast.
bool QZPlayer::IsROBPresentation() { return ObjectStreamPresentations() > 0; }

QZRESULT QZPlayer::UpdateMetaInfo(IQZValues* pInfo)
{
    if (!m_pMetaInfo)
        return QZR_FAIL;
    return m_pMetaInfo->UpdateMetaInfo(pInfo);
}

QZRESULT QZPlayer::GetTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues*& pTrackProps,
                            IQZValues*& pRequestProps)
{
    pTrackProps = nullptr;
    pRequestProps = nullptr;
    if (!m_pGroupManager)
        return QZR_UNEXPECTED;
    IQZGroup* pGroup = nullptr;
    QZRESULT result = m_pGroupManager->GetGroup(unGroupIndex, pGroup);
    if (QZ_FAILED(result) || !pGroup)
        return QZ_FAILED(result) ? result : QZR_UNEXPECTED;
    void* found = nullptr;
    if (QZ_SUCCEEDED(pGroup->QueryInterface(IID_IQZGroup2, &found)) && found) {
        auto* pGroup2 = static_cast<IQZGroup2*>(found);
        result = pGroup2->GetTrack2(unTrackIndex, pTrackProps, pRequestProps);
        pGroup2->Release();
    } else {
        result = pGroup->GetTrack(unTrackIndex, pTrackProps);
    }
    pGroup->Release();
    return result;
}

QZRESULT QZPlayer::ExecuteWithContext(const char* pszURL, const char* pszTarget, const char* pszTargetApplication,
                                      const char* pszTargetRegion, IQZValues* pParams, IUnknown* pContext)
{
    if (!m_pHyperNavigate)
        return QZR_OK;
    return m_pHyperNavigate->ExecuteWithContext(pszURL, pszTarget, pszTargetApplication, pszTargetRegion, pParams,
                                                pContext);
}

bool QZPlayer::HasOpenPersistentRoot()
{
    return m_pPersistentComponentManager && m_pPersistentComponentManager->HasOpenRoot();
}
