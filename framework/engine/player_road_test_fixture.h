// The common set-up of the presentation-road tests: a real player on the fake media platform
// and engine, with a fake audio player whose clock the test moves, fake renderers in the
// renderer create hooks, a recording site manager and site supplier, sinks that record every
// presentation event, state change and error, and scripted file and network sources made in
// place of the real ones. Tests pump the platform's scheduler; they never sleep.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/engine/engine_factories.h"
#include "framework/engine/error_sink_interfaces.h"
#include "framework/engine/player_callbacks.h"
#include "framework/engine/player_service_interfaces.h"
#include "framework/engine/player_test_fixture.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/source_info.h"
#include "framework/interfaces/client_advise_interfaces.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_url.h"
#include "tests/support/engine/fake_audio_services.h"
#include "tests/support/engine/fake_engine.h"
#include "tests/support/engine/fake_engine_factories.h"
#include "tests/support/engine/fake_media_platform.h"
#include "tests/support/engine/fake_renderers.h"
#include "tests/support/engine/fake_site_services.h"
#include "tests/support/engine/scripted_player_source.h"

namespace engine_test {

// The application's sinks: "PosLength 0 5000", "PresentationOpened", "Buffering 0 50",
// "state 1->2", "Error 3 0x80040082 0 <text>" ... in the order they arrived.
class RoadSinks final : public IQZClientAdviseSink, public IQZClientStateAdviseSink, public IQZErrorSink {
public:
    virtual ~RoadSinks() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZClientAdviseSink), QZ_QI_ENTRY(IQZClientAdviseSink),
                                      QZ_QI_ENTRY(IQZClientStateAdviseSink), QZ_QI_ENTRY(IQZErrorSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT OnPosLength(uint32_t a, uint32_t b) override { return Log("PosLength", a, b); }
    QZRESULT OnPresentationOpened() override { return Log("PresentationOpened"); }
    QZRESULT OnPresentationClosed() override { return Log("PresentationClosed"); }
    QZRESULT OnStatisticsChanged() override { return Log("StatisticsChanged"); }
    QZRESULT OnPreSeek(uint32_t a, uint32_t b) override { return Log("PreSeek", a, b); }
    QZRESULT OnPostSeek(uint32_t a, uint32_t b) override { return Log("PostSeek", a, b); }
    QZRESULT OnStop() override { return Log("Stop"); }
    QZRESULT OnPause(uint32_t a) override { return Log("Pause", a); }
    QZRESULT OnBegin(uint32_t a) override { return Log("Begin", a); }
    QZRESULT OnBuffering(uint32_t a, uint16_t b) override { return Log("Buffering", a, b); }
    QZRESULT OnContacting(const char* pszHost) override { return Log(std::string("Contacting ") + pszHost); }
    QZRESULT OnStateChange(uint16_t unOld, uint16_t unNew) override
    {
        states.push_back(unNew);
        return Log("state " + std::to_string(unOld) + "->" + std::to_string(unNew));
    }
    QZRESULT ErrorOccurred(uint8_t unSeverity, uint32_t ulCode, uint32_t ulUserCode, const char* pszUserString,
                           const char*) override
    {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", ulCode);
        errors.push_back(std::to_string(unSeverity) + " " + code + " " + std::to_string(ulUserCode) + " " +
                         (pszUserString ? pszUserString : ""));
        return Log("Error " + errors.back());
    }

    // Entries equal to the name or starting with it and a blank.
    int Count(const std::string& name) const
    {
        int count = 0;
        for (const std::string& entry : log)
            count += entry == name || entry.compare(0, name.size() + 1, name + " ") == 0 ? 1 : 0;
        return count;
    }
    // The entries of the names given, in order, the others left out.
    std::vector<std::string> Only(const std::vector<std::string>& names) const
    {
        std::vector<std::string> kept;
        for (const std::string& entry : log) {
            for (const std::string& name : names) {
                if (entry == name || entry.compare(0, name.size() + 1, name + " ") == 0) {
                    kept.push_back(entry);
                    break;
                }
            }
        }
        return kept;
    }

    std::vector<std::string> log;
    std::vector<uint16_t> states;
    std::vector<std::string> errors;

private:
    QZRESULT Log(const std::string& name, uint32_t a, uint32_t b) { return Log(name + " " + std::to_string(a) + " " + std::to_string(b)); }
    QZRESULT Log(const std::string& name, uint32_t a) { return Log(name + " " + std::to_string(a)); }
    QZRESULT Log(const std::string& entry)
    {
        log.push_back(entry);
        return QZR_OK;
    }
};

// The application's site supplier: "Begin", "Needed <id>", "NotNeeded <id>", "Done".
class RecordingSiteSupplier final : public IQZSiteSupplier {
public:
    virtual ~RecordingSiteSupplier() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSiteSupplier), QZ_QI_ENTRY(IQZSiteSupplier)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT SitesNeeded(uint32_t ulRequestId, IQZValues*) override { return Log("Needed " + std::to_string(ulRequestId)); }
    QZRESULT SitesNotNeeded(uint32_t ulRequestId) override { return Log("NotNeeded " + std::to_string(ulRequestId)); }
    QZRESULT BeginChangeLayout() override { return Log("Begin"); }
    QZRESULT DoneChangeLayout() override { return Log("Done"); }

    std::vector<std::string> log;

private:
    QZRESULT Log(const std::string& entry)
    {
        log.push_back(entry);
        return QZR_OK;
    }
};

// A player that makes scripted sources: the script of the URL being opened (the default one
// for any other URL). Each source made is kept with a reference for the test.
class RoadPlayer final : public QZPlayer {
public:
    ~RoadPlayer() override = default;

    // With real file sources set, the player makes the sources' own file source instead.
    QZFileSource* NewFileSource() override
    {
        if (bRealFileSources) {
            QZFileSource* source = MakeFileSource();
            source->AddRef();
            sources.push_back(source);
            realFileSources.push_back(source);
            return source;
        }
        return Keep(new ScriptedFileSource(NextName("file"), ScriptFor(), &log));
    }
    // With a network source maker set, the player makes its sources with it instead.
    QZNetSource* NewNetSource() override
    {
        if (netSourceMaker) {
            QZNetSource* source = netSourceMaker();
            source->AddRef();
            sources.push_back(source);
            return source;
        }
        return Keep(new ScriptedNetSource(NextName("net"), ScriptFor(), &log));
    }
    // Tells the observer of every time sync the audio side sends, before the player takes it.
    QZRESULT OnTimeSync(uint32_t ulCurrentTime) override
    {
        if (timeSyncObserver)
            timeSyncObserver(ulCurrentTime);
        return QZPlayer::OnTimeSync(ulCurrentTime);
    }

    // Drops the test's references to the sources made (after the player closed).
    void ReleaseSources()
    {
        for (QZSource* source : sources)
            source->Release();
        sources.clear();
        fileSources.clear();
        netSources.clear();
        realFileSources.clear();
    }
    CQZURL* CurrentURL() const { return m_pCurrentURL; }
    // Sets the velocity the sources read, without the velocity handshake.
    void ForceVelocity(int32_t lVelocity) { m_lVelocity = lVelocity; }
    using QZPlayer::SourceRegistryId;
    // The next group is being opened, with the registry id of its name.
    void OpenNextGroupForTest(bool bOpening, uint32_t ulNextGroupRegistryId)
    {
        m_bOpeningNextGroup = bOpening;
        m_ulNextGroupRegistryId = ulNextGroupRegistryId;
    }

    // Test access to the player's own state.
    void SetLiveResumeAlignPending(bool bPending) { m_bLiveResumeAlignPending = bPending; }
    bool IsLiveResumeAlignPending() const { return m_bLiveResumeAlignPending; }
    void SetVelocityForTest(int32_t lVelocity) { m_lVelocity = lVelocity; }
    void SetStopWhenHitStartInReverse(bool bStop) { m_bStopWhenHitStartInReverse = bStop; }
    void SetEndState(uint32_t ulEndTime, bool bEndTimePending)
    {
        m_ulPresentationDuration = ulEndTime;
        m_bEndTimePending = bEndTimePending;
    }
    void SetActiveSources(uint16_t unCount) { m_unActiveSourceCount = unCount; }
    void SetSourcesToResume(uint16_t unCount) { m_unSourcesToResume = unCount; }
    void SetCurrentGroupIndex(uint16_t unGroup) { m_unCurrentGroup = unGroup; }
    void SetPlayingForTest(bool bPlaying) { m_bPlaying = bPlaying; }
    void SetBufferingForTest(bool bBuffering) { m_bBuffering = bBuffering; }
    bool IsInternallyPaused() const { return m_bInternallyPaused; }
    bool IsBegunForTest() const { return m_bBegun; }
    bool IsAudioHeld() const { return m_bAudioHeld; }
    uint16_t GetNearStartCount() const { return m_unNearStartSourceCount; }
    uint16_t GetGroupCount() const { return m_unGroupCount; }
    // The work queues of the error routing, and the recorded error's text.
    bool IsQueuedForRetry(SourceInfo* pEntry) const
    {
        return m_pOppositeSourceQueue && m_pOppositeSourceQueue->Find(pEntry);
    }
    bool IsQueuedForAlternate(SourceInfo* pEntry) const { return m_pAltURLQueue && m_pAltURLQueue->Find(pEntry); }
    const char* LastUserString() const { return m_pszLastUserString; }
    PrefetchManager* GetPrefetchManager() const { return m_pPrefetchManager; }
    // Cancels the pending runs of the timeline loop.
    void CancelTicks()
    {
        for (QZPlayerCallback* pCallback : {m_pPlayerCallback, m_pInterruptSafeCallback, m_pInterruptOnlyCallback})
            static_cast<CQZGenericCallback*>(pCallback)->Cancel(m_pScheduler);
    }
    bool IsTickPending(int iCallback) const
    {
        QZPlayerCallback* callbacks[] = {m_pPlayerCallback, m_pInterruptSafeCallback, m_pInterruptOnlyCallback};
        return static_cast<CQZGenericCallback*>(callbacks[iCallback])->IsPending();
    }
    // A tick while another operation holds the player.
    QZRESULT TickWhileBusy()
    {
        ++m_lBusyCount;
        const QZRESULT result = ProcessIdle(false);
        --m_lBusyCount;
        return result;
    }

    std::map<std::string, PlayerSourceScript> scripts;
    PlayerSourceScript defaultScript;
    std::vector<QZSource*> sources;
    std::vector<ScriptedFileSource*> fileSources;
    std::vector<ScriptedNetSource*> netSources;
    bool bRealFileSources = false;
    std::function<QZNetSource*()> netSourceMaker;
    std::vector<QZFileSource*> realFileSources;
    // "file0.Setup ...", "net0.DoSeek 0" ...: every source's calls.
    std::vector<std::string> log;
    std::function<void(uint32_t)> timeSyncObserver;

private:
    PlayerSourceScript ScriptFor() const
    {
        if (m_pCurrentURL) {
            auto it = scripts.find(static_cast<const char*>(m_pCurrentURL->GetPassedURL()));
            if (it != scripts.end())
                return it->second;
        }
        return defaultScript;
    }
    std::string NextName(const std::string& kind) const
    {
        return kind + std::to_string(kind == "file" ? fileSources.size() : netSources.size());
    }
    template <class S>
    S* Keep(S* pSource)
    {
        pSource->AddRef();
        sources.push_back(pSource);
        if constexpr (std::is_same_v<S, ScriptedFileSource>)
            fileSources.push_back(pSource);
        else
            netSources.push_back(pSource);
        return pSource;
    }
};

// A scripted source's content: an audio stream (stream 0) and a video stream (stream 1) of
// the duration, with the MIME types the renderer table knows, and a packet of each stream
// every step ms from 0 (none with a step of 0).
inline SourceScript AudioVideoContent(uint32_t ulDuration, uint32_t ulStep = 100)
{
    SourceScript content;
    content.fileHeader = {{"StreamCount", 2}};
    content.streamHeaders = {
        {{"StreamNumber", 0}, {"Duration", ulDuration}, {"MimeType", 0, "audio/x-qj-auvela"}, {"Preroll", 0}},
        {{"StreamNumber", 1}, {"Duration", ulDuration}, {"MimeType", 0, "video/x-qj-vistrel"}, {"Preroll", 0}},
    };
    for (uint32_t t = 0; ulStep && t < ulDuration; t += ulStep) {
        content.packets.push_back({0, t, 400});
        content.packets.push_back({1, t, 1400});
    }
    return content;
}

class PlayerRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = FakeMediaPlatform::Make();
        engine = FakeEngine::Make(platform);
        QZGetEngineFactories().newSiteManager = [this](IUnknown*) { return NewSiteManager(); };
        audio = new FakeAudioPlayer(nullptr, &audioLog);
        audio->AddRef();
        sinks = new RoadSinks;
        sinks->AddRef();
        supplier = new RecordingSiteSupplier;
        supplier->AddRef();
        player = new RoadPlayer;
        player->AddRef();
        platform->Registry()->AddComp("PlaybackEngine0x1");
        registryId = platform->Registry()->AddComp("PlaybackEngine0x1.Player0");
        ASSERT_EQ(player->Init(engine, registryId, audio), QZR_OK);
        context = FakeClientContext::Make();
        PrepareClientContext(context);
        context->Offer(IID_IQZSiteSupplier, supplier);
        player->SetClientContext(context);
        player->AddAdviseSink(sinks);
        player->AddClientStateAdviseSink(sinks);
        IQZErrorSinkControl* errors = nullptr;
        player->QueryInterface(IID_IQZErrorSinkControl, reinterpret_cast<void**>(&errors));
        ASSERT_NE(errors, nullptr);
        errors->AddErrorSink(sinks, 0, 6);
        errors->Release();
        player->defaultScript.content = AudioVideoContent(5000);
    }
    void TearDown() override
    {
        player->ClosePlayer();
        player->ReleaseSources();
        // The audio player holds the player as its context until it is closed.
        audio->Close();
        EXPECT_EQ(player->Release(), 0u);
        context->Release();
        supplier->Release();
        sinks->Release();
        audio->Release();
        engine->Release();
        platform->Close();
        platform->Release();
    }

    // Lets a test offer more of the client context before the player takes it (a site
    // supplier offered here answers in place of the recording one).
    virtual void PrepareClientContext(FakeClientContext*) {}
    // The player's site manager, made with the player: a recording one unless a test brings
    // its own.
    virtual CQZSiteManager* NewSiteManager()
    {
        siteManager = new FakeSiteManager(&siteLog);
        return siteManager;
    }

    // Runs the scheduler's due work; the tick clock moves by the given ms first.
    void Pump(uint32_t ulMs = 0) { platform->Pump(ulMs); }
    // The audio clock moves to the time; the audio side tells the player.
    void AudioAt(uint32_t ulTime)
    {
        audio->clockMs = ulTime;
        player->OnTimeSync(ulTime);
    }
    // Pumps in steps of 10 ms until the condition holds (at most the number of steps). While
    // the player plays, the audio clock follows the tick clock and the audio side tells the
    // player the time once per mixed block of 100 ms, as the audio session does.
    template <class F>
    bool PumpUntil(F condition, int iSteps = 1000)
    {
        for (int i = 0; i < iSteps; ++i) {
            if (condition())
                return true;
            if (beforeStep)
                beforeStep();
            const bool bPlaying = player->IsPlaying();
            if (bPlaying)
                audio->clockMs += 10;
            Pump(10);
            if (bPlaying && audio->clockMs % 100 == 0)
                player->OnTimeSync(audio->clockMs);
        }
        return condition();
    }
    FakeRenderer* Renderer(const std::string& name) const { return renderers.Last(name); }
    // The player's group manager, with a reference.
    IQZGroupManager* Groups()
    {
        IQZGroupManager* groups = nullptr;
        player->QueryInterface(IID_IQZGroupManager, reinterpret_cast<void**>(&groups));
        return groups;
    }
    IQZValues* Track(const char* pszURL, uint32_t ulDelay = 0)
    {
        IQZValues* track = nullptr;
        CreateValuesCCF(track, platform);
        SetCStringPropertyCCF(track, "url", pszURL, platform, false);
        if (ulDelay)
            track->SetPropertyULONG32("Delay", ulDelay);
        return track;
    }
    // Adds the track to the group of the index.
    void AddTrack(uint16_t unGroup, const char* pszURL, uint32_t ulDelay = 0)
    {
        IQZGroupManager* groups = Groups();
        IQZGroup* group = nullptr;
        ASSERT_EQ(groups->GetGroup(unGroup, group), QZR_OK);
        IQZValues* track = Track(pszURL, ulDelay);
        EXPECT_EQ(group->AddTrack(track), QZR_OK);
        track->Release();
        group->Release();
        groups->Release();
    }
    // A new group with one track of the URL.
    void AddGroup(const char* pszURL)
    {
        IQZGroupManager* groups = Groups();
        IQZGroup* group = nullptr;
        ASSERT_EQ(groups->CreateGroup(group), QZR_OK);
        ASSERT_EQ(groups->AddGroup(group), QZR_OK);
        IQZValues* track = Track(pszURL);
        EXPECT_EQ(group->AddTrack(track), QZR_OK);
        track->Release();
        group->Release();
        groups->Release();
    }
    // The URLs the sources made so far were set up with, in order.
    std::vector<std::string> SetUpURLs() const
    {
        std::vector<std::string> urls;
        for (const std::string& entry : player->log) {
            const size_t at = entry.find(".Setup ");
            if (at != std::string::npos)
                urls.push_back(entry.substr(at + 7));
        }
        return urls;
    }

    ScopedFakeEngineFactories factories;
    RendererHooksScope renderers;
    FakeMediaPlatform* platform = nullptr;
    FakeEngine* engine = nullptr;
    FakeAudioPlayer* audio = nullptr;
    RoadSinks* sinks = nullptr;
    RecordingSiteSupplier* supplier = nullptr;
    FakeClientContext* context = nullptr;
    RoadPlayer* player = nullptr;
    // The recording site manager of the player (not referenced), null when a test made its own.
    FakeSiteManager* siteManager = nullptr;
    std::vector<std::string> siteLog;
    std::vector<std::string> audioLog;
    uint32_t registryId = 0;
    // Run before each step of PumpUntil (a test waits there for work on its own threads).
    std::function<void()> beforeStep;
};

} // namespace engine_test
