// The session clock (the device's played time plus an offset, or the tick counter without a
// device), the pushdown and underflow answers, and how pausing, resuming, stopping and seeking
// players keep the device and the remaining players consistent.
#include <algorithm>

#include "framework/audio/audio_session.h"
#include "framework/interfaces/client_engine_interfaces.h"
#include "framework/runtime/qz_log.h"
#include "framework/runtime/qz_ticks.h"

namespace {

constexpr uint32_t kAudioClockLogCategory = 0x41444556;  // 'ADEV'
constexpr uint32_t kAudioClockMaxJumpMs = 3600000;

// A paused player with streams fails this test but passes IsActivePlayer. Pause and Resume count
// resumed players, while Stop and Seek count active ones, so a paused player still keeps the
// device open.
bool IsResumedPlayer(CQZAudioPlayer* player)
{
    return player->GetPlayerState() == E_PLAYER_PLAYING && player->GetStreamCount() != 0;
}

bool IsActivePlayer(CQZAudioPlayer* player)
{
    return player->GetPlayerState() != E_PLAYER_STOPPED && player->GetStreamCount() != 0;
}

} // namespace

void CQZAudioSession::OfferTime(uint32_t ulCandidate)
{
    // The unsigned difference read as signed keeps the order right when the 32-bit time wraps:
    // from 0xFFFFFFF0 to 0x10 is 32 ms ahead and accepted, while 30 after 40 gives -10 and is
    // dropped. A jump of exactly kAudioClockMaxJumpMs still passes.
    const uint32_t ulAhead = ulCandidate - m_ulLastPlaybackTime;
    if (static_cast<int32_t>(ulAhead) > 0 && ulAhead <= kAudioClockMaxJumpMs)
        m_ulLastPlaybackTime = ulCandidate;
}

void CQZAudioSession::UpdateBytesPlayed()
{
    // Counted from the offset, so the figure covers what has played since the last rewind or seek,
    // not since the session began.
    m_dBytesPlayed = ConvertMsToBytes(m_ulLastPlaybackTime - m_ulTimeOffset);
}

QZRESULT CQZAudioSession::OnTimeSync(uint32_t ulCurrentTime)
{
    if (m_pCoreMutex)
        m_pCoreMutex->Lock();
    m_bTimeSyncSeen = true;
    QZRESULT r = QZR_OK;
    if (m_bSetup && !m_bPaused && !m_bRewound) {
        // RewindSession sets the countdown to 5. For that many syncs the reported time is replaced
        // by the device's own reading, because the device was reset in between.
        if (m_uTimeSyncCountdown && m_pCurrentDevice) {
            --m_uTimeSyncCountdown;
            m_pCurrentDevice->GetCurrentAudioTime(ulCurrentTime);
        }
        OfferTime(m_ulTimeOffset + ulCurrentTime);
        UpdateBytesPlayed();
        for (size_t i = 0; i < m_players.size(); ++i) {
            CQZAudioPlayer* player = m_players[i];
            if (IsResumedPlayer(player))
                r = player->OnTimeSync(m_ulLastPlaybackTime);
        }
        // ActualResume sets m_bInActualResume while it fills the device itself, so a sync arriving
        // then must not start a second fill.
        if (r == QZR_OK && m_bHasAudio && !m_bInActualResume)
            r = CheckToPlayMoreAudio();
    }
    if (m_pCoreMutex)
        m_pCoreMutex->Unlock();
    // The players hear of the error after the core mutex is released, so their handlers don't run
    // under it.
    if (r != QZR_OK)
        SetError(r);
    return r;
}

uint32_t CQZAudioSession::GetCurrentPlayBackTime()
{
    LockSession();
    // While paused or rewound no candidate is offered, and the clock stays at its last value.
    if (!m_bPaused && !m_bRewound) {
        if (m_pCurrentDevice) {
            uint32_t ulDeviceTime = 0;
            // After a rewind or seek the device's reading is left unused until the first time
            // sync, so the clock can't move on a reading from before the restart.
            if (m_bTimeSyncSeen && QZ_SUCCEEDED(m_pCurrentDevice->GetCurrentAudioTime(ulDeviceTime)))
                OfferTime(m_ulTimeOffset + ulDeviceTime);
        } else {
            // Adds the ticks since the previous call; the unsigned difference survives a tick
            // counter wrap. ActualResume stamps m_ulLastTick anew, so time spent paused isn't
            // added.
            const uint32_t now = GetTickCount();
            m_ulDeviceLessTime += now - m_ulLastTick;
            m_ulLastTick = now;
            OfferTime(m_ulTimeOffset + m_ulDeviceLessTime);
        }
    }
    UpdateBytesPlayed();
    const uint32_t ulTime = m_ulLastPlaybackTime;
    UnlockSession();
    return ulTime;
}

int32_t CQZAudioSession::GetCurrentRawAudioDevicePushdown()
{
    uint32_t ulDeviceTime = 0;
    if (!m_pCurrentDevice || QZ_FAILED(m_pCurrentDevice->GetCurrentAudioTime(ulDeviceTime)))
        return 0;
    // Negative once the device's time has passed the mixed time; GetCurrentAudioDevicePushdown
    // turns that into 0.
    return static_cast<int32_t>(static_cast<uint32_t>(m_dMixedUpTo) - ulDeviceTime);
}

QZRESULT CQZAudioSession::GetCurrentAudioDevicePushdown(uint32_t& ulPushdown)
{
    ulPushdown = static_cast<uint32_t>(std::max(0, GetCurrentRawAudioDevicePushdown()));
    return QZR_OK;
}

uint32_t CQZAudioSession::GetBlocksRemainingToPlay()
{
    uint32_t ulDeviceTime = 0;
    if (!m_pCurrentDevice || QZ_FAILED(m_pCurrentDevice->GetCurrentAudioTime(ulDeviceTime)) || m_dBlockDuration <= 0)
        return 0;
    // Works from blocks handed to the device, and the division below drops a partly played block:
    // with 50 ms blocks, 6 written and the device at 130, 170 ms remain and the answer is 3.
    const auto ulWritten = static_cast<uint32_t>(m_ulBlocksWritten * m_dBlockDuration);
    const auto d = static_cast<int32_t>(ulWritten - ulDeviceTime);
    if (d >= 1)
        return static_cast<uint32_t>(d / m_dBlockDuration);
    if (!m_bPaused && !m_bFirstCall)
        QZLog1(kAudioClockLogCategory, "Audio device just underflowed. Difference: %d", d);
    return 0;
}

bool CQZAudioSession::GoingToUnderflow()
{
    // In timer mode, without a device, or while paused or rewound, a low block count is no
    // underflow.
    if (m_bTimerMode || !m_pCurrentDevice || m_bPaused || m_bRewound)
        return false;
    const uint32_t n = GetBlocksRemainingToPlay();
    if (n < m_ulBlocksAtMinimum) {
        QZLog2(kAudioClockLogCategory, "IsRebufferRequired: BlockRemaining: %d  BlockToStart: %lu", static_cast<int>(n),
               static_cast<unsigned long>(m_ulBlocksAtMinimum));
        return true;
    }
    return false;
}

uint16_t CQZAudioSession::NumberOfResumedPlayers()
{
    return static_cast<uint16_t>(std::count_if(m_players.begin(), m_players.end(), IsResumedPlayer));
}

uint16_t CQZAudioSession::NumberOfActivePlayers()
{
    return static_cast<uint16_t>(std::count_if(m_players.begin(), m_players.end(), IsActivePlayer));
}

bool CQZAudioSession::IsPlaying()
{
    return NumberOfResumedPlayers() != 0;
}

bool CQZAudioSession::GetDisableMultiPlayPauseSupport()
{
    return m_pMultiPlayPause && m_pMultiPlayPause->GetDisableMultiPlayPauseSupport();
}

void CQZAudioSession::RewindSession(CQZAudioPlayer* pExcluded)
{
    // The clock has to be read before the device is reset and before m_bRewound freezes it. It
    // takes the session lock again while Pause or Stop holds it, so that lock must allow nesting.
    const uint32_t t = GetCurrentPlayBackTime();
    if (m_pCurrentDevice)
        m_pCurrentDevice->Reset();
    m_uTimeSyncCountdown = 5;
    m_bRewound = true;
    // What was mixed but not yet played; each player moves back by this much so that it can be
    // mixed again.
    const uint32_t d = static_cast<uint32_t>(m_dMixedUpTo) - t;
    for (size_t i = 0; i < m_players.size(); ++i) {
        if (m_players[i] != pExcluded)
            m_players[i]->RewindPlayer(d);
    }
    CancelCallback();
    m_bFirstCall = true;
    m_bTimeSyncSeen = false;
    // Mixing restarts at the clock. The offset takes the same value because the device counts from
    // 0 after its reset: offset 120 plus device time 10 gives 130, with no step back.
    m_dMixedUpTo = m_ulLastPlaybackTime;
    m_ulTimeOffset = m_ulLastPlaybackTime;
    m_dBytesPlayed = 0;
    m_ulBlocksWritten = 0;
    m_dBytesWritten = 0;
}

QZRESULT CQZAudioSession::ActualResume()
{
    // A resume requested during PlayAudio is only noted; the paused and rewound flags stay as they
    // are.
    if (m_bInPlayAudio) {
        m_bResumePending = true;
        return QZR_OK;
    }
    m_bPaused = false;
    m_bRewound = false;
    // A nested call clears the flags but leaves the filling and the device to the outer call.
    if (m_bInActualResume)
        return QZR_OK;
    m_bInActualResume = true;
    const QZRESULT r = CheckToPlayMoreAudio();
    // The device is filled before it resumes. A player may pause or rewind the session during that
    // fill, so the flags are tested again.
    if (r == QZR_OK && !m_bPaused && !m_bRewound) {
        if (m_pCurrentDevice)
            m_pCurrentDevice->Resume();
        m_pPausedBy = nullptr;
        m_ulLastTick = GetTickCount();
    }
    m_bInActualResume = false;
    return r;
}

QZRESULT CQZAudioSession::Pause(CQZAudioPlayer* pPlayer)
{
    LockSession();
    // The caller's player must already have left the playing state, or it would be counted here
    // and the device would run on.
    if (NumberOfResumedPlayers() == 0) {
        m_bPaused = true;
        CancelCallback();
        if (m_pCurrentDevice)
            m_pCurrentDevice->Pause();
        m_pPausedBy = pPlayer;
    } else if (!GetDisableMultiPlayPauseSupport() && m_pCurrentDevice && pPlayer && pPlayer->HasPendingRewind()) {
        // Others still play, but the device holds blocks with the paused player's sound in them.
        // They are dropped and the rest is mixed again.
        RewindSession(nullptr);
        if (NumberOfResumedPlayers() != 0)
            ActualResume();
    }
    UnlockSession();
    return QZR_OK;
}

QZRESULT CQZAudioSession::Resume(CQZAudioPlayer* pPlayer, bool bRewind)
{
    // The player that paused the session may resume it, or anyone if none is recorded.
    bool bResume = (m_bPaused || m_bRewound) && (m_pPausedBy == pPlayer || m_pPausedBy == nullptr);
    if (!bResume) {
        if (GetDisableMultiPlayPauseSupport())
            return QZR_OK;
        // Also goes ahead when several players are resumed or another player did the pausing. With
        // multi-play pause disabled, this path isn't reached.
        bResume = NumberOfResumedPlayers() > 1 || (m_pPausedBy != nullptr && m_pPausedBy != pPlayer);
        if (!bResume)
            return QZR_OK;
    }
    if (bRewind)
        RewindSession(nullptr);
    return ActualResume();
}

QZRESULT CQZAudioSession::Stop(CQZAudioPlayer* pPlayer, bool bFlush)
{
    LockSession();
    if (NumberOfActivePlayers() == 0) {
        CancelCallback();
        if (!IsPlaying() && m_pCurrentDevice) {
            m_ulBlocksWritten = 0;
            IQZAudioDevice* device = m_pCurrentDevice;
            // Cleared before Close, so a call back into the session during closing finds no
            // device.
            m_pCurrentDevice = nullptr;
            device->Close(bFlush);
        }
        ResetSession();
    } else if (!GetDisableMultiPlayPauseSupport() && m_pCurrentDevice && pPlayer && pPlayer->HasPendingRewind()) {
        // The stopping player is left out of the rewind; the remaining ones are mixed again
        // without it.
        RewindSession(pPlayer);
        if (NumberOfResumedPlayers() != 0)
            ActualResume();
    }
    UnlockSession();
    return QZR_OK;
}

QZRESULT CQZAudioSession::Seek(CQZAudioPlayer*, uint32_t)
{
    LockSession();
    // With two or more active players the clock is shared, so one player's seek leaves it and the
    // device alone.
    if (NumberOfActivePlayers() <= 1) {
        m_ulLastPlaybackTime = 0;
        m_ulTimeOffset = 0;
        m_dMixedUpTo = 0;
        if (m_pCurrentDevice)
            m_pCurrentDevice->Reset();
        m_ulBlocksWritten = 0;
        m_dBytesWritten = 0;
        m_dBytesPlayed = 0;
        ClearPending();
        m_bFirstCall = true;
        m_bTimeSyncSeen = false;
    }
    UnlockSession();
    return QZR_OK;
}

void CQZAudioSession::CheckIfLastNMilliSecsToBeStored()
{
    bool bStore = false;
    uint32_t ulWithStreams = 0;
    const bool bSupport = !GetDisableMultiPlayPauseSupport();
    for (CQZAudioPlayer* player : m_players) {
        if (bSupport && player->IsLastNMilliSecsToBeStored())
            bStore = true;
        if (player->GetStreamCount() != 0)
            ++ulWithStreams;
    }
    if (bSupport && ulWithStreams >= 2)
        bStore = true;
    // A second pass, because one player's request, or a second player with streams, decides the
    // answer for all of them.
    for (CQZAudioPlayer* player : m_players)
        player->SaveLastNMilliSeconds(bStore, m_ulTargetPushdown + 500);
}

void CQZAudioSession::SetError(QZRESULT result)
{
    if (result == QZR_OK)
        return;
    for (size_t i = 0; i < m_players.size(); ++i)
        m_players[i]->SetError(result);
}

QZRESULT CQZAudioSession::OnDeviceErrorOccurred(QZRESULT error)
{
    SetError(error);
    return QZR_OK;
}
