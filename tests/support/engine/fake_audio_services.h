// Test stand-ins for the audio services: a session that makes fake audio players, and an
// audio player whose clock the test sets, which records every control call in a log (and the
// streams each ManageAudioStreams is given), holds a stream list the test fills and keeps
// post-mix hooks in order; its streams answer the Write probe with the end of the audio
// written so far, and the session's underflow answer is the test's. Header-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/audio/audio_session.h"
#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/runtime/playback_velocity_caps.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"

namespace engine_test {

// A stream that mixes nothing and always reports itself stopped. It holds a reference to the
// header it was given, which may be null.
class FakeAudioStream final : public CQZAudioStream {
public:
    explicit FakeAudioStream(IQZValues* pHeader = nullptr) : m_pHeader(pHeader)
    {
        if (m_pHeader)
            m_pHeader->AddRef();
    }
    ~FakeAudioStream() override { QZReleaseAndNull(m_pHeader); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {{&IID_IUnknown, static_cast<IUnknown*>(this)}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    IQZValues* GetStreamInfo() override
    {
        // The caller gets a reference of its own and must release it; without a header the answer
        // is null.
        if (m_pHeader)
            m_pHeader->AddRef();
        return m_pHeader;
    }
    QZRESULT Write(QZAudioData* pData) override
    {
        // A packet without a buffer is the probe: with writtenUntilMs at 1500 it comes back with
        // ulAudioTime 1500. Packets with audio, and null, are accepted and change nothing. Writing
        // does not advance writtenUntilMs, so the test sets it.
        if (pData && !pData->pData)
            pData->ulAudioTime = writtenUntilMs;
        return QZR_OK;
    }
    QZRESULT MixIntoBuffer(uint8_t*, uint32_t, uint32_t&, bool&, bool&) override { return QZR_NO_DATA; }
    void RollBackTimestamp() override {}
    EPlayerState GetStreamState() override { return E_PLAYER_STOPPED; }
    void SetNoDataMark(bool bMark) override { noDataMark = bMark; }
    bool GetNoDataMark() override { return noDataMark; }
    uint32_t writtenUntilMs = 0;
    bool noDataMark = false;

private:
    IQZValues* m_pHeader;
};

class FakeAudioSession;

// The player holds references to its context, hooks and streams, but not to its session. Most
// answers come from public fields, which a test sets beforehand to steer a call or reads
// afterwards to see its effect.
class FakeAudioPlayer final : public CQZAudioPlayer, public IQZPlaybackVelocity {
public:
    FakeAudioPlayer(FakeAudioSession* pSession, std::vector<std::string>* pLog) : m_pSession(pSession), m_pLog(pLog) {}
    // Hooks and streams are released here and not in Close, so they outlive a closed player for as
    // long as someone still holds it.
    ~FakeAudioPlayer() override
    {
        QZReleaseAndNull(m_pContext);
        for (IQZAudioHook* hook : hooks)
            hook->Release();
        for (CQZAudioStream* stream : streams)
            stream->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // IUnknown is answered through the IQZAudioPlayer base, as the class has two interface
        // bases and needs one identity. Clearing answersVelocity puts null in the velocity entry,
        // for tests of a player without velocity control.
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZAudioPlayer),
            QZ_QI_ENTRY(IQZAudioPlayer),
            {&IID_IQZPlaybackVelocity, answersVelocity ? static_cast<IQZPlaybackVelocity*>(this) : nullptr},
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT Init(IUnknown* pContext) override
    {
        Log("Init");
        if (!pContext)
            return QZR_INVALID_PARAMETER;
        // The scheduler is asked for only to check that the context offers one; the reference
        // gained is dropped at once.
        IQZScheduler* scheduler = nullptr;
        if (QZ_FAILED(pContext->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&scheduler))) || !scheduler)
            return QZR_INVALID_PARAMETER;
        scheduler->Release();
        QZReleaseAndNull(m_pContext);
        // The context is stored before initResult is returned, so an Init told to fail still holds
        // it until Close or destruction.
        m_pContext = pContext;
        m_pContext->AddRef();
        return initResult;
    }
    // The granularity goes in as the request and comes out as the grant: asked for 100, the log
    // shows "Setup(100)" and the caller reads back 50, the default. On failure the caller's value
    // stays as it was.
    QZRESULT Setup(uint32_t& ulGranularity) override
    {
        Log("Setup(" + std::to_string(ulGranularity) + ")");
        if (QZ_FAILED(setupResult))
            return setupResult;
        // Hooks are initialized by the first successful Setup only; a repeated one just grants the
        // granularity again.
        if (!setUp) {
            setUp = true;
            for (IQZAudioHook* hook : hooks)
                hook->OnInit(format);
        }
        ulGranularity = grantedGranularityMs;
        return QZR_OK;
    }
    uint32_t GetCurrentPlayBackTime() override { return clockMs; }
    // Log returns nothing, so the comma runs it first and then yields the result; the other
    // control calls do the same.
    QZRESULT Pause() override { return Log("Pause"), QZR_OK; }
    QZRESULT Resume() override
    {
        Log("Resume");
        // The call is logged even when refused. Before a successful Setup the error mark stays
        // set; afterwards a resume clears it.
        if (!setUp)
            return QZR_NOT_INITIALIZED;
        errorMark = false;
        return QZR_OK;
    }
    // As the real audio player, a stop puts the clock back to 0.
    QZRESULT Stop(bool bFlush) override
    {
        clockMs = 0;
        return Log(bFlush ? "Stop(1)" : "Stop(0)"), QZR_OK;
    }
    // As the real audio player, a seek moves the clock to the time sought.
    QZRESULT Seek(uint32_t ulSeekTime) override
    {
        clockMs = ulSeekTime;
        return Log("Seek(" + std::to_string(ulSeekTime) + ")"), QZR_OK;
    }
    uint16_t GetAudioStreamCount() override { return static_cast<uint16_t>(streams.size()); }
    void SetErrorMark(bool bError) override { errorMark = bError; }
    bool GetErrorMark() override { return errorMark; }

    CQZAudioSession* GetAudioSession() override;
    void SetPresentationDone(bool bDone) override { presentationDone = bDone; }
    bool IsPresentationDone() override { return presentationDone; }
    void SetLive(bool bLive) override { return Log(bLive ? "SetLive(1)" : "SetLive(0)"); }
    QZRESULT ManageAudioStreams(IUnknown** ppStreams, uint32_t ulCount, uint32_t ulAction, uint32_t) override
    {
        // Copies the pointers without taking references, so compare them but do not call through
        // them unless the test keeps the streams alive. A count of 0 still adds an empty list,
        // which keeps the lists in step with the log entries.
        managedStreams.emplace_back(ppStreams, ppStreams + ulCount);
        return Log("ManageAudioStreams(" + std::to_string(ulCount) + "," + std::to_string(ulAction) + ")"), QZR_OK;
    }
    QZRESULT SetSoundLevelOffset(IUnknown**, uint32_t, int16_t nOffset) override
    {
        return Log("SetSoundLevelOffset(" + std::to_string(nOffset) + ")"), QZR_OK;
    }
    QZRESULT SetSoundLevel(IUnknown**, uint32_t, uint16_t uLevel, bool) override
    {
        return Log("SetSoundLevel(" + std::to_string(uLevel) + ")"), QZR_OK;
    }
    CQZAudioStream* GetCQZAudioStream(uint16_t uIndex) override
    {
        // An index past the end gives null; otherwise the caller owns the added reference and must
        // release it.
        if (uIndex >= streams.size())
            return nullptr;
        streams[uIndex]->AddRef();
        return streams[uIndex];
    }
    QZRESULT ActualAddPostMixHook(IQZAudioHook* pHook, bool, bool bFinal) override
    {
        if (!pHook)
            return QZR_FAIL;
        // A hook can be in the list once. A second add fails before any reference is taken, so one
        // removal is enough to undo an add.
        for (IQZAudioHook* hook : hooks) {
            if (hook == pHook)
                return QZR_FAIL;
        }
        pHook->AddRef();
        // Final hooks go to the end and others to the front: adding A as final, B as not final,
        // then C as final gives B, A, C. Two hooks that are not final therefore run in the reverse
        // of the order they were added.
        if (bFinal)
            hooks.push_back(pHook);
        else
            hooks.insert(hooks.begin(), pHook);
        // A hook that comes after Setup missed the round of OnInit there and gets its call now; an
        // earlier one waits for Setup.
        if (setUp)
            pHook->OnInit(format);
        return QZR_OK;
    }
    QZRESULT ActualRemovePostMixHook(IQZAudioHook* pHook) override
    {
        for (auto it = hooks.begin(); it != hooks.end(); ++it) {
            if (*it == pHook) {
                // Leaves the list before the release, which may destroy the hook. The erase
                // invalidates the iterator, so the search returns at once.
                hooks.erase(it);
                pHook->Release();
                return QZR_OK;
            }
        }
        return QZR_FAIL;
    }
    // Hands one mixed block to every hook, as the session does.
    void MixBlock(QZAudioData* pIn, QZAudioData* pOut)
    {
        // Hooks see the block in list order. None may add or remove a hook from inside OnBuffer,
        // as that changes the vector being walked.
        for (IQZAudioHook* hook : hooks)
            hook->OnBuffer(pIn, pOut);
    }

    // IQZPlaybackVelocity: the clock's speed follows the velocity; the caps cover the range
    // the test sets.
    QZRESULT InitVelocityControl(IQZPlaybackVelocityResponse* pResponse) override
    {
        // Kept without a reference, so the response must live until CloseVelocityControl if a test
        // calls through it.
        velocityResponse = pResponse;
        return Log("InitVelocityControl"), QZR_OK;
    }
    QZRESULT QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps) override
    {
        pCaps = nullptr;
        Log("QueryVelocityCaps");
        return CQZPlaybackVelocityCaps::CreateCaps(capsLow, capsHigh, pCaps);
    }
    QZRESULT SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool) override
    {
        // Logged before the result is looked at, so refused calls show too, for example
        // "SetVelocity(200,1)" for key frame mode. A failing setVelocityResult leaves velocity and
        // keyFrameMode as they were, and clockMs is not touched either way.
        Log("SetVelocity(" + std::to_string(lVelocity) + (bKeyFrameMode ? ",1)" : ",0)"));
        if (QZ_SUCCEEDED(setVelocityResult)) {
            velocity = lVelocity;
            keyFrameMode = bKeyFrameMode;
        }
        return setVelocityResult;
    }
    int32_t GetVelocity() override { return velocity; }
    QZRESULT SetKeyFrameMode(bool bKeyFrameMode) override
    {
        keyFrameMode = bKeyFrameMode;
        return Log(bKeyFrameMode ? "SetKeyFrameMode(1)" : "SetKeyFrameMode(0)"), QZR_OK;
    }
    bool GetKeyFrameMode() override { return keyFrameMode; }
    uint32_t GetKeyFrameInterval() override { return 0; }
    QZRESULT CloseVelocityControl() override
    {
        velocityResponse = nullptr;
        return Log("CloseVelocityControl"), QZR_OK;
    }

    // Adds a stream to the list (the player holds a reference).
    void AddStream(CQZAudioStream* pStream)
    {
        // This reference is the list's own; the caller keeps its reference and still has to
        // release it.
        pStream->AddRef();
        streams.push_back(pStream);
    }
    QZRESULT InitializeStructures() override { return QZR_OK; }
    uint16_t GetStreamCount() override { return static_cast<uint16_t>(streams.size()); }
    QZRESULT GetFormat(QZAudioFormat& out) override
    {
        out = format;
        return QZR_OK;
    }
    QZRESULT OnTimeSync(uint32_t ulTime) override
    {
        // Moves the clock as Seek does but leaves no log entry.
        clockMs = ulTime;
        return QZR_OK;
    }
    void SetError(QZRESULT) override {}
    QZRESULT RewindPlayer(uint32_t) override { return QZR_OK; }
    bool IsAudioOnlyTrue() override { return false; }
    bool IsLastNMilliSecsToBeStored() override { return false; }
    void SaveLastNMilliSeconds(bool, uint32_t) override {}
    EPlayerState GetPlayerState() override { return E_PLAYER_STOPPED; }
    bool IsWaitingForFirstResume() override { return true; }
    bool IsWriteDisabled() override { return false; }
    uint16_t GetPlayerVolume() override { return 100; }
    bool IsPlayerMuted() override { return false; }
    bool HasPendingRewind() override { return false; }
    // The hooks stay in the log-keeping list above; the session sees none.
    const std::vector<QZPostMixHookRecord>& GetPostMixHooks() override { return noPostMixHooks; }
    void Close() override
    {
        Log("Close");
        // The caller may hold the player longer than the session lives, so the pointer back is
        // cleared; GetAudioSession gives null from here on.
        m_pSession = nullptr;
        QZReleaseAndNull(m_pContext);
    }
    IUnknown* Context() const { return m_pContext; }

    uint32_t clockMs = 0;
    uint32_t grantedGranularityMs = 50;
    // Velocity: whether the player answers IQZPlaybackVelocity, its caps, what SetVelocity
    // answers, and what it was last given (the response not held).
    bool answersVelocity = true;
    int32_t capsLow = -10000;
    int32_t capsHigh = 10000;
    QZRESULT setVelocityResult = QZR_OK;
    int32_t velocity = 100;
    bool keyFrameMode = false;
    IQZPlaybackVelocityResponse* velocityResponse = nullptr;
    QZRESULT initResult = QZR_OK;
    // What Setup answers (a failure sets nothing up).
    QZRESULT setupResult = QZR_OK;
    // Set by the first successful Setup; neither Stop nor Close clears it.
    bool setUp = false;
    bool errorMark = false;
    bool presentationDone = false;
    // Handed to hooks in OnInit, so a test that wants another format sets it before Setup or
    // before adding a hook to a player already set up.
    QZAudioFormat format{2, 16, 44100, 4096};
    std::vector<IQZAudioHook*> hooks;
    std::vector<QZPostMixHookRecord> noPostMixHooks;
    std::vector<CQZAudioStream*> streams;
    // The streams of every ManageAudioStreams call, in order (not held).
    std::vector<std::vector<IUnknown*>> managedStreams;

private:
    void Log(const std::string& entry)
    {
        // Without a log the entry is dropped. The session writes to the same vector under
        // "session.", so the order of calls across both can be compared, as in
        // "session.CloseAudioPlayer" followed by "player.Close".
        if (m_pLog)
            m_pLog->push_back("player." + entry);
    }

    // Not a counted reference: the session already holds its players, and one back would keep both
    // alive.
    FakeAudioSession* m_pSession;
    std::vector<std::string>* m_pLog;
    IUnknown* m_pContext = nullptr;
};

// Makes the fake players, keeps one reference to each until it is closed, and passes them its own
// log. Its context and mutex are stored only as plain pointers for tests to compare.
class FakeAudioSession final : public CQZAudioSession {
public:
    explicit FakeAudioSession(std::vector<std::string>* pLog = nullptr) : m_pLog(pLog) {}
    ~FakeAudioSession() override { Close(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {{&IID_IUnknown, AsUnknown()}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT Init(IUnknown* pContext) override
    {
        Log("Init");
        initContext = pContext;
        return initResult;
    }
    void Close() override
    {
        // Makes a second Close do nothing, so the destructor adds no log entries after an explicit
        // one.
        if (closed)
            return;
        closed = true;
        Log("Close");
        // CloseAudioPlayer erases the player it is given, which is what ends this loop; players
        // close in the order they were made.
        while (!players.empty())
            CloseAudioPlayer(players.front());
    }
    void SetCoreMutex(IQZMutex* pMutex) override { coreMutex = pMutex; }
    QZRESULT CreateAudioPlayer(CQZAudioPlayer*& pAudioPlayer) override
    {
        Log("CreateAudioPlayer");
        pAudioPlayer = nullptr;
        // A failure leaves the caller's pointer null and makes no player.
        if (QZ_FAILED(createPlayerResult))
            return createPlayerResult;
        auto* player = new FakeAudioPlayer(this, m_pLog);
        // Two references: one for the players list, dropped in CloseAudioPlayer, and one for the
        // caller, who must release it even after the session has closed the player.
        player->AddRef();
        player->AddRef();
        players.push_back(player);
        pAudioPlayer = player;
        return QZR_OK;
    }
    QZRESULT CloseAudioPlayer(CQZAudioPlayer* pAudioPlayer) override
    {
        Log("CloseAudioPlayer");
        for (auto it = players.begin(); it != players.end(); ++it) {
            if (*it == pAudioPlayer) {
                // The pointer is copied out first because the erase invalidates the iterator.
                // Close comes before Release, which may destroy the player. A player not in the
                // list is only logged, and the answer is still QZR_OK.
                FakeAudioPlayer* player = *it;
                players.erase(it);
                player->Close();
                player->Release();
                break;
            }
        }
        return QZR_OK;
    }
    bool GoingToUnderflow() override { return underflow; }

    QZRESULT initResult = QZR_OK;
    QZRESULT createPlayerResult = QZR_OK;
    bool underflow = false;
    bool closed = false;
    IUnknown* initContext = nullptr;
    IQZMutex* coreMutex = nullptr;
    std::vector<FakeAudioPlayer*> players;

private:
    void Log(const std::string& entry)
    {
        if (m_pLog)
            m_pLog->push_back("session." + entry);
    }

    std::vector<std::string>* m_pLog;
};

// Defined down here because converting to CQZAudioSession needs the complete FakeAudioSession. The
// pointer comes without a reference for the caller.
inline CQZAudioSession* FakeAudioPlayer::GetAudioSession()
{
    return m_pSession;
}

} // namespace engine_test
