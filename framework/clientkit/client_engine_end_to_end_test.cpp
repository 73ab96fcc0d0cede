// The client engine end to end on the real media platform and its engine thread: the engine made
// from the test's thread gives a player that opens a local file whose scripted format sits in the
// file source's container hook, plays it on stand-in renderers and reaches the client states;
// every advise and client-state call arrives on the engine thread. The test's thread drives the
// player only through callbacks it enters into the platform's scheduler.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "framework/clientkit/client_engine.h"
#include "framework/clientkit/engine_thread_test_helpers.h"
#include "framework/clientkit/media_platform_obj.h"
#include "framework/engine/client_engine.h"
#include "framework/engine/error_sink_interfaces.h"
#include "framework/interfaces/client_advise_interfaces.h"
#include "framework/interfaces/player_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/sources/file_source_hooks.h"
#include "framework/sources/local_file_test_helpers.h"
#include "tests/support/engine/fake_engine_factories.h"
#include "tests/support/engine/fake_file_format.h"
#include "tests/support/engine/fake_renderers.h"

namespace {

using clientkit_test::g_preferences;
using clientkit_test::kApplicationCallbacks;
using clientkit_test::PluggedScriptedFormat;
using engine_test::FormatPacket;
using engine_test::FormatScript;

// The application's advise and client-state sinks: every call with the thread it came on.
class ThreadRecordingSinks final : public IQZClientAdviseSink, public IQZClientStateAdviseSink, public IQZErrorSink {
public:
    virtual ~ThreadRecordingSinks() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZClientAdviseSink), QZ_QI_ENTRY(IQZClientAdviseSink),
                                      QZ_QI_ENTRY(IQZClientStateAdviseSink), QZ_QI_ENTRY(IQZErrorSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT ErrorOccurred(uint8_t, uint32_t ulCode, uint32_t, const char* pszText, const char*) override
    {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", ulCode);
        return Log(std::string("Error ") + code + " " + (pszText ? pszText : ""));
    }
    QZRESULT OnPosLength(uint32_t, uint32_t ulLength) override { return Log("PosLength " + std::to_string(ulLength)); }
    QZRESULT OnPresentationOpened() override { return Log("PresentationOpened"); }
    QZRESULT OnPresentationClosed() override { return Log("PresentationClosed"); }
    QZRESULT OnStatisticsChanged() override { return Log("StatisticsChanged"); }
    QZRESULT OnPreSeek(uint32_t, uint32_t) override { return Log("PreSeek"); }
    QZRESULT OnPostSeek(uint32_t, uint32_t) override { return Log("PostSeek"); }
    QZRESULT OnStop() override { return Log("Stop"); }
    QZRESULT OnPause(uint32_t) override { return Log("Pause"); }
    QZRESULT OnBegin(uint32_t) override { return Log("Begin"); }
    QZRESULT OnBuffering(uint32_t, uint16_t) override { return Log("Buffering"); }
    QZRESULT OnContacting(const char*) override { return Log("Contacting"); }
    QZRESULT OnStateChange(uint16_t, uint16_t unNew) override
    {
        std::lock_guard lock(mutex);
        states.push_back(unNew);
        return Record("State " + std::to_string(unNew));
    }

    // Waits until the condition on the calls so far holds (false when it did not within the guard).
    bool WaitFor(const std::function<bool()>& condition)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), condition);
    }
    bool Saw(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
    bool InState(uint16_t unState) const { return !states.empty() && states.back() == unState; }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> log;
    std::vector<uint16_t> states;
    std::set<uint32_t> threads;

private:
    QZRESULT Log(const std::string& entry)
    {
        std::lock_guard lock(mutex);
        return Record(entry);
    }
    QZRESULT Record(const std::string& entry)
    {
        log.push_back(entry);
        threads.insert(QZGetCurrentThreadID());
        changed.notify_all();
        return QZR_OK;
    }
};

// One audio stream of two seconds, a packet every 100 ms.
FormatScript AudioClip()
{
    FormatScript script;
    script.fileHeader = {{"StreamCount", 1}};
    script.streams = {
        {{{"StreamNumber", 0}, {"Duration", 2000}, {"MimeType", 0, "audio/x-qj-auvela"}, {"Preroll", 0}}, {}}};
    for (uint32_t t = 0; t < 2000; t += 100)
        script.packets.push_back(FormatPacket{0, t});
    return script;
}

// The container hook's format is made in the platform the file source runs in; the hook is a
// plain function, so it reaches that platform through this.
IUnknown* g_pFormatContext = nullptr;

QZRESULT MakeScriptedContainer(IUnknown** ppObject)
{
    auto* format = new PluggedScriptedFormat(g_pFormatContext, AudioClip());
    format->AddRef();
    *ppObject = static_cast<IQZFileFormatObject*>(format);
    return QZR_OK;
}

class ClientEngineEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CQZClientEngine::SetClientEngineCallbacks(&kApplicationCallbacks);
        ASSERT_EQ(QZMediaPlatformObj::CreateMediaPlatform(platform), QZR_OK);
        ASSERT_EQ(platform->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&scheduler)), QZR_OK);
        g_pFormatContext = platform;
        QZFileSourceHooks::SetContainerFormatHook(&MakeScriptedContainer);
        sinks = new ThreadRecordingSinks;
        sinks->AddRef();
    }
    void TearDown() override
    {
        if (player) {
            OnEngineThread([this] {
                player->Stop();
                clientEngine->ClosePlayer(player);
                player->Release();
            });
        }
        if (clientEngine)
            clientEngine->Release();
        IQZClientEngine* engine = nullptr;
        QZDLL_CreateEngine(engine);
        while (QZDLL_GetEngineUsers() != 0)
            QZDLL_CloseEngine(engine);
        QZFileSourceHooks::SetContainerFormatHook(nullptr);
        g_pFormatContext = nullptr;
        sinks->Release();
        QZReleaseAndNull(scheduler);
        QZMediaPlatformObj::ReleaseMediaPlatform(platform);
        CQZClientEngine::SetClientEngineCallbacks(nullptr);
        g_preferences.clear();
    }

    // The work runs on the engine thread; false when it did not run within the guard.
    bool OnEngineThread(std::function<void()> work)
    {
        return clientkit_test::RunOnEngineThread(scheduler, std::move(work));
    }

    engine_test::ScopedFakeEngineFactories factories;
    engine_test::RendererHooksScope renderers;
    sources_test::TemporaryFolder folder;
    IQZMediaPlatform* platform = nullptr;
    IQZScheduler* scheduler = nullptr;
    IQZClientEngine* clientEngine = nullptr;
    IQZPlayer* player = nullptr;
    ThreadRecordingSinks* sinks = nullptr;
};

TEST_F(ClientEngineEndToEndTest, ALocalFilePlaysThroughTheClientStatesOnTheEngineThread)
{
    ASSERT_TRUE(CQZClientEngine::CreateEngine(clientEngine));
    ASSERT_EQ(clientEngine->CreatePlayer(player), QZR_OK);
    ASSERT_NE(player, nullptr);
    const std::string url = "file://" + folder.Write("clip.kd", ".KDF" + sources_test::PatternBytes(400));

    QZRESULT opened = QZR_FAIL;
    QZRESULT begun = QZR_FAIL;
    ASSERT_TRUE(OnEngineThread([&] {
        player->AddAdviseSink(sinks);
        IQZClientStateAdviseSinkControl* control = nullptr;
        if (QZ_SUCCEEDED(player->QueryInterface(IID_IQZClientStateAdviseSinkControl,
                                                reinterpret_cast<void**>(&control)))) {
            control->AddClientStateAdviseSink(sinks);
            control->Release();
        }
        IQZErrorSinkControl* errors = nullptr;
        if (QZ_SUCCEEDED(player->QueryInterface(IID_IQZErrorSinkControl, reinterpret_cast<void**>(&errors)))) {
            errors->AddErrorSink(sinks, 0, 6);
            errors->Release();
        }
        opened = player->OpenURL(url.c_str());
        begun = player->Begin();
    }));
    ASSERT_EQ(opened, QZR_OK);
    ASSERT_EQ(begun, QZR_OK);

    ASSERT_TRUE(sinks->WaitFor([this] { return sinks->InState(QZ_CLIENT_STATE_PLAYING); }))
        << ::testing::PrintToString(sinks->log);
    {
        std::lock_guard lock(sinks->mutex);
        EXPECT_TRUE(sinks->Saw("PresentationOpened"));
        EXPECT_TRUE(sinks->Saw("PosLength 2000"));
        // Opening and prefetching come before playing, in this order.
        std::vector<uint16_t> order;
        for (uint16_t state : sinks->states) {
            if (state == QZ_CLIENT_STATE_OPENING || state == QZ_CLIENT_STATE_OPENED ||
                state == QZ_CLIENT_STATE_PREFETCHING || state == QZ_CLIENT_STATE_PLAYING)
                order.push_back(state);
        }
        EXPECT_EQ(order, (std::vector<uint16_t>{QZ_CLIENT_STATE_OPENING, QZ_CLIENT_STATE_OPENED,
                                                QZ_CLIENT_STATE_PREFETCHING, QZ_CLIENT_STATE_PLAYING}));
    }

    // The stream's renderer was given its header and the first packets.
    int headers = 0;
    int packets = 0;
    ASSERT_TRUE(OnEngineThread([&] {
        if (engine_test::FakeRenderer* renderer = renderers.Last("ew")) {
            headers = renderer->Count("OnHeader");
            packets = renderer->Count("OnPacket");
        }
    }));
    EXPECT_EQ(headers, 1);
    EXPECT_GT(packets, 0);

    ASSERT_TRUE(OnEngineThread([&] { EXPECT_EQ(player->Pause(), QZR_OK); }));
    ASSERT_TRUE(sinks->WaitFor([this] { return sinks->InState(QZ_CLIENT_STATE_PAUSED); }));
    ASSERT_TRUE(OnEngineThread([&] { EXPECT_EQ(player->Stop(), QZR_OK); }));
    ASSERT_TRUE(sinks->WaitFor([this] { return sinks->Saw("Stop"); }));

    std::lock_guard lock(sinks->mutex);
    EXPECT_EQ(sinks->threads, (std::set<uint32_t>{QZMediaPlatformObj::EngineThreadId()}));
}

}  // namespace
