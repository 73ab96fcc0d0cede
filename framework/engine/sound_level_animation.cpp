// A track's sound-level animation: while it runs, the track is a post-mix hook of the
// player's audio player and tells the group's track sinks the running time of the mixed
// audio, one granularity step per mixed block. The hook runs on the mixing thread; it reads
// the group under the track's group mutex and tells a referenced snapshot of the track
// sinks, so the engine thread may change the sinks, remove the track or close the group.
#include "framework/engine/advanced_group.h"
#include "framework/engine/advanced_track.h"
#include "framework/engine/basic_group_manager.h"

CQZAudioPlayer* QZAdvancedTrack::HookableAudioPlayer() const
{
    QZAdvancedGroup* pGroup = Group();
    if (!pGroup || pGroup->TrackAt(GetTrackIndex()) != this)
        return nullptr;
    IQZGroupPlayerServices* pServices = pGroup->GetManager()->GetServices();
    return pServices ? pServices->GetGroupAudioPlayer() : nullptr;
}

QZRESULT QZAdvancedTrack::BeginSoundLevelAnimation(uint16_t unLevel)
{
    if (!Group())
        return QZR_UNEXPECTED;
    m_unSoundLevel = unLevel;
    m_bAnimating = true;
    if (CQZAudioPlayer* pAudioPlayer = HookableAudioPlayer()) {
        if (QZ_SUCCEEDED(pAudioPlayer->ActualAddPostMixHook(static_cast<IQZAudioHook*>(this), false, true)))
            m_bHookInstalled = true;
        if (IQZGroupPlayerHost* pPlayer = Group()->GetPlayer())
            pPlayer->SetSoundLevel(Group()->GetGroupIndex(), GetTrackIndex(), unLevel, true);
    }
    return QZR_OK;
}

QZRESULT QZAdvancedTrack::EndSoundLevelAnimation(uint16_t unLevel)
{
    if (!Group())
        return QZR_UNEXPECTED;
    m_unSoundLevel = unLevel;
    if (CQZAudioPlayer* pAudioPlayer = HookableAudioPlayer()) {
        pAudioPlayer->ActualRemovePostMixHook(static_cast<IQZAudioHook*>(this));
        m_bHookInstalled = false;
        if (IQZGroupPlayerHost* pPlayer = Group()->GetPlayer())
            pPlayer->SetSoundLevel(Group()->GetGroupIndex(), GetTrackIndex(), unLevel, false);
    }
    m_bAnimating = false;
    return QZR_OK;
}

void QZAdvancedTrack::LeaveGroup()
{
    if (m_bHookInstalled && Group()) {
        IQZGroupPlayerServices* pServices = Group()->GetManager()->GetServices();
        if (CQZAudioPlayer* pAudioPlayer = pServices ? pServices->GetGroupAudioPlayer() : nullptr)
            pAudioPlayer->ActualRemovePostMixHook(static_cast<IQZAudioHook*>(this));
        m_bHookInstalled = false;
    }
    m_bAnimating = false;
    QZBasicTrack::LeaveGroup();
}

QZRESULT QZAdvancedTrack::OnInit(QZAudioFormat&)
{
    std::lock_guard<std::mutex> lock(m_groupMutex);
    IQZGroupPlayerServices* pServices = m_pGroup ? m_pGroup->GetManager()->GetServices() : nullptr;
    CQZAudioPlayer* pAudioPlayer = pServices ? pServices->GetGroupAudioPlayer() : nullptr;
    if (pAudioPlayer) {
        m_ulHookTime.store(pAudioPlayer->GetCurrentPlayBackTime());
        m_ulHookStep.store(pServices->GetAudioGranularity());
    }
    return QZR_OK;
}

QZRESULT QZAdvancedTrack::OnBuffer(QZAudioData*, QZAudioData*)
{
    std::vector<IQZTrackSink*> sinks;
    uint16_t unGroupIndex = 0;
    uint32_t ulTime = 0;
    {
        std::lock_guard<std::mutex> lock(m_groupMutex);
        auto* pGroup = static_cast<QZAdvancedGroup*>(m_pGroup);
        if (!pGroup)
            return QZR_UNEXPECTED;
        ulTime = m_ulHookTime.load() + m_ulHookStep.load();
        m_ulHookTime.store(ulTime);
        unGroupIndex = pGroup->GetGroupIndex();
        sinks = pGroup->SnapshotTrackSinks();
    }
    const uint16_t unTrackIndex = GetTrackIndex();
    for (IQZTrackSink* pSink : sinks) {
        pSink->OnSoundLevelAnimationTime(unGroupIndex, unTrackIndex, ulTime);
        pSink->Release();
    }
    return QZR_OK;
}
