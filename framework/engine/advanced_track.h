// The track a player uses: the basic track plus single-track control through its group,
// repeat requests, the source playing it, and its sound level with a sound-level animation
// that follows the mixed audio as a post-mix hook of the player's audio player.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/audio/audio_services.h"
#include "framework/engine/basic_track.h"
#include "framework/engine/player_host_interfaces.h"

class QZAdvancedGroup;

class QZAdvancedTrack final : public QZBasicTrack, public IQZAudioHook {
public:
    explicit QZAdvancedTrack(QZAdvancedGroup* pGroup);
    ~QZAdvancedTrack() override;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override { return QZBasicTrack::AddRef(); }
    uint32_t Release() override { return QZBasicTrack::Release(); }

    // Each answers QZR_UNEXPECTED once the track has left its group.
    QZRESULT Begin() override;
    QZRESULT Pause() override;
    QZRESULT Seek(uint32_t ulSeekTime) override;
    QZRESULT Stop() override;
    // Kept for the track's life; handed to the player at once when the group is in its manager.
    QZRESULT AddRepeat(IQZValues* pRequest) override;
    QZRESULT GetSource(IQZStreamSource*& pSource) override;
    // The stored level does not reach the player again.
    QZRESULT SetSoundLevel(uint16_t unLevel) override;
    uint16_t GetSoundLevel() override { return m_unSoundLevel; }
    QZRESULT BeginSoundLevelAnimation(uint16_t unLevel) override;
    QZRESULT EndSoundLevelAnimation(uint16_t unLevel) override;
    // Ends a running animation with level 0, drops the repeat requests and leaves the group.
    void Close() override;
    // Takes the hook out of the audio player before the track leaves its group; the
    // animation is over.
    void LeaveGroup() override;

    // Called by the audio player when it is set up, and on the mixing thread for every block.
    QZRESULT OnInit(QZAudioFormat& format) override;
    QZRESULT OnBuffer(QZAudioData* pAudioInData, QZAudioData* pAudioOutData) override;

    // Every repeat request to the player, in the order added.
    void HandRepeatsTo(IQZGroupPlayerHost* pPlayer, uint16_t unGroupIndex);

    bool IsAnimating() const { return m_bAnimating; }
    uint32_t GetHookTime() const { return m_ulHookTime.load(); }
    uint32_t GetHookStep() const { return m_ulHookStep.load(); }

private:
    QZAdvancedGroup* Group() const;
    // The audio player when the track sits at its own index in its group, else null.
    CQZAudioPlayer* HookableAudioPlayer() const;

    std::vector<IQZValues*> m_repeats;
    bool m_bAnimating = false;
    // The hook is in the audio player's list.
    bool m_bHookInstalled = false;
    uint16_t m_unSoundLevel = 100;
    std::atomic<uint32_t> m_ulHookTime{0};
    std::atomic<uint32_t> m_ulHookStep{0};
};
