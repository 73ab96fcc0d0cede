// The player as its source entries see it: the state, times and counts an entry reads or
// moves, and the group and persistent-component services it reaches through the player.
#include <atomic>

#include "framework/audio/audio_services.h"
#include "framework/engine/player_brokers.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/source_info.h"

namespace {

// Presentations of this process playing an object stream; one engine serves the process.
std::atomic<int32_t> g_lObjectStreamPresentations{0};

} // namespace

int32_t QZPlayer::ObjectStreamPresentations() { return g_lObjectStreamPresentations.load(); }

void QZPlayer::ChangeObjectStreamCount(int32_t lDelta) { g_lObjectStreamPresentations.fetch_add(lDelta); }

SourceInfo* QZPlayer::NewSourceInfo() { return new SourceInfo(this); }

void QZPlayer::SetLivePresentation()
{
    m_bLive = true;
    if (m_pAudioPlayer)
        m_pAudioPlayer->SetLive(true);
}

uint32_t QZPlayer::TakeAudioPlayerTime()
{
    m_bStreamsStoppedMarker = false;
    m_ulCurrentPlayTime = AudioPlayerTime();
    if (m_bFirstSyncAfterResume) {
        m_bFirstSyncAfterResume = false;
        m_ulResumeTime = m_ulCurrentPlayTime;
    }
    return m_ulCurrentPlayTime;
}

void QZPlayer::LowerActiveSourceCount()
{
    if (m_unActiveSourceCount > 0)
        --m_unActiveSourceCount;
}

void QZPlayer::LowerActiveSourcesNotDone()
{
    if (m_unActiveSourcesNotDone > 0)
        --m_unActiveSourcesNotDone;
}

void QZPlayer::LowerSourcesToResume()
{
    if (m_unSourcesToResume > 0)
        --m_unSourcesToResume;
}

QZRESULT QZPlayer::GroupTrackStarted(uint16_t unGroupIndex, uint16_t unTrackIndex, bool bIsRepeating)
{
    return m_pGroupManager ? m_pGroupManager->TrackStarted(unGroupIndex, unTrackIndex, bIsRepeating ? 1 : 0)
                           : QZR_UNEXPECTED;
}

QZRESULT QZPlayer::GroupTrackStopped(uint16_t unGroupIndex, uint16_t unTrackIndex)
{
    return m_pGroupManager ? m_pGroupManager->TrackStopped(unGroupIndex, unTrackIndex) : QZR_UNEXPECTED;
}
