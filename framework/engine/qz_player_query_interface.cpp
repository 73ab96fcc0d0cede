// The player's QueryInterface: its own table, the view-source command while the engine's view
// source is held, then the objects it hands queries on to.
#include "framework/engine/qz_player.h"

#include "framework/audio/audio_services.h"
#include "framework/engine/player_brokers.h"
#include "framework/engine/site_services.h"
#include "framework/runtime/packet_hook_manager.h"

QZRESULT QZPlayer::QueryInterface(const GUID& iid, void** out)
{
    if (!m_pPacketHookManager && IsEqualGUID(iid, IID_IQZPacketHookManager)) {
        m_pPacketHookManager = new PacketHookManager(static_cast<IQZPlayer*>(this));
        m_pPacketHookManager->AddRef();
    }

    IQZPlayer* pPlayer = static_cast<IQZPlayer*>(this);
    const QZInterfaceEntry entries[] = {
        QZ_QI_ENTRY(IQZPlayer),
        QZ_QI_ENTRY(IQZQuickSeek),
        QZ_QI_ENTRY(IQZPlayer2),
        QZ_QI_ENTRY(IQZPendingStatus),
        QZ_QI_ENTRY(IQZAuthenticationManager),
        QZ_QI_ENTRY(IQZAuthenticationManager2),
        QZ_QI_ENTRY(IQZGroupSink),
        QZ_QI_ENTRY(IQZAudioPlayerResponse),
        QZ_QI_ENTRY(IQZAudioPlayerManager),
        QZ_QI_ENTRY(IQZRegistryID),
        QZ_QI_ENTRY(IQZErrorMessages),
        QZ_QI_ENTRY(IQZLayoutSiteGroupManager),
        {&IID_IQZPersistenceManager, pPlayer},
        {&IID_IQZDriverStreamManager, pPlayer},
        QZ_QI_ENTRY(IQZRendererUpgrade),
        QZ_QI_ENTRY(IQZInternalReset),
        QZ_QI_ENTRY(IQZPlayerState),
        QZ_QI_ENTRY(IQZClientState),
        QZ_QI_ENTRY(IQZClientStateAdviseSinkControl),
        QZ_QI_ENTRY(IQZPlayerNavigator),
        QZ_QI_ENTRY(IQZClientStatisticsGranularity),
        QZ_QI_ENTRY(IQZPlayerPresentation),
        QZ_QI_ENTRY(IQZRecordManager),
        {&IID_IUnknown, pPlayer},
        QZ_QI_ENTRY(IQZPlaybackVelocity),
        QZ_QI_ENTRY(IQZPlaybackVelocityResponse),
        QZ_QI_ENTRY(IQZOverrideDefaultServices),
        QZ_QI_ENTRY(IQZPDStatusMgr),
        QZ_QI_ENTRY(IQZPDStatusObserver),
        QZ_QI_ENTRY(IQZPresentationFeatureManager),
        // What the player's sources ask of it besides the source-host interface.
        QZ_QI_ENTRY(IQZSourcePlayerServices),
    };
    if (QIFind(entries, iid, out) == QZR_OK)
        return QZR_OK;

    if (m_pViewSource && IsEqualGUID(iid, IID_IQZViewSourceCommand)) {
        *out = static_cast<IQZViewSourceCommand*>(this);
        AddRef();
        return QZR_OK;
    }

    IQZAudioPlayer* pAudioPlayer = GetActiveAudioPlayer();
    IUnknown* const delegates[] = {
        m_pErrorSinkControl,
        static_cast<IQZClientAdviseSink*>(m_pAdviseSinkControl),
        static_cast<IQZClientStateAdviseSink*>(m_pClientStateAdviseSink),
        pAudioPlayer,
        m_pMetaInfo,
        m_pPreferences,
        static_cast<IQZHyperNavigate*>(m_pHyperNavigate),
        m_pLoadTestBandwidthManager,
        m_pSiteManager,
        m_pPacketHookManager,
        static_cast<IQZGroupManager*>(m_pGroupManager),
        m_pViewPortManager,
        m_pMediaMarkerManager,
        static_cast<IQZEventManager*>(m_pRendererEventManager),
        static_cast<IQZPersistentComponentManager*>(m_pPersistentComponentManager),
        m_pPluginHandler,
        m_pClientContext,
        m_pEngine,
    };
    for (IUnknown* pDelegate : delegates) {
        if (pDelegate && QZ_SUCCEEDED(pDelegate->QueryInterface(iid, out)) && *out)
            return QZR_OK;
    }
    *out = nullptr;
    return QZR_NOINTERFACE;
}

IQZAudioPlayer* QZPlayer::GetActiveAudioPlayer() const
{
    if (m_pReplacementAudioPlayer)
        return m_pReplacementAudioPlayer;
    return m_pAudioPlayer;
}
