// The app-facing client player end to end on the real media platform and its engine thread: a
// player made in a client view with a recording observer opens a local file (a path with a space)
// or an http URL on loopback, whose scripted format sits in the file source's container hook and
// plays on stand-in renderers. The observer hears the engine's events in order, each noted with
// the thread it came on; the test's thread pauses, seeks and plays and reads position, length,
// groups, registry values and statistics back. The audio session is the framework's own, which
// hands the test's blocks to its hooks: the player's equaliser and an app hook see them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/audio/audio_session.h"
#include "framework/clientkit/client_engine.h"
#include "framework/clientkit/client_player.h"
#include "framework/clientkit/client_sink.h"
#include "framework/clientkit/engine_thread_test_helpers.h"
#include "framework/clientkit/media_platform_obj.h"
#include "framework/clientkit/qz_client_player.h"
#include "framework/clientkit/qz_client_view.h"
#include "framework/engine/client_engine.h"
#include "framework/engine/engine_factories.h"
#include "framework/net/platform/unix/unix_net.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/sources/file_source_hooks.h"
#include "framework/sources/httpfsys/http_file_system.h"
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

// The threads an observer call can come on.
enum class ThreadKind { App, Engine, Timer, Other };

// Every event with the thread it came on; the test waits on conditions over them. The thread
// that makes the observer is the app's; the scheduler tells its timer thread.
class RecordingObserver final : public QZClientPlayerObserver {
public:
    explicit RecordingObserver(IQZScheduler2* pScheduler) : m_pScheduler(pScheduler), m_ulAppThread(QZGetCurrentThreadID())
    {
    }
    bool respondsTo(Operation operation) const override { return operation != Operation::TracksChanged; }
    void onLengthChanged(uint32_t ulLength) override { Log("length " + std::to_string(ulLength)); }
    void onTitleChanged(const std::string& title) override { Log("title " + title); }
    void onContacting(const std::string& host) override { Log("contacting " + host); }
    void onBuffering(uint16_t percent, uint32_t) override { Log("buffering " + std::to_string(percent)); }
    void onContentStateChangedFrom(int32_t from, int32_t to) override
    {
        Log("state " + std::to_string(from) + "->" + std::to_string(to));
        if (to == kPlayStateStopped && from == kPlayStatePlaying && releasedOnStop) {
            releasedOnStop->reset();
            releasedOnStop = nullptr;
            Log("released");
        }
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

    // Set by the app's thread once it let go of its player; from then on a notice from any other
    // thread reached the app through a player that is gone.
    std::atomic<bool> released{false};
    std::atomic<int> noticesAfterRelease{0};
    // A player the observer lets go of when it is told that play stopped.
    std::shared_ptr<QZClientPlayer>* releasedOnStop = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> log;
    // The thread of each entry, and what it is.
    std::vector<uint32_t> entryThreads;
    std::vector<ThreadKind> entryKinds;

private:
    ThreadKind CurrentKind() const
    {
        const uint32_t ulThread = QZGetCurrentThreadID();
        if (ulThread == QZMediaPlatformObj::EngineThreadId())
            return ThreadKind::Engine;
        if (ulThread == m_ulAppThread)
            return ThreadKind::App;
        return m_pScheduler && m_pScheduler->IsAtInterruptTime() ? ThreadKind::Timer : ThreadKind::Other;
    }
    void Log(const std::string& entry)
    {
        const ThreadKind kind = CurrentKind();
        if (released && kind != ThreadKind::App)
            ++noticesAfterRelease;
        std::lock_guard lock(mutex);
        log.push_back(entry);
        entryThreads.push_back(QZGetCurrentThreadID());
        entryKinds.push_back(kind);
        changed.notify_all();
    }
    IQZScheduler2* m_pScheduler;
    uint32_t m_ulAppThread;
};

// A loopback HTTP server whose clients cannot connect until Open: its listening queue of one
// is kept full by a connection of its own, so the kernel drops a client's handshake and the
// client tries again about a second later. Once open it answers every request with the body.
class HeldLoopbackServer {
public:
    explicit HeldLoopbackServer(std::string body) : m_body(std::move(body))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        const bool listening = m_listener >= 0 &&
                               bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                               listen(m_listener, 0) == 0 &&
                               getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        m_port = ntohs(address.sin_port);
        m_filler = listening ? socket(AF_INET, SOCK_STREAM, 0) : -1;
        EXPECT_TRUE(m_filler >= 0 && connect(m_filler, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    }
    ~HeldLoopbackServer()
    {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_filler >= 0)
            close(m_filler);
        if (m_listener >= 0)
            close(m_listener);
    }
    HeldLoopbackServer(const HeldLoopbackServer&) = delete;
    HeldLoopbackServer& operator=(const HeldLoopbackServer&) = delete;

    std::string URLFor(const std::string& name) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/" + name;
    }
    // Frees the queue (its own connection is taken first) and serves from then on.
    void Open()
    {
        m_thread = std::thread([this] {
            while (!m_stopping) {
                pollfd entry{m_listener, POLLIN, 0};
                if (poll(&entry, 1, 20) != 1)
                    continue;
                const int fd = accept(m_listener, nullptr, nullptr);
                if (fd >= 0 && m_bFillerTaken)
                    Answer(fd);
                m_bFillerTaken = true;
                if (fd >= 0)
                    close(fd);
            }
        });
    }

private:
    void Answer(int fd)
    {
        std::string request;
        char chunk[4096];
        pollfd entry{fd, POLLIN, 0};
        while (request.find("\r\n\r\n") == std::string::npos && !m_stopping) {
            if (poll(&entry, 1, 20) != 1)
                continue;
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return;
            request.append(chunk, static_cast<size_t>(n));
        }
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                   std::to_string(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body;
        for (size_t sent = 0; sent < answer.size() && !m_stopping;) {
            const ssize_t n = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += static_cast<size_t>(n);
        }
    }

    std::string m_body;
    int m_listener = -1;
    int m_filler = -1;
    int m_port = 0;
    bool m_bFillerTaken = false;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

// A name server that does not answer: a lookup of any name is held until the test lets it go
// (or, should nothing let it go, for half a minute).
struct HeldResolver {
    std::mutex mutex;
    std::condition_variable changed;
    bool begun = false;
    bool letGo = false;
    bool answered = false;
};
HeldResolver g_resolver;

int HoldTheLookup(const char*, const char*, const addrinfo*, addrinfo**)
{
    std::unique_lock lock(g_resolver.mutex);
    g_resolver.begun = true;
    g_resolver.changed.notify_all();
    g_resolver.changed.wait_for(lock, std::chrono::seconds(30), [] { return g_resolver.letGo; });
    g_resolver.answered = true;
    g_resolver.changed.notify_all();
    return EAI_AGAIN;
}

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
        ASSERT_EQ(platform->QueryInterface(IID_IQZScheduler2, reinterpret_cast<void**>(&scheduler2)), QZR_OK);
        g_pClipContext = platform;
        QZFileSourceHooks::SetContainerFormatHook(&MakeTitledContainer);
        QZGetEngineFactories().newAudioSession = []() -> CQZAudioSession* {
            g_pSession = new BlockHandingSession;
            return g_pSession;
        };
        view = std::make_shared<QZClientView>(CGRect{{0, 0}, {320, 240}});
        observer = std::make_shared<RecordingObserver>(scheduler2);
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
        QZFileSourceHooks::SetHTTPFileSystemHook(nullptr);
        g_pClipContext = nullptr;
        g_pSession = nullptr;
        QZReleaseAndNull(scheduler2);
        QZReleaseAndNull(scheduler);
        QZMediaPlatformObj::ReleaseMediaPlatform(platform);
        CQZClientEngine::SetClientEngineCallbacks(nullptr);
        g_preferences.clear();
        g_ulClipLength = 10000;
        std::lock_guard lock(g_hook.mutex);
        g_hook.inits = 0;
        g_hook.blocks = 0;
        g_hook.firstSample = 0;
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
    IQZScheduler2* scheduler2 = nullptr;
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

// The app lets go of its player inside the player's own notice that play stopped at the end: the
// player goes at once, and nothing more reaches the app from it (the conclusion that would have
// followed went to the app's link after the player had freed it).
TEST_F(ClientPlayerEndToEndTest, APlayerReleasedInsideItsStopNoticeTellsTheAppNothingMore)
{
    g_ulClipLength = 600;
    player = QZClientPlayer::initInView(view, observer);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->openWithURL(NSURL::fileURLWithPath(folder.Write("short.kd", ".KDF")), std::nullopt));
    std::shared_ptr<QZClientPlayer> held = player;
    player.reset();
    observer->releasedOnStop = &held;
    held->play();
    ASSERT_TRUE(observer->WaitFor([this] { return observer->Saw("released"); })) << observer->Text();
    // The engine's turns after the release run without the player.
    EXPECT_TRUE(OnEngineThread([] {}));
    const std::string text = observer->Text();
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), "released\n") << text;
    EXPECT_EQ(held, nullptr);
}

// The app lets go of its player on its own thread while the engine thread plays it: at the start
// of play, and as the clip ends (the engine thread stopping it and telling the app). Nothing may
// come from the engine side once the player is gone. That no step of the engine thread runs while
// it goes is what a thread-race checker sees of the rounds; each round is a race, so they repeat.
TEST_F(ClientPlayerEndToEndTest, APlayerReleasedOnTheAppThreadWhileTheEngineThreadPlaysItTellsTheAppNothingMore)
{
    g_ulClipLength = 200;
    const NSURL url = NSURL::fileURLWithPath(folder.Write("short.kd", ".KDF"));
    for (const bool atTheEnd : {false, true}) {
        for (int round = 0; round < 25; ++round) {
            auto released = std::make_shared<RecordingObserver>(scheduler2);
            auto held = QZClientPlayer::initInView(view, released);
            ASSERT_NE(held, nullptr);
            ASSERT_TRUE(held->openWithURL(url, std::nullopt));
            held->play();
            ASSERT_TRUE(released->WaitFor([&] { return released->Saw("state 2->4"); })) << released->Text();
            while (atTheEnd && held->position() + 50 < g_ulClipLength && held->contentState() == kPlayStatePlaying)
                std::this_thread::yield();
            held.reset();
            released->released = true;
            ASSERT_TRUE(OnEngineThread([] {}));
            EXPECT_EQ(released->noticesAfterRelease, 0) << (atTheEnd ? "at the end, " : "playing, ") << round
                                                          << "\n" << released->Text();
        }
    }
}

// Closing a player whose stream's host name is still being looked up returns at once on the app's
// thread: the lookup that does not answer is left to finish on its own.
TEST_F(ClientPlayerEndToEndTest, APlayerClosedWhileItsHostIsLookedUpLetsGoOfTheLookupAtOnce)
{
    RegisterHTTPFileSystem();
    unix_net_syscalls().getaddrinfo = HoldTheLookup;
    player = QZClientPlayer::initInView(view, observer);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->openWithURL(NSURL::URLWithString("http://held.test:9/clip.kd"), std::nullopt));
    player->play();
    {
        std::unique_lock lock(g_resolver.mutex);
        ASSERT_TRUE(g_resolver.changed.wait_for(lock, std::chrono::seconds(10), [] { return g_resolver.begun; }))
            << observer->Text();
    }
    player.reset();
    // The next player opens and is closed as quickly, its connection waiting for the network
    // thread that let go of the first one.
    auto next = QZClientPlayer::initInView(view, observer);
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(next->openWithURL(NSURL::URLWithString("http://held.test:9/clip.kd"), std::nullopt));
    next->play();
    next.reset();
    std::unique_lock lock(g_resolver.mutex);
    EXPECT_FALSE(g_resolver.answered) << "the close waited for the lookup";
    g_resolver.letGo = true;
    g_resolver.changed.notify_all();
    EXPECT_TRUE(g_resolver.changed.wait_for(lock, std::chrono::seconds(10), [] { return g_resolver.answered; }));
    unix_net_restore_syscalls();
}

TEST_F(ClientPlayerEndToEndTest, ANetworkURLIsContactedThenBuffersThenPlaysOnTheEngineSideThreads)
{
    RegisterHTTPFileSystem();
    HeldLoopbackServer server(".KDF" + sources_test::PatternBytes(4000));
    player = QZClientPlayer::initInView(view, observer);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->openWithURL(NSURL::URLWithString(server.URLFor("clip.kd")), std::nullopt));
    player->play();
    // The player's first tick finds its source's file still connecting.
    ASSERT_TRUE(observer->WaitFor([this] { return observer->Saw("contacting Contacting 127.0.0.1..."); }))
        << observer->Text();
    server.Open();
    ASSERT_TRUE(observer->WaitFor([this] { return observer->Saw("state 2->4"); })) << observer->Text();

    std::lock_guard lock(observer->mutex);
    // Inside the app's open: the track is not a local file, so the state becomes contacting,
    // and the group's title entry is emptied.
    const std::vector<std::string> opening = {"state 0->1", "title "};
    // Then the engine's ticks: the contacting text, the length and title as the renderers are
    // made, the end of contacting just before the change to buffering, buffering rising to 100
    // (one entry here) and playing once the time passes the mark.
    const std::vector<std::string> played = {"contacting Contacting 127.0.0.1...",
                                             "length 10000",
                                             "title Scripted Clip",
                                             "contacting ",
                                             "state 1->2",
                                             "buffering up to 100",
                                             "state 2->4"};
    std::vector<std::string> expected = opening;
    expected.insert(expected.end(), played.begin(), played.end());
    std::vector<std::string> seen;
    int last = -1;
    for (const std::string& entry : observer->log) {
        if (!seen.empty() && seen.back() == "state 2->4")
            break;
        if (entry.rfind("buffering ", 0) != 0) {
            seen.push_back(entry);
            last = -1;
            continue;
        }
        const int percent = std::stoi(entry.substr(10));
        EXPECT_GT(percent, last) << entry;
        if (last < 0)
            seen.push_back("");
        seen.back() = "buffering up to " + std::to_string(percent);
        last = percent;
    }
    EXPECT_EQ(seen, expected) << observer->Text();
    // The open's entries come on the app's thread; every later one on the engine thread or,
    // for a tick or time sync of the interrupt chain, on the scheduler's timer thread.
    for (size_t i = 0; i < observer->log.size(); ++i) {
        const ThreadKind kind = observer->entryKinds[i];
        if (i < opening.size())
            EXPECT_EQ(kind, ThreadKind::App) << observer->log[i];
        else
            EXPECT_TRUE(kind == ThreadKind::Engine || kind == ThreadKind::Timer) << observer->log[i];
    }
    EXPECT_EQ(player->contentState(), kPlayStatePlaying);
    EXPECT_EQ(player->length(), 10000u);
    EXPECT_EQ(player->title(), "Scripted Clip");
}

}  // namespace
