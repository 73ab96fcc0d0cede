// The records and objects of the audio path that the engine, its players, the renderers and
// the audio session share: the audio format and data records, the post-mix hook, the audio
// stream and the audio player. The session (audio_session.h) mixes the players' streams.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/interfaces/client_advise_interfaces.h"
#include "framework/runtime/playback_velocity_caps.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

// Results of the audio road.
inline constexpr QZRESULT QZR_AUDIO_DRIVER = static_cast<QZRESULT>(0x80040100u);
inline constexpr QZRESULT QZR_LATE_PACKET = static_cast<QZRESULT>(0x80040101u);
inline constexpr QZRESULT QZR_OVERLAPPED_PACKET = static_cast<QZRESULT>(0x80040102u);
inline constexpr QZRESULT QZR_OUTOFORDER_PACKET = static_cast<QZRESULT>(0x80040103u);
inline constexpr QZRESULT QZR_NONCONTIGUOUS_PACKET = static_cast<QZRESULT>(0x80040104u);

// The layout of PCM: interleaved channels, 8-bit (unsigned) or 16-bit (signed, little-endian)
// samples, and the largest block in bytes the producer hands over at once.
struct QZAudioFormat {
    uint16_t uChannels = 0;
    uint16_t uBitsPerSample = 0;
    uint32_t ulSamplesPerSec = 0;
    uint32_t ulMaxBlockSize = 0;
};

// One block of PCM (the holder owns one reference to the buffer, which may be null), its time
// in ms (into a stream: on the stream's timeline; to the device: the block's end on the session
// clock) and a data type code (the session writes 0).
struct QZAudioData {
    IQZBuffer* pData = nullptr;
    uint32_t ulAudioTime = 0;
    uint32_t ulType = 0;
};

// Sees every block that the session mixes for one audio player.
class IQZAudioHook : public IUnknown {
public:
    virtual QZRESULT OnInit(QZAudioFormat& format) = 0;
    virtual QZRESULT OnBuffer(QZAudioData* pAudioInData, QZAudioData* pAudioOutData) = 0;

protected:
    ~IQZAudioHook() = default;
};

// The operations every audio timeline offers, the one given to a player's Init and the one
// that replaces it. The player applies its velocity commands to the one it uses, after its
// sources and renderers, through that player's IQZPlaybackVelocity (QueryInterface).
class IQZAudioPlayer : public IUnknown {
public:
    // The presentation player as context; QZR_INVALID_PARAMETER without one or when it has
    // no scheduler.
    virtual QZRESULT Init(IUnknown* pContext) = 0;
    // Prepares the timeline once (later calls do nothing); ulGranularity in ms is what the
    // caller asks for, and what the session grants comes back in it.
    virtual QZRESULT Setup(uint32_t& ulGranularity) = 0;
    // The presentation clock in ms.
    virtual uint32_t GetCurrentPlayBackTime() = 0;
    virtual QZRESULT Pause() = 0;
    // QZR_NOT_INITIALIZED before Setup; clears the error mark.
    virtual QZRESULT Resume() = 0;
    virtual QZRESULT Stop(bool bFlush) = 0;
    virtual QZRESULT Seek(uint32_t ulSeekTime) = 0;
    virtual uint16_t GetAudioStreamCount() = 0;
    // Set by the presentation player when its presentation records an error.
    virtual void SetErrorMark(bool bError) = 0;
    virtual bool GetErrorMark() = 0;

protected:
    ~IQZAudioPlayer() = default;
};

// States of audio players and audio streams.
enum EPlayerState : uint32_t {
    E_PLAYER_PLAYING = 0,
    E_PLAYER_PAUSED = 1,
    E_PLAYER_SETUP = 2,
    E_PLAYER_STOPPED = 3,
};

class CQZAudioSession;

class CQZAudioStream : public IUnknown {
public:
    virtual ~CQZAudioStream() = default;
    // The stream header the stream was created with, with a reference, or null.
    virtual IQZValues* GetStreamInfo() = 0;
    // With no buffer in the record: writes nothing and sets the record's time to the end of
    // the audio written so far.
    virtual QZRESULT Write(QZAudioData* pData) = 0;

    // What the session's mixing uses. Mixes one block of ulBytes into pBuffer in the session
    // format: ulMixTime is the block's time, bDirty whether pBuffer holds data already (set
    // when the stream put data in), bDirectOutput a direct-output mark. QZR_NO_DATA when the
    // stream has nothing now, QZR_WOULD_BLOCK when it cannot give data yet.
    virtual QZRESULT MixIntoBuffer(uint8_t* pBuffer, uint32_t ulBytes, uint32_t& ulMixTime, bool& bDirty,
                                   bool& bDirectOutput) = 0;
    // Moves the last write time back by one granule.
    virtual void RollBackTimestamp() = 0;
    virtual EPlayerState GetStreamState() = 0;
    // The session's mark of a stream that had no data in the block being mixed.
    virtual void SetNoDataMark(bool bMark) = 0;
    virtual bool GetNoDataMark() = 0;
};

// What ProcessAudioHook and ProcessAudioDevice are told.
enum PROCESS_ACTION : uint32_t { PROCESS_ACTION_ADDED = 0, PROCESS_ACTION_REMOVED = 1, PROCESS_ACTION_USE = 2 };

// One post-mix hook of a player: the hook (the player holds a reference), whether the
// player's audio is then not written to the device, whether the hook wants the time only, and
// whether it takes more than two channels.
struct QZPostMixHookRecord {
    IQZAudioHook* pHook = nullptr;
    bool bDisableWrite = false;
    bool bIgnoreAudioData = false;
    bool bMultiChannel = false;
};

// Actions of ManageAudioStreams.
inline constexpr uint32_t QZ_AUDIO_STREAMS_REMOVE = 1;
inline constexpr uint32_t QZ_AUDIO_STREAMS_PAUSE = 2;
inline constexpr uint32_t QZ_AUDIO_STREAMS_RESUME = 3;
inline constexpr uint32_t QZ_AUDIO_STREAMS_FLUSH = 4;
inline constexpr uint32_t QZ_AUDIO_STREAMS_STOP = 5;
inline constexpr uint32_t QZ_AUDIO_STREAMS_REFLUSH = 6;

class CQZAudioPlayer : public IQZAudioPlayer {
public:
    virtual ~CQZAudioPlayer() = default;

    // The session that made the player, which closes it (not referenced; null once closed).
    virtual CQZAudioSession* GetAudioSession() = 0;
    // Set to true by the presentation player when its presentation ends.
    virtual void SetPresentationDone(bool bDone) = 0;
    virtual bool IsPresentationDone() = 0;
    virtual void SetLive(bool bLive) = 0;
    // Streams are CQZAudioStream pointers in the list.
    virtual QZRESULT ManageAudioStreams(IUnknown** ppStreams, uint32_t ulCount, uint32_t ulAction, uint32_t ulReserved) = 0;
    virtual QZRESULT SetSoundLevelOffset(IUnknown** ppStreams, uint32_t ulCount, int16_t nOffset) = 0;
    virtual QZRESULT SetSoundLevel(IUnknown** ppStreams, uint32_t ulCount, uint16_t uLevel, bool bFlag) = 0;
    // The stream at the index with a reference, or null.
    virtual CQZAudioStream* GetCQZAudioStream(uint16_t uIndex) = 0;
    // QZR_FAIL for a null hook or one already present; bFinal puts it after the others,
    // else before them; calls OnInit at once when the player is set up.
    virtual QZRESULT ActualAddPostMixHook(IQZAudioHook* pHook, bool bDisableWrite, bool bFinal) = 0;
    // QZR_FAIL when the hook is not present.
    virtual QZRESULT ActualRemovePostMixHook(IQZAudioHook* pHook) = 0;

    // What the session calls and reads of its players.
    // Made by the session: prepares the player's lists; a failure discards the player.
    virtual QZRESULT InitializeStructures() = 0;
    // The session lets go of the player (it no longer calls its session).
    virtual void Close() = 0;
    virtual uint16_t GetStreamCount() = 0;
    virtual QZRESULT GetFormat(QZAudioFormat& format) = 0;
    // The session clock in ms; the player's result goes back to the session.
    virtual QZRESULT OnTimeSync(uint32_t ulTime) = 0;
    virtual void SetError(QZRESULT result) = 0;
    // Moves the player's streams back by ulMs.
    virtual QZRESULT RewindPlayer(uint32_t ulMs) = 0;
    // The player's presentation has nothing but audio.
    virtual bool IsAudioOnlyTrue() = 0;
    virtual bool IsLastNMilliSecsToBeStored() = 0;
    virtual void SaveLastNMilliSeconds(bool bStore, uint32_t ulMs) = 0;
    virtual EPlayerState GetPlayerState() = 0;
    // Set at creation and by a reset, cleared by the first resume: the session does not mix it.
    virtual bool IsWaitingForFirstResume() = 0;
    // A post-mix hook of the player forbids writing its audio to the device.
    virtual bool IsWriteDisabled() = 0;
    // 0 to 100.
    virtual uint16_t GetPlayerVolume() = 0;
    virtual bool IsPlayerMuted() = 0;
    // Set by every successful mix of one of its streams; read by the session's Pause and Stop.
    virtual bool HasPendingRewind() = 0;
    // The post-mix hooks in the order they see the player's block.
    virtual const std::vector<QZPostMixHookRecord>& GetPostMixHooks() = 0;
};
