// The app-facing client player end to end on the real media platform and its engine thread: a
// player made in a client view with a recording observer opens a local file (a path with a space)
// whose scripted format sits in the file source's container hook and plays on stand-in renderers.
// The observer hears the engine's events on the engine thread in order; the test's thread pauses,
// seeks and plays and reads position, length, groups, registry values and statistics back. The
// audio session is the framework's own, which hands the test's blocks to its hooks: the
// player's equaliser and an app hook see them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "framework/audio/audio_session.h"
#include "framework/clientkit/client_engine.h"
#include "framework/clientkit/engine_thread_test_helpers.h"
#include "framework/clientkit/client_player.h"
#include "framework/clientkit/client_sink.h"
#include "framework/clientkit/media_platform_obj.h"
#include "framework/clientkit/qz_client_player.h"
#include "framework/clientkit/qz_client_view.h"
#include "framework/engine/client_engine.h"
#include "framework/engine/engine_factories.h"
#include "framework/runtime/qz_buffer.h"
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

// Every event with the thread it came on; the test waits on conditions over them.
class RecordingObserver final : public QZClientPlayerObserver {
public:
    bool respondsTo(Operation operation) const override { return operation != Operation::TracksChanged; }
    void onLengthChanged(uint32_t ulLength) override { Log("length " + std::to_string(ulLength)); }
    void onTitleChanged(const std::string& title) override { Log("title " + title); }
    void onContacting(const std::string& host) override { Log("contacting " + host); }
    void onBuffering(uint16_t percent, uint32_t) override { Log("buffering " + std::to_string(percent)); }
    void onContentStateChangedFrom(int32_t from, int32_t to) override
    {
        Log("state " + std::to_string(from) + "->" + std::to_string(to));
    }
    void onContentConcluded() override { Log("concluded"); }
    void onErrorOccurred(const std::string& message, const std::string&, const Value::Dictionary&) override
    {
        Log("error " + message);
    }
    void onAddedStatistic(const std::string& name, const Value&, unsigned long) override { Log("statistic " + name); }

    bool WaitFor(const std::function<bool()>& condition)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), condition);
    }
    bool Saw(const std::string& entry) const { return Count(entry) != 0; }
    size_t Count(const std::string& entry) const { return std::count(log.begin(), log.end(), entry); }
    size_t LastIndexOf(const std::string& entry) const
    {
        const auto it = std::find(log.rbegin(), log.rend(), entry);
        return it == log.rend() ? log.size() : static_cast<size_t>(log.rend() - it - 1);
    }
    // The entries so far, one a line (for failure messages).
    std::string Text()
    {
        std::lock_guard lock(mutex);
        std::string text;
        for (const std::string& entry : log)
            text += entry + "\n";
        return text;
    }
    // Whether every entry beginning with the prefix came on the thread.
    bool AllOn(const std::string& prefix, uint32_t ulThread) const
    {
        for (size_t i = 0; i < log.size(); ++i) {
            if (log[i].rfind(prefix, 0) == 0 && entryThreads[i] != ulThread)
                return false;
        }
        return true;
    }
    size_t IndexOf(const std::string& prefix) const
    {
        for (size_t i = 0; i < log.size(); ++i) {
            if (log[i].rfind(prefix, 0) == 0)
                return i;
        }
        return log.size();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> log;
    // The thread of each entry.
    std::vector<uint32_t> entryThreads;

private:
    void Log(const std::string& entry)
    {
        std::lock_guard lock(mutex);
        log.push_back(entry);
        entryThreads.push_back(QZGetCurrentThreadID());
        changed.notify_all();
    }
};

// One audio stream of the test's length with a title, a packet every 100 ms.
uint32_t g_ulClipLength = 10000;

FormatScript TitledAudioClip()
{
    FormatScript script;
    script.fileHeader = {{"StreamCount", 1}, {"Title", 0, "Scripted Clip", true}};
    script.streams = {
        {{{"StreamNumber", 0}, {"Duration", g_ulClipLength}, {"MimeType", 0, "audio/x-qj-auvela"}, {"Preroll", 0}}, {}}};
    for (uint32_t t = 0; t < g_ulClipLength; t += 100)
        script.packets.push_back(FormatPacket{0, t});
    return script;
}

IUnknown* g_pClipContext = nullptr;

QZRESULT MakeTitledContainer(IUnknown** ppObject)
{
    auto* format = new PluggedScriptedFormat(g_pClipContext, TitledAudioClip());
    format->AddRef();
    *ppObject = static_cast<IQZFileFormatObject*>(format);
    return QZR_OK;
}

// The framework's audio session, which hands a block of the given format to its hooks as its
// mix does (no device: the stand-in renderers write no audio).
class BlockHandingSession final : public CQZAudioSession {
public:
    void HandBlock(const QZAudioFormat& format, QZAudioData& data)
    {
        if (m_deviceFormat.ulSamplesPerSec != format.ulSamplesPerSec) {
            m_deviceFormat = format;
            InitHooks();
        }
        ProcessHooks(data);
    }
};
BlockHandingSession* g_pSession = nullptr;

// The app's hook: the blocks it saw and the first sample of the last one.
struct HookRecord {
    std::mutex mutex;
    int inits = 0;
    int blocks = 0;
    int16_t firstSample = 0;
};
HookRecord g_hook;

const QZAudioHookCallbacks kCountingHook = {
    [](const QZAudioFormat*, void*) {
        std::lock_guard lock(g_hook.mutex);
        ++g_hook.inits;
    },
    [](uint8_t* pData, uint32_t ulSize, uint32_t, uint32_t, void*) {
        std::lock_guard lock(g_hook.mutex);
        ++g_hook.blocks;
        if (ulSize >= 2)
            std::memcpy(&g_hook.firstSample, pData, 2);
    },
};

class ClientPlayerEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CQZClientEngine::SetClientEngineCallbacks(&kApplicationCallbacks);
        ASSERT_EQ(QZMediaPlatformObj::CreateMediaPlatform(platform), QZR_OK);
        ASSERT_EQ(platform->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&scheduler)), QZR_OK);
        g_pClipContext = platform;
        QZFileSourceHooks::SetContainerFormatHook(&MakeTitledContainer);
        QZGetEngineFactories().newAudioSession = []() -> CQZAudioSession* {
            g_pSession = new BlockHandingSession;
            return g_pSession;
        };
        view = std::make_shared<QZClientView>(CGRect{{0, 0}, {320, 240}});
        observer = std::make_shared<RecordingObserver>();
    }
    void TearDown() override
    {
        if (player)
            OnEngineThread([this] { player->stop(); });
        player.reset();
        view.reset();
        IQZClientEngine* engine = nullptr;
        QZDLL_CreateEngine(engine);
        while (QZDLL_GetEngineUsers() != 0)
            QZDLL_CloseEngine(engine);
        QZFileSourceHooks::SetContainerFormatHook(nullptr);
        g_pClipContext = nullptr;
        g_pSession = nullptr;
        QZReleaseAndNull(scheduler);
        QZMediaPlatformObj::ReleaseMediaPlatform(platform);
        CQZClientEngine::SetClientEngineCallbacks(nullptr);
        g_preferences.clear();
        g_ulClipLength = 10000;
    }

    // The work runs on the engine thread; false when it did not run within the guard.
    bool OnEngineThread(std::function<void()> work)
    {
        return clientkit_test::RunOnEngineThread(scheduler, std::move(work));
    }

    // Hands one block of 1024 stereo frames at the level to the session's hooks on the engine
    // thread; answers the block's first sample after the hooks.
    int16_t HandBlock(int16_t level)
    {
        std::vector<int16_t> samples(2048, level);
        IQZBuffer* block = new CQZBuffer(reinterpret_cast<uint8_t*>(samples.data()), 4096, false);
        block->AddRef();
        int16_t first = 0;
        OnEngineThread([&] {
            QZAudioFormat format{2, 16, 44100, 4096};
            QZAudioData data{block, 0, 0};
            block->AddRef();
            g_pSession->HandBlock(format, data);
            std::memcpy(&first, data.pData->GetBuffer(), 2);
            QZReleaseAndNull(data.pData);
        });
        block->Release();
        return first;
    }

    engine_test::ScopedFakeEngineFactories factories;
    engine_test::RendererHooksScope renderers;
    sources_test::TemporaryFolder folder;
    IQZMediaPlatform* platform = nullptr;
    IQZScheduler* scheduler = nullptr;
    std::shared_ptr<QZClientView> view;
    std::shared_ptr<RecordingObserver> observer;
    std::shared_ptr<QZClientPlayer> player;
};

TEST_F(ClientPlayerEndToEndTest, APlayerInAViewPlaysALocalFileThroughItsHooksAndReadsBackOnTheAppThread)
{
    player = QZClientPlayer::initInView(view, observer);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(view->clientPlayer(), player);
    auto* client = static_cast<CQZClientPlayer*>(player->clientPlayer());
    ASSERT_TRUE(client->AddAudioHook(&kCountingHook, nullptr));

    const std::string path = folder.Write("my clip.kd", ".KDF" + sources_test::PatternBytes(400));
    ASSERT_TRUE(player->openWithURL(NSURL::fileURLWithPath(path), std::nullopt));
    player->play();

    ASSERT_TRUE(observer->WaitFor([this] {
        return observer->Saw("title Scripted Clip") && observer->Saw("state 2->4");
    })) << observer->Text();
    {
        std::lock_guard lock(observer->mutex);
        // Stopped with the length known, then buffering rising to 100, then playing; the title
        // arrives with the file header. A local file has no contacting.
        const std::vector<std::string>& log = observer->log;
        EXPECT_EQ(log.front(), "state 0->3");
        EXPECT_LT(observer->IndexOf("length 10000"), observer->IndexOf("state 3->2"));
        EXPECT_LT(observer->IndexOf("state 3->2"), observer->IndexOf("buffering 0"));
        EXPECT_EQ(observer->LastIndexOf("buffering 100") + 1, observer->IndexOf("state 2->4"));
        int last = -1;
        for (size_t i = observer->IndexOf("state 3->2"); i < log.size(); ++i) {
            const std::string& entry = log[i];
            if (entry.rfind("buffering ", 0) == 0) {
                const int percent = std::stoi(entry.substr(10));
                EXPECT_GT(percent, last) << entry;
                last = percent;
            }
        }
        EXPECT_EQ(observer->IndexOf("contacting"), log.size());
        EXPECT_EQ(observer->IndexOf("error"), log.size());
    }
    EXPECT_EQ(player->contentState(), kPlayStatePlaying);
    EXPECT_EQ(player->length(), 10000u);
    EXPECT_EQ(player->title(), "Scripted Clip");
    EXPECT_EQ(player->groupCount(), 1);
    ASSERT_TRUE(player->groupsArray().has_value());
    EXPECT_EQ(player->groupsArray()->size(), 1u);
    EXPECT_EQ(*player->copyStatisticsFor("Title").asString(), "Scripted Clip");
    EXPECT_TRUE(player->copyRegistryDataFor("Nothing.Here").isNone());

    // The session's blocks pass the app's hook and the equaliser: flat, they pass unchanged;
    // with a pre-gain and the automatic pre-gain off, the level changes.
    EXPECT_EQ(HandBlock(1000), 1000);
    {
        std::lock_guard lock(g_hook.mutex);
        EXPECT_EQ(g_hook.inits, 1);
        EXPECT_EQ(g_hook.blocks, 1);
        EXPECT_EQ(g_hook.firstSample, 1000);
    }
    player->enableEQ(true);
    player->enableEQAutoPreGain(false);
    player->setEQPreGain(60);
    EXPECT_NE(HandBlock(1000), 1000);
    {
        std::lock_guard lock(g_hook.mutex);
        EXPECT_EQ(g_hook.blocks, 2);
    }

    player->pause();
    ASSERT_TRUE(observer->WaitFor([this] { return observer->Saw("state 4->5"); }))
        << observer->Text();
    player->play();
    ASSERT_TRUE(observer->WaitFor([this] { return observer->Saw("state 5->4"); })) << observer->Text();
    // A seek near the end while playing: the position reads back from there.
    ASSERT_TRUE(player->setPosition(9000));
    EXPECT_GE(player->position(), 9000u);

    // The title comes with the file header on the engine thread; the app's own pause is told
    // on its thread at once; states, buffering and length also follow the audio player's time,
    // which the engine thread and the scheduler's timer thread both keep.
    std::lock_guard lock(observer->mutex);
    EXPECT_EQ(observer->IndexOf("concluded"), observer->log.size());
    const uint32_t engineThread = QZMediaPlatformObj::EngineThreadId();
    EXPECT_TRUE(observer->AllOn("title Scripted", engineThread));
    EXPECT_TRUE(observer->AllOn("state 4->5", QZGetCurrentThreadID()));
    EXPECT_FALSE(observer->AllOn("state 2->4", QZGetCurrentThreadID()));
}

TEST_F(ClientPlayerEndToEndTest, TheEndOfAShortClipConcludesTheContentOnce)
{
    g_ulClipLength = 600;
    player = QZClientPlayer::initInView(view, observer);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->openWithURL(NSURL::fileURLWithPath(folder.Write("short.kd", ".KDF")), std::nullopt));
    player->play();
    ASSERT_TRUE(observer->WaitFor([this] { return observer->Saw("concluded"); })) << observer->Text();
    std::lock_guard lock(observer->mutex);
    EXPECT_EQ(observer->Count("concluded"), 1u);
    // Playing, then stopped, and the conclusion last.
    EXPECT_LT(observer->IndexOf("state 2->4"), observer->IndexOf("state 4->3"));
    EXPECT_EQ(observer->log.back(), "concluded");
    EXPECT_EQ(player->contentState(), kPlayStateStopped);
    EXPECT_TRUE(observer->AllOn("concluded", QZMediaPlatformObj::EngineThreadId()));
}

}  // namespace
