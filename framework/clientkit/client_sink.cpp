// The client sink's set-up, teardown, state machine and presentation events.
#include "framework/clientkit/client_sink.h"

#include <cstring>

#include "framework/audio/audio_session.h"
#include "framework/clientkit/client_sink_urls.h"
#include "framework/engine/persistent_component_interfaces.h"
#include "framework/interfaces/player_interfaces.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_guids.h"

namespace {

// The table of a sink whose client player is gone.
const QZClientCallbacks kNoCallbacks{};

// A track's "url", else its "src".
std::string TrackURL(IQZValues* pProperties)
{
    std::string url = PropertyText(pProperties, "url");
    return url.empty() ? PropertyText(pProperties, "src") : url;
}

}  // namespace

CQZClientSink::CQZClientSink(IQZPlayer* pPlayer, void* pUserInfo, const QZClientCallbacks* pCallbacks)
    : m_pUserInfo(pUserInfo), m_pCallbacks(pCallbacks), m_pPlayer(pPlayer)
{
}

CQZClientSink::~CQZClientSink()
{
    QZReleaseAndNull(m_pPropWatch);
    QZReleaseAndNull(m_pRegistry);
    QZReleaseAndNull(m_pDeviceVolume);
}

QZRESULT CQZClientSink::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZClientAdviseSink), QZ_QI_ENTRY(IQZClientAdviseSink), QZ_QI_ENTRY(IQZGroupSink),
        QZ_QI_ENTRY(IQZVolumeAdviseSink),         QZ_QI_ENTRY(IQZPropWatchResponse), QZ_QI_ENTRY(IQZErrorSink),
        QZ_QI_ENTRY(IQZCallback),                 QZ_QI_ENTRY(IQZAudioHook),        QZ_QI_ENTRY(IQZPDStatusObserver),
    };
    return QIFind(entries, iid, out);
}

IQZVolume* CQZClientSink::GetDeviceVolume()
{
    // The engine's audio players are all the framework's own, whose session owns the device volume.
    auto* audioPlayer = QZQueryAs<IQZAudioPlayer>(m_pPlayer, IID_IQZAudioPlayer);
    if (!audioPlayer)
        return nullptr;
    IQZVolume* volume = nullptr;
    if (CQZAudioSession* session = static_cast<CQZAudioPlayer*>(audioPlayer)->GetAudioSession())
        session->GetDeviceVolume(volume);
    audioPlayer->Release();
    return volume;
}

void CQZClientSink::Init()
{
    SetupPropWatch();
    m_pDeviceVolume = GetDeviceVolume();
    if (m_pDeviceVolume)
        m_pDeviceVolume->AddAdviseSink(this);
    if (auto* errors = QZQueryAs<IQZErrorSinkControl>(m_pPlayer, IID_IQZErrorSinkControl)) {
        errors->AddErrorSink(this, 0, 6);
        errors->Release();
    }
    HookAudio();
    if (auto* status = QZQueryAs<IQZPDStatusMgr>(m_pPlayer, IID_IQZPDStatusMgr)) {
        status->AddObserver(this);
        status->Release();
    }
}

void CQZClientSink::Detach()
{
    m_pCallbacks = &kNoCallbacks;
    m_pUserInfo = nullptr;
}

void CQZClientSink::Destroy()
{
    if (m_ulPendingStoppedHandle) {
        if (auto* scheduler = QZQueryAs<IQZScheduler>(m_pPlayer, IID_IQZScheduler)) {
            scheduler->Remove(m_ulPendingStoppedHandle);
            scheduler->Release();
        }
        m_ulPendingStoppedHandle = 0;
    }
    if (auto* status = QZQueryAs<IQZPDStatusMgr>(m_pPlayer, IID_IQZPDStatusMgr)) {
        status->RemoveObserver(this);
        status->Release();
    }
    UnhookAudio();
    if (auto* errors = QZQueryAs<IQZErrorSinkControl>(m_pPlayer, IID_IQZErrorSinkControl)) {
        errors->RemoveErrorSink(this);
        errors->Release();
    }
    if (m_pDeviceVolume) {
        m_pDeviceVolume->RemoveAdviseSink(this);
        QZReleaseAndNull(m_pDeviceVolume);
    }
    TearDownPropWatch();
}

void CQZClientSink::SetBeginPosition(uint32_t ulPosition)
{
    if (m_lContentState == kPlayStateStopped) {
        m_ulPendingBeginPosition = ulPosition;
        return;
    }
    m_ulPendingBeginPosition = UINT32_MAX;
    m_pPlayer->Seek(ulPosition);
}

bool CQZClientSink::GetBufferedRange(uint32_t* pulStart, uint32_t* pulEnd, uint32_t* pulLength)
{
    if (!pulStart || !pulEnd || !pulLength)
        return false;
    *pulStart = *pulEnd = *pulLength = 0;
    const uint32_t downloaded = m_ulDownloadedDuration;
    if (downloaded == UINT32_MAX)
        return false;
    *pulEnd = downloaded;
    *pulLength = m_ulLength;
    return true;
}

std::string CQZClientSink::GetTitle() const
{
    std::lock_guard lock(m_textMutex);
    return m_title ? std::string(m_title->c_str()) : std::string();
}

std::string CQZClientSink::GetContextURL() const
{
    std::lock_guard lock(m_textMutex);
    return m_contextURL.value_or(std::string());
}

bool CQZClientSink::ChangeState(int32_t lNewState)
{
    const int32_t old = m_lContentState;
    if (lNewState == old)
        return false;
    if (old == kPlayStateContacting) {
        {
            std::lock_guard lock(m_textMutex);
            m_contactingText.reset();
        }
        // Contacting is over.
        if (m_pCallbacks->OnContacting)
            m_pCallbacks->OnContacting(m_pUserInfo, nullptr);
    }
    m_lContentState = lNewState;
    if (m_pCallbacks->OnContentStateChanged)
        m_pCallbacks->OnContentStateChanged(m_pUserInfo, old, lNewState);
    return true;
}

void CQZClientSink::AnnounceTracksChanged()
{
    if (!m_bTracksChanged)
        return;
    m_bTracksChanged = false;
    if (m_pCallbacks->OnTracksChanged)
        m_pCallbacks->OnTracksChanged(m_pUserInfo);
}

void CQZClientSink::PostponeStoppedState()
{
    if (m_ulPendingStoppedHandle)
        return;
    if (auto* scheduler = QZQueryAs<IQZScheduler>(m_pPlayer, IID_IQZScheduler)) {
        m_ulPendingStoppedHandle = scheduler->RelativeEnter(this, 0);
        scheduler->Release();
    }
    if (!m_ulPendingStoppedHandle)
        ChangeState(kPlayStateStopped);
}

void CQZClientSink::ProcessPendingStateChange()
{
    if (!m_ulPendingStoppedHandle)
        return;
    if (auto* scheduler = QZQueryAs<IQZScheduler>(m_pPlayer, IID_IQZScheduler)) {
        scheduler->Remove(m_ulPendingStoppedHandle);
        scheduler->Release();
    }
    m_ulPendingStoppedHandle = 0;
    ChangeState(kPlayStateStopped);
}

QZRESULT CQZClientSink::Func()
{
    m_ulPendingStoppedHandle = 0;
    ChangeState(kPlayStateStopped);
    if (m_pCallbacks->OnContentConcluded)
        m_pCallbacks->OnContentConcluded(m_pUserInfo);
    return QZR_OK;
}

void CQZClientSink::RefreshIsLive(bool& bChanged)
{
    const bool live = m_pPlayer->IsLive();
    bChanged = live != m_bIsLive;
    m_bIsLive = live;
}

QZRESULT CQZClientSink::OnPosLength(uint32_t ulPosition, uint32_t ulLength)
{
    m_ulPosition = ulPosition;
    bool liveChanged = false;
    RefreshIsLive(liveChanged);
    if (ulLength != m_ulLength || liveChanged) {
        m_ulLength = ulLength;
        if (m_pCallbacks->OnLengthChanged)
            m_pCallbacks->OnLengthChanged(m_pUserInfo, ulLength);
    }
    if (ulPosition > m_ulPlayMark) {
        AnnounceTracksChanged();
        m_ulPlayMark = UINT32_MAX;
        ChangeState(kPlayStatePlaying);
    }
    return QZR_OK;
}

QZRESULT CQZClientSink::OnPresentationClosed()
{
    if (m_lContentState != kPlayStateStopped)
        PostponeStoppedState();
    return QZR_OK;
}

QZRESULT CQZClientSink::OnPreSeek(uint32_t, uint32_t ulNewTime)
{
    m_ulPosition = ulNewTime;
    return QZR_OK;
}

QZRESULT CQZClientSink::OnPostSeek(uint32_t, uint32_t ulNewTime)
{
    m_ulPosition = ulNewTime;
    m_ulPlayMark = ulNewTime;
    return QZR_OK;
}

QZRESULT CQZClientSink::OnStop()
{
    m_bIsPlaying = false;
    m_ulPosition = 0;
    m_ulPlayMark = 0;
    m_ulDownloadedDuration = UINT32_MAX;
    return QZR_OK;
}

QZRESULT CQZClientSink::OnPause(uint32_t ulTime)
{
    m_bIsPlaying = false;
    m_ulPosition = ulTime;
    m_ulPlayMark = ulTime;
    ChangeState(kPlayStatePaused);
    return QZR_OK;
}

QZRESULT CQZClientSink::OnBegin(uint32_t ulTime)
{
    m_bIsPlaying = true;
    m_ulPosition = ulTime;
    m_ulPlayMark = ulTime;
    AnnounceTracksChanged();
    if (m_ulPendingBeginPosition != UINT32_MAX) {
        const uint32_t position = m_ulPendingBeginPosition;
        m_ulPendingBeginPosition = UINT32_MAX;
        m_pPlayer->Seek(position);
    }
    return QZR_OK;
}

QZRESULT CQZClientSink::OnBuffering(uint32_t ulFlags, uint16_t unPercentComplete)
{
    if (m_lContentState == kPlayStateBuffering && unPercentComplete == m_unBufferingPercent)
        return QZR_OK;
    m_ulPlayMark = m_pPlayer->GetCurrentPlayTime();
    m_unBufferingPercent = unPercentComplete;
    if (unPercentComplete <= 99) {
        AnnounceTracksChanged();
        if (m_bIsPlaying)
            ChangeState(kPlayStateBuffering);
    }
    if (m_pCallbacks->OnBuffering)
        m_pCallbacks->OnBuffering(m_pUserInfo, ulFlags, unPercentComplete);
    return QZR_OK;
}

QZRESULT CQZClientSink::OnContacting(const char* pszHostName)
{
    const bool changed = ChangeState(kPlayStateContacting);
    {
        std::lock_guard lock(m_textMutex);
        const bool same = (!pszHostName && !m_contactingText) ||
                          (pszHostName && m_contactingText && *m_contactingText == pszHostName);
        if (!changed && same)
            return QZR_OK;
        if (pszHostName)
            m_contactingText = pszHostName;
        else
            m_contactingText.reset();
    }
    if (m_pCallbacks->OnContacting)
        m_pCallbacks->OnContacting(m_pUserInfo, pszHostName);
    return QZR_OK;
}

QZRESULT CQZClientSink::GroupAdded(uint16_t, IQZGroup*)
{
    m_bTracksChanged = true;
    return QZR_OK;
}

QZRESULT CQZClientSink::GroupRemoved(uint16_t, IQZGroup*)
{
    m_bTracksChanged = true;
    return QZR_OK;
}

QZRESULT CQZClientSink::AllGroupsRemoved()
{
    m_bTracksChanged = true;
    if (m_lContentState != kPlayStateStopped)
        PostponeStoppedState();
    return QZR_OK;
}

bool CQZClientSink::IsLocalTrack(IQZValues* pTrack)
{
    const std::string url = TrackURL(pTrack);
    return url.size() >= 7 && strncasecmp(url.c_str(), "file://", 7) == 0;
}

QZRESULT CQZClientSink::TrackAdded(uint16_t, uint16_t, IQZValues* pTrack)
{
    if (m_lContentState == kPlayStateNotLoaded || m_lContentState == kPlayStateStopped)
        ChangeState(IsLocalTrack(pTrack) ? kPlayStateStopped : kPlayStateContacting);
    return QZR_OK;
}

QZRESULT CQZClientSink::CurrentGroupSet(uint16_t, IQZGroup* pGroup)
{
    m_bTracksChanged = true;
    if (m_lContentState != kPlayStateNotLoaded && m_lContentState != kPlayStateStopped)
        return QZR_OK;
    bool local = false;
    const uint16_t count = pGroup ? pGroup->GetTrackCount() : 0;
    for (uint16_t i = 0; i < count && !local; ++i) {
        IQZValues* track = nullptr;
        if (QZ_SUCCEEDED(pGroup->GetTrack(i, track)) && track) {
            local = IsLocalTrack(track);
            track->Release();
        }
    }
    ChangeState(local ? kPlayStateStopped : kPlayStateContacting);
    return QZR_OK;
}

void CQZClientSink::ReadTrackURLs(IQZValues* pTrack)
{
    std::string trackURL = TrackURL(pTrack);
    std::string componentURL;
    uint32_t componentId = 0;
    if (pTrack && QZ_SUCCEEDED(pTrack->GetPropertyULONG32("PersistentComponentID", componentId))) {
        if (auto* manager =
                QZQueryAs<IQZPersistentComponentManager>(m_pPlayer, IID_IQZPersistentComponentManager)) {
            IQZPersistentComponent* component = nullptr;
            if (QZ_SUCCEEDED(manager->GetPersistentComponent(componentId, component)) && component) {
                IQZValues* properties = nullptr;
                if (QZ_SUCCEEDED(component->GetPersistentProperties(properties)) && properties) {
                    componentURL = TrackURL(properties);
                    properties->Release();
                }
                component->Release();
            }
            manager->Release();
        }
    }
    const std::optional<std::string> context = QZClientContextURL(trackURL, componentURL);
    const std::optional<QZClientRedirect> redirect = QZClientRedirectURL(trackURL, componentURL);
    std::lock_guard lock(m_textMutex);
    m_trackURL = std::move(trackURL);
    m_componentURL = std::move(componentURL);
    m_contextURL = context;
    m_redirectURL.reset();
    m_redirectTarget.reset();
    if (redirect) {
        m_redirectURL = redirect->url;
        m_redirectTarget = redirect->target;
    }
}

QZRESULT CQZClientSink::TrackStarted(uint16_t unGroupIndex, uint16_t, IQZValues* pTrack)
{
    ReadTrackURLs(pTrack);
    std::optional<std::string> context;
    std::optional<std::string> redirect;
    std::optional<std::string> target;
    {
        std::lock_guard lock(m_textMutex);
        context = m_contextURL;
        redirect = m_redirectURL;
        target = m_redirectTarget;
    }
    if (m_pCallbacks->OnTrackStarted)
        m_pCallbacks->OnTrackStarted(m_pUserInfo, unGroupIndex);
    if (context && m_pCallbacks->GoToURL)
        m_pCallbacks->GoToURL(m_pUserInfo, context->c_str(), nullptr, false, true);
    if (redirect && m_pCallbacks->GoToURL)
        m_pCallbacks->GoToURL(m_pUserInfo, redirect->c_str(), target ? target->c_str() : nullptr, false, true);
    return QZR_OK;
}

QZRESULT CQZClientSink::OnVolumeChange(uint16_t uVolume)
{
    if (m_pCallbacks->OnVolumeChanged)
        m_pCallbacks->OnVolumeChanged(m_pUserInfo, uVolume);
    return QZR_OK;
}

QZRESULT CQZClientSink::OnMuteChange(bool bMute)
{
    if (m_pCallbacks->OnMuteChanged)
        m_pCallbacks->OnMuteChanged(m_pUserInfo, bMute);
    return QZR_OK;
}

QZRESULT CQZClientSink::OnDownloadProgress(IUnknown*, uint32_t ulDurationSoFar, uint32_t, int32_t)
{
    m_ulDownloadedDuration = ulDurationSoFar;
    if (auto* status = QZQueryAs<IQZPDStatusMgr>(m_pPlayer, IID_IQZPDStatusMgr)) {
        status->SetStatusUpdateGranularityMsec(1000);
        status->Release();
    }
    return QZR_OK;
}

QZRESULT CQZClientSink::OnTotalDurChanged(IUnknown*, uint32_t ulDuration)
{
    bool liveChanged = false;
    RefreshIsLive(liveChanged);
    if (ulDuration != m_ulLength || liveChanged) {
        m_ulLength = ulDuration;
        if (m_pCallbacks->OnLengthChanged)
            m_pCallbacks->OnLengthChanged(m_pUserInfo, ulDuration);
    }
    return QZR_OK;
}
