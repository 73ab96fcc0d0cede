// A stand-in audio player for the session: its state, flags, format and volume are set by the
// test; it holds its streams (ScriptedMixStream or others) and records the time syncs, errors,
// rewinds and store requests the session sends it. Header-only.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/audio/audio_services.h"

namespace audio_test {

// The session calls in through the overrides; answers come from public fields the test assigns,
// and what is sent lands in fields it reads afterwards. No call moves the playback state by
// itself. The private destructor means objects live on the heap and end through Release.
class RecordingAudioPlayer final : public CQZAudioPlayer {
public:
    explicit RecordingAudioPlayer(CQZAudioSession* pSession = nullptr) : session(pSession) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZAudioPlayer), QZ_QI_ENTRY(IQZAudioPlayer)};
        return QIFind(entries, iid, out);
    }
    uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
    uint32_t Release() override
    {
        // The new count is kept in a local because the member is gone once the object deletes
        // itself. The count starts at 0, so whoever creates the player takes a reference first;
        // otherwise the first AddRef and Release pair would destroy it.
        const int32_t left = --refs;
        if (left == 0)
            delete this;
        return static_cast<uint32_t>(left);
    }

    // The engine's side: not used by the session.
    QZRESULT Init(IUnknown*) override { return QZR_OK; }
    QZRESULT Setup(uint32_t&) override { return QZR_OK; }
    // Follows the last recorded sync: 0 at first, then 250 after syncs of 100 and 250.
    uint32_t GetCurrentPlayBackTime() override { return timeSyncs.empty() ? 0 : timeSyncs.back(); }
    // Succeeds without touching the state field, so GetPlayerState still answers E_PLAYER_PLAYING
    // after a Pause until the test assigns another state.
    QZRESULT Pause() override { return QZR_OK; }
    QZRESULT Resume() override { return QZR_OK; }
    QZRESULT Stop(bool) override { return QZR_OK; }
    QZRESULT Seek(uint32_t) override { return QZR_OK; }
    uint16_t GetAudioStreamCount() override { return GetStreamCount(); }
    void SetErrorMark(bool) override {}
    bool GetErrorMark() override { return false; }
    CQZAudioSession* GetAudioSession() override { return session; }
    void SetPresentationDone(bool) override {}
    bool IsPresentationDone() override { return false; }
    void SetLive(bool) override {}
    QZRESULT ManageAudioStreams(IUnknown**, uint32_t, uint32_t, uint32_t) override { return QZR_OK; }
    QZRESULT SetSoundLevelOffset(IUnknown**, uint32_t, int16_t) override { return QZR_OK; }
    QZRESULT SetSoundLevel(IUnknown**, uint32_t, uint16_t, bool) override { return QZR_OK; }
    CQZAudioStream* GetCQZAudioStream(uint16_t uIndex) override
    {
        // An index at or past the end gives null; otherwise the caller gets its own reference and
        // must release it.
        if (uIndex >= streams.size())
            return nullptr;
        streams[uIndex]->AddRef();
        return streams[uIndex];
    }
    // Hooks are refused here and the list stays as it was; tests fill it through
    // AddPostMixHookRecord.
    QZRESULT ActualAddPostMixHook(IQZAudioHook*, bool, bool) override { return QZR_NOTIMPL; }
    QZRESULT ActualRemovePostMixHook(IQZAudioHook*) override { return QZR_FAIL; }

    // The session's side.
    QZRESULT InitializeStructures() override { return initializeResult; }
    void Close() override
    {
        closed = true;
        // Only the session pointer is dropped. Streams and hooks stay referenced until the
        // destructor runs.
        session = nullptr;
    }
    uint16_t GetStreamCount() override { return static_cast<uint16_t>(streams.size()); }
    QZRESULT GetFormat(QZAudioFormat& out) override
    {
        out = format;
        return QZR_OK;
    }
    QZRESULT OnTimeSync(uint32_t ulTime) override
    {
        // Recorded before answering, so a sync is listed even when timeSyncResult is a failure.
        timeSyncs.push_back(ulTime);
        return timeSyncResult;
    }
    void SetError(QZRESULT result) override { errors.push_back(result); }
    QZRESULT RewindPlayer(uint32_t ulMs) override
    {
        // Only noted: pendingRewind keeps the value the test gave it.
        rewinds.push_back(ulMs);
        return QZR_OK;
    }
    bool IsAudioOnlyTrue() override { return audioOnly; }
    bool IsLastNMilliSecsToBeStored() override { return storeLastN; }
    void SaveLastNMilliSeconds(bool bStore, uint32_t ulMs) override
    {
        // Each call overwrites the last one, and storeLastN is not changed by it.
        savedStore = bStore;
        savedMs = ulMs;
    }
    EPlayerState GetPlayerState() override { return state; }
    bool IsWaitingForFirstResume() override { return waitingForFirstResume; }
    bool IsWriteDisabled() override { return writeDisabled; }
    uint16_t GetPlayerVolume() override { return volume; }
    bool IsPlayerMuted() override { return muted; }
    bool HasPendingRewind() override { return pendingRewind; }
    const std::vector<QZPostMixHookRecord>& GetPostMixHooks() override { return postMixHooks; }

    // Adds a stream (the player holds a reference).
    void AddStream(CQZAudioStream* pStream)
    {
        // This reference is the one the destructor releases, so a stream added twice is held and
        // released twice. Pushing into the vector directly would leave that release unmatched.
        pStream->AddRef();
        streams.push_back(pStream);
    }

    // A plain pointer with no reference taken; null after Close.
    CQZAudioSession* session;
    // A frame is 2 channels of 2 bytes, so 8820 bytes make 2205 frames, or 50 ms at 44100 Hz.
    QZAudioFormat format{2, 16, 44100, 8820};
    EPlayerState state = E_PLAYER_PLAYING;
    bool waitingForFirstResume = false;
    bool writeDisabled = false;
    bool audioOnly = false;
    bool storeLastN = false;
    bool pendingRewind = false;
    bool muted = false;
    uint16_t volume = 100;
    QZRESULT initializeResult = QZR_OK;
    QZRESULT timeSyncResult = QZR_OK;
    bool closed = false;
    std::vector<uint32_t> timeSyncs;
    std::vector<QZRESULT> errors;
    std::vector<uint32_t> rewinds;
    bool savedStore = false;
    uint32_t savedMs = 0;
    std::vector<CQZAudioStream*> streams;
    // Set by the test; the player holds a reference to each hook.
    std::vector<QZPostMixHookRecord> postMixHooks;

    void AddPostMixHookRecord(const QZPostMixHookRecord& record)
    {
        record.pHook->AddRef();
        // GetPostMixHooks hands out this same vector by reference, and growing it can invalidate
        // iterators, so add no record while a caller walks the list.
        postMixHooks.push_back(record);
    }

private:
    ~RecordingAudioPlayer() override
    {
        for (CQZAudioStream* stream : streams)
            stream->Release();
        for (const QZPostMixHookRecord& record : postMixHooks)
            record.pHook->Release();
    }
    std::atomic<int32_t> refs{0};
};

} // namespace audio_test
