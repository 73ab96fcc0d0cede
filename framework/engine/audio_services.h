// What the engine and its players use of the audio services: the engine's audio session, one
// audio player per presentation player (the presentation clock), its audio streams and the
// post-mix hooks. The audio subsystem supplies the classes through the engine's factories.
#pragma once

#include <cstdint>

#include "framework/engine/client_advise_interfaces.h"
#include "framework/runtime/playback_velocity_caps.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

// The layout of the mixed audio a hook sees.
struct QZAudioFormat {
    uint16_t uChannels = 0;
    uint16_t uBitsPerSample = 0;
    uint32_t ulSamplesPerSec = 0;
    uint16_t uMaxBlockSize = 0;
};

// One block of audio: its data (may be null) and the time of its start in ms.
struct QZAudioData {
    IQZBuffer* pData = nullptr;
    uint32_t ulAudioTime = 0;
};

// Sees every block that the session mixes for one audio player.
class IQZAudioHook : public IUnknown {
public:
    virtual QZRESULT OnInit(const QZAudioFormat& format) = 0;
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

class CQZAudioSession;

class CQZAudioStream : public IUnknown {
public:
    virtual ~CQZAudioStream() = default;
    // The stream header the stream was created with, with a reference, or null.
    virtual IQZValues* GetStreamInfo() = 0;
    // With no buffer in the record: writes nothing and sets the record's time to the end of
    // the audio written so far.
    virtual QZRESULT Write(QZAudioData* pData) = 0;
};

// Actions of ManageAudioStreams.
inline constexpr uint32_t QZ_AUDIO_STREAMS_REMOVE = 1;
inline constexpr uint32_t QZ_AUDIO_STREAMS_PAUSE = 2;
inline constexpr uint32_t QZ_AUDIO_STREAMS_RESUME = 3;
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
};

class CQZAudioSession : public IUnknown {
public:
    virtual ~CQZAudioSession() = default;

    // QZR_OK or a failure.
    virtual QZRESULT Init(IUnknown* pContext) = 0;
    virtual void Close() = 0;
    // The engine's core mutex, given after Init (not referenced).
    virtual void SetCoreMutex(IQZMutex* pMutex) = 0;
    // A new audio player with one reference for the caller, kept in the session's list.
    virtual QZRESULT CreateAudioPlayer(CQZAudioPlayer*& pAudioPlayer) = 0;
    // Removes the player from the session's list, closes it and drops the session's
    // reference; QZR_OK.
    virtual QZRESULT CloseAudioPlayer(CQZAudioPlayer* pAudioPlayer) = 0;
    // True when the device has fewer blocks left than it needs to start playing.
    virtual bool GoingToUnderflow() = 0;
};
