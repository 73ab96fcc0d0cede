// The play loop: blocks the device refused first, then up to n new blocks, each the sum of the
// playing players' mixes at their volumes, written to the device; then the next check.
#include <algorithm>
#include <cstring>

#include "framework/audio/audio_mixer.h"
#include "framework/audio/audio_session.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_ticks.h"

// Turns the players' streams into device blocks. PlayAudio works under the session lock: pending
// blocks, then new ones, each passed through MixPlayer for the players in turn, converted if
// needed, shown to the hooks and written, after which CheckForBufferReuse decides whether the
// buffers can be used again. MixPlayer steers the loop by its outcome: Skipped lets the other
// players go on, Schedule abandons the block but keeps the next check, End and OutOfMemory stop
// without one. A lone player is mixed directly in m_pBlockBuffer, several go through
// m_pPlayerBuffer and are added up. Setup must have succeeded first, or PlayAudio does nothing and
// reports success.
CQZAudioSession::MixOutcome CQZAudioSession::MixPlayer(CQZAudioPlayer* pPlayer, bool bSinglePlayer, bool& bAnyMixed,
                                                       bool& bBlockHasData, QZRESULT& r)
{
    if (pPlayer->GetStreamCount() == 0 || pPlayer->IsWaitingForFirstResume() ||
        pPlayer->GetPlayerState() != E_PLAYER_PLAYING)
        return MixOutcome::Skipped;
    // A reference to the member, not a copy of the pointer: the buffer created below, or swapped
    // in after a short hook reply, has to end up in the session itself.
    IQZBuffer*& target = bSinglePlayer ? m_pBlockBuffer : m_pPlayerBuffer;
    if (!target) {
        const QZRESULT rCreate = CreateBufferCCF(target, m_pContext);
        if (QZ_FAILED(rCreate) || !target) {
            target = nullptr;
            r = QZ_FAILED(rCreate) ? rCreate : QZR_OUTOFMEMORY;
            return MixOutcome::End;
        }
    }
    if (QZ_FAILED(target->SetSize(m_ulBytesPerBlock))) {
        r = QZR_OUTOFMEMORY;
        return MixOutcome::OutOfMemory;
    }
    uint8_t* pTarget = target->GetBuffer();
    bool bHasData = false;
    uint32_t ulMixTime = 0;
    bool bStreamHadNoData = false;
    bool bStillPlaying = true;
    const uint16_t uStreams = pPlayer->GetStreamCount();
    for (uint16_t i = 0; i < uStreams && bStillPlaying; ++i) {
        CQZAudioStream* stream = pPlayer->GetCQZAudioStream(i);
        if (!stream)
            continue;
        // The mark is cleared before the mix so that it tells about this attempt. The stream comes
        // with a reference, which is given back on each way out of the loop body.
        stream->SetNoDataMark(false);
        if (stream->GetStreamState() != E_PLAYER_PLAYING) {
            stream->Release();
            continue;
        }
        bool bDirect = false;
        r = stream->MixIntoBuffer(pTarget, m_ulBytesPerBlock, ulMixTime, bHasData, bDirect);
        if (r == QZR_NO_DATA) {
            stream->SetNoDataMark(true);
            bStreamHadNoData = true;
        }
        stream->Release();
        if (r == QZR_NO_DATA)
            continue;
        // A plain failure ends the call quietly: the caller sees success, but no further check is
        // scheduled.
        if (r == QZR_FAIL) {
            r = QZR_OK;
            return MixOutcome::End;
        }
        // The block is given up and mixed again later. If a stream had no data in this attempt,
        // the marked streams get their timestamps rolled back, otherwise they would count the same
        // block twice.
        if (r == QZR_WOULD_BLOCK) {
            if (bStreamHadNoData) {
                for (uint16_t j = 0; j < uStreams; ++j) {
                    CQZAudioStream* marked = pPlayer->GetCQZAudioStream(j);
                    if (!marked)
                        continue;
                    if (marked->GetNoDataMark()) {
                        marked->SetNoDataMark(false);
                        marked->RollBackTimestamp();
                    }
                    marked->Release();
                }
            }
            return MixOutcome::Schedule;
        }
        if (r == QZR_OUTOFMEMORY)
            return MixOutcome::OutOfMemory;
        // The player's state can change while a stream is mixed. Once it no longer plays, the
        // remaining streams are left alone and its share of the block is dropped, while other
        // players go on.
        bStillPlaying = pPlayer->GetPlayerState() == E_PLAYER_PLAYING;
    }
    if (!bStillPlaying)
        return MixOutcome::Skipped;
    if (m_bPaused || m_bRewound)
        return MixOutcome::End;
    // Set even if no stream had data, so a playing but silent player still yields a block of
    // silence and keeps the loop going.
    bAnyMixed = true;
    if (!bHasData)
        std::memset(pTarget, 0, m_ulBytesPerBlock);
    // Mute is treated as volume 0, and 100 needs no scaling. The volume is applied before the
    // post-mix hooks run, so they see the samples as they will be heard.
    const uint16_t uVolume = pPlayer->IsPlayerMuted() ? 0 : pPlayer->GetPlayerVolume();
    if (uVolume != 100 && bHasData)
        CQZMixer::ApplyVolume(pTarget, m_ulBytesPerBlock, uVolume, m_sessionFormat.uBitsPerSample);
    bool bDisableWrite = false;
    bool bChanged = false;
    ProcessPostMixHooks(pPlayer, target, bDisableWrite, ulMixTime, bChanged);
    // A hook may hand back a shorter block: only its whole frames count, the rest of the block
    // gets nothing from this player.
    uint32_t ulBytes = m_ulBytesPerBlock;
    if (bChanged) {
        // Example in 16-bit stereo, 4 bytes a frame: a reply of 4003 bytes counts for 4000, one of
        // 10000 is cut to a block of 9600. The lower bound of 1 keeps the remainder below from
        // dividing by zero.
        const uint32_t ulFrame = std::max(1u, m_sessionFormat.uChannels * (m_sessionFormat.uBitsPerSample / 8u));
        ulBytes = std::min(target->GetSize(), m_ulBytesPerBlock);
        ulBytes -= ulBytes % ulFrame;
    }
    // With one player this buffer is the block itself and must have full length. The hook's buffer
    // may be too small to pad, so its frames are copied into a new one, filled up with silence,
    // before the old one is released.
    if (bSinglePlayer && ulBytes < m_ulBytesPerBlock) {
        IQZBuffer* whole = nullptr;
        if (QZ_FAILED(CreateBufferCCF(whole, m_pContext)) || !whole || QZ_FAILED(whole->SetSize(m_ulBytesPerBlock))) {
            QZReleaseAndNull(whole);
            r = QZR_OUTOFMEMORY;
            return MixOutcome::OutOfMemory;
        }
        std::memcpy(whole->GetBuffer(), target->GetBuffer(), ulBytes);
        std::memset(whole->GetBuffer() + ulBytes, 0, m_ulBytesPerBlock - ulBytes);
        QZReleaseAndNull(target);
        target = whole;
    }
    if (!bSinglePlayer && uVolume != 0 && !bDisableWrite) {
        // The first player in a block copies: what its buffer does not cover starts silent.
        if (!bBlockHasData && ulBytes < m_ulBytesPerBlock)
            std::memset(m_pBlockBuffer->GetBuffer() + ulBytes, 0, m_ulBytesPerBlock - ulBytes);
        // The volume passed is 100 because the player's own was applied above; passing it again
        // would turn 50 percent into 25.
        CQZMixer::MixBuffer(target->GetBuffer(), m_pBlockBuffer->GetBuffer(), ulBytes, false, 100,
                            m_sessionFormat.uBitsPerSample, bBlockHasData);
    }
    return MixOutcome::Mixed;
}

// Here n is only an upper limit. The first call replaces it with the start-up count, and a device
// that is still full lowers it to 0. A call made while another one is mixing returns at once with
// success.
QZRESULT CQZAudioSession::PlayAudio(uint16_t n)
{
    if (!m_bSetup || m_bInPlayAudio)
        return QZR_OK;
    LockSession();
    QZRESULT r = QZR_OK;
    enum class Exit { Schedule, End, OutOfMemory };
    Exit exit = Exit::Schedule;

    // The exchange reads and clears the request in one step, so it is carried out once. A rewind
    // takes the place of mixing in this call, and the check is not scheduled here.
    if (m_bRewindRequest.exchange(false)) {
        if (!GetDisableMultiPlayPauseSupport()) {
            RewindSession(nullptr);
            if (NumberOfResumedPlayers() != 0)
                r = ActualResume();
        }
        exit = Exit::End;
    } else {
        m_bInPlayAudio = true;
    }

    // Blocks the device refused before go first.
    if (exit == Exit::Schedule && !m_pending.empty() && m_pCurrentDevice && !m_bWritingDisabled &&
        ProcessAudioDevice(PROCESS_ACTION_USE, m_pCurrentDevice) == QZR_OK) {
        uint32_t ulRun = 0;
        bool bBlocked = false;
        while (!m_pending.empty()) {
            QZAudioData& data = m_pending.front();
            const QZRESULT rWrite = m_pCurrentDevice->Write(&data);
            // The refused block stays at the front of the list, so the order is kept and the next
            // call starts with it.
            if (rWrite == QZR_WOULD_BLOCK) {
                bBlocked = true;
                break;
            }
            if (rWrite == QZR_OUTOFMEMORY) {
                r = rWrite;
                exit = Exit::OutOfMemory;
                break;
            }
            if (QZ_FAILED(rWrite)) {
                r = QZR_AUDIO_DRIVER;
                exit = Exit::End;
                break;
            }
            ulRun += data.pData ? data.pData->GetSize() : 0;
            if (ulRun == m_ulBytesPerBlock) {
                ++m_ulBlocksWritten;
                m_dBytesWritten += ulRun;
                ulRun = 0;
            }
            QZReleaseAndNull(data.pData);
            m_pending.erase(m_pending.begin());
        }
        // A device that still cannot take them gets no new blocks in this call.
        if (bBlocked)
            n = 0;
    }

    if (exit == Exit::Schedule && m_bHasAudio) {
        // The test for n keeps the 0 set for a blocked device from being replaced by the start-up
        // count.
        if (m_bFirstCall && n != 0)
            n = static_cast<uint16_t>(m_ulBlocksAtStart);
        for (uint16_t block = 0; block < n && exit == Exit::Schedule; ++block) {
            // The size is set anew for each block, since an 8-bit conversion or a hook's buffer
            // may have left a different one.
            if (!m_pBlockBuffer || QZ_FAILED(m_pBlockBuffer->SetSize(m_ulBytesPerBlock))) {
                r = QZR_OUTOFMEMORY;
                exit = Exit::OutOfMemory;
                break;
            }
            // This counts all players, not just those playing: with two of them, one idle, the
            // other still goes through the player buffer.
            const bool bSingle = m_players.size() == 1;
            bool bAnyMixed = false;
            bool bBlockHasData = false;
            bool bAbandon = false;
            for (size_t i = 0; i < m_players.size(); ++i) {
                const MixOutcome outcome = MixPlayer(m_players[i], bSingle, bAnyMixed, bBlockHasData, r);
                if (outcome == MixOutcome::Schedule) {
                    bAbandon = true;
                    r = QZR_OK;
                    break;
                }
                if (outcome == MixOutcome::End) {
                    exit = Exit::End;
                    break;
                }
                if (outcome == MixOutcome::OutOfMemory) {
                    exit = Exit::OutOfMemory;
                    break;
                }
            }
            if (bAbandon || exit != Exit::Schedule)
                break;
            // No player took part, so there is nothing to write, and the call ends without asking
            // for another check.
            if (!bAnyMixed) {
                exit = Exit::End;
                break;
            }
            // Players took part but none was added, for instance because all are muted. The buffer
            // may still hold old samples, so it is cleared.
            if (!bSingle && !bBlockHasData)
                std::memset(m_pBlockBuffer->GetBuffer(), 0, m_ulBytesPerBlock);

            // The time is summed as a double and cut to whole milliseconds only in the stamp. With
            // blocks of 49.887 ms, ten of them give 498; adding up cut values would give 490 and
            // drift further. It also moves on when writing is disabled, so the clock runs without
            // a device.
            m_dMixedUpTo += m_dBlockDuration;
            QZAudioData data{m_pBlockBuffer, static_cast<uint32_t>(m_dMixedUpTo), 0};
            if (m_pCurrentDevice && !m_bWritingDisabled) {
                // The conversion comes before the hooks, so they get the block in the converted
                // form, and the final hook comes before the session hooks.
                if ((m_negotiatedFormat.uChannels == 1 && m_sessionFormat.uChannels == 2) ||
                    m_negotiatedFormat.uBitsPerSample == 8)
                    ConvertTo8BitAndOrMono(data);
                ProcessFinalHook(data);
                if (!m_bOpaqueMode)
                    ProcessHooks(data);
                // A hook may have put another buffer into the data. The member has to follow it,
                // so that the reuse check and the later release act on the buffer really written.
                m_pBlockBuffer = data.pData;
                if (ProcessAudioDevice(PROCESS_ACTION_USE, m_pCurrentDevice) == QZR_OK) {
                    const QZRESULT rWrite = m_pCurrentDevice->Write(&data);
                    if (rWrite == QZR_OUTOFMEMORY) {
                        r = rWrite;
                        exit = Exit::OutOfMemory;
                        break;
                    }
                    if (rWrite == QZR_WOULD_BLOCK) {
                        // The block waits, with its own reference, for the next call, and no
                        // later block may pass it: the loop ends here.
                        m_pending.push_back(data);
                        m_pBlockBuffer = nullptr;
                        n = block;
                    } else if (QZ_SUCCEEDED(rWrite)) {
                        ++m_ulBlocksWritten;
                        m_dBytesWritten += data.pData->GetSize();
                    } else {
                        r = QZR_AUDIO_DRIVER;
                    }
                }
            }
            const QZRESULT rReuse = CheckForBufferReuse();
            if (QZ_FAILED(rReuse)) {
                r = rReuse;
                exit = rReuse == QZR_OUTOFMEMORY ? Exit::OutOfMemory : Exit::End;
            }
        }
    }

    if (exit == Exit::Schedule) {
        if (r == QZR_WOULD_BLOCK)
            r = QZR_OK;
        // A check that is already scheduled is left as it is; a second one would run the loop
        // twice as often.
        if (m_ulCallbackHandle == 0) {
            if (!m_bHasAudio || m_bWritingDisabled) {
                const bool bFirst = m_bFirstCall;
                if (bFirst) {
                    m_ulDeviceLessTime = 0;
                    m_ulLastTick = GetTickCount();
                }
                m_bTimerMode = true;
                ScheduleCheck(m_ulGranularity);
                if (bFirst) {
                    // The time sync takes the engine's core mutex, which goes before the
                    // session lock: send it with the lock released (the in-PlayAudio mark
                    // stays, so nothing re-enters the mix meanwhile).
                    UnlockSession();
                    OnTimeSync(m_ulDeviceLessTime);
                    LockSession();
                }
            } else {
                m_bTimerMode = false;
                // Multiplying before dividing keeps the fraction: 50 ms at 50 percent is 25, while
                // 50 / 100 would be 0 in integers. The check comes before a whole block has
                // played, if the percentage is below 100.
                ScheduleCheck(m_ulGranularity * m_ulCheckPercent / 100);
            }
        }
    }
    m_bInPlayAudio = false;
    // A resume asked for during the call is carried out now, unless the call ran out of memory
    // (also when a buffer could not be made for a player's mix).
    if (m_bResumePending && r != QZR_OUTOFMEMORY) {
        m_bResumePending = false;
        r = ActualResume();
    }
    m_bFirstCall = false;
    UnlockSession();
    // Successes that carry information (a stream with no data) are no errors for the players.
    return QZ_SUCCEEDED(r) ? QZR_OK : r;
}

// Gives up the session's reference and makes a new buffer. Another holder keeps the old one alive.
// On failure the pointer is null, never dangling, and callers test for that.
QZRESULT CQZAudioSession::RenewBuffer(IQZBuffer*& pBuffer)
{
    QZReleaseAndNull(pBuffer);
    if (QZ_FAILED(CreateBufferCCF(pBuffer, m_pContext)) || !pBuffer) {
        pBuffer = nullptr;
        return QZR_OUTOFMEMORY;
    }
    return QZR_OK;
}

QZRESULT CQZAudioSession::CheckForBufferReuse()
{
    // The device may still hold the block in its queue: the next block goes into a new buffer.
    if (!m_pBlockBuffer) {
        if (QZ_FAILED(RenewBuffer(m_pBlockBuffer)))
            return QZR_OUTOFMEMORY;
    } else {
        m_pBlockBuffer->AddRef();
        // AddRef followed by Release is used to read the reference count: 1 means only the session
        // holds the buffer, 2 or more that someone else still does, and mixing into it would alter
        // audio not yet played.
        if (m_pBlockBuffer->Release() >= 2 && QZ_FAILED(RenewBuffer(m_pBlockBuffer)))
            return QZR_OUTOFMEMORY;
    }
    // This buffer exists only once several players have been mixed. A post-mix hook may have kept
    // a reference to it, so it gets the same test.
    if (m_pPlayerBuffer) {
        m_pPlayerBuffer->AddRef();
        if (m_pPlayerBuffer->Release() >= 2 && QZ_FAILED(RenewBuffer(m_pPlayerBuffer)))
            return QZR_OUTOFMEMORY;
    }
    return QZR_OK;
}
