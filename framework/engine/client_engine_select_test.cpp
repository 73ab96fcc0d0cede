// The engine's select loop over a socket pair, platform events, and the extension-to-MIME
// lookup through a plug-in handler.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "framework/engine/counting_callback_test_fake.h"
#include "framework/runtime/generic_callback.h"
#include "tests/support/engine/engine_test_fixture.h"
#include "tests/support/framework_plugin_handler_fake.h"

namespace {

using engine_test::EngineTest;

// Checks descriptor dispatch, waits cut short by the scheduler, event delivery and the MIME
// lookup. The select tests share a connected socket pair, one end registered and the other written
// to, and a callback whose run count is the evidence. The event and MIME tests close the fixture's
// engine and make another, so that it works with their own context or plug-in handler.
class EngineSelectTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, m_fds), 0);
        callback = new CountingCallback;
        callback->AddRef();
        engine->GetErrorText(QZR_FAIL);
    }
    void TearDown() override
    {
        callback->Release();
        close(m_fds[0]);
        close(m_fds[1]);
        EngineTest::TearDown();
    }
    int ReadEnd() const { return m_fds[0]; }
    void MakeReadable() { ASSERT_EQ(write(m_fds[1], "x", 1), 1); }

    CountingCallback* callback = nullptr;

private:
    int m_fds[2] = {-1, -1};
};

TEST_F(EngineSelectTest, AReadableDescriptorEqualToNfdsRunsItsCallbackOnce)
{
    // Select below gets the descriptor itself as nfds, one less than select() needs: with
    // descriptor 5, passing 5 covers only 0 to 4. The callback runs only if the engine widens the
    // range.
    ASSERT_EQ(engine->Add(callback, ReadEnd(), QZ_SELECT_READ), QZR_OK);
    MakeReadable();
    timeval timeout{5, 0};
    EXPECT_EQ(engine->Select(ReadEnd(), nullptr, nullptr, nullptr, &timeout), 1);
    EXPECT_EQ(callback->calls, 1);
    EXPECT_EQ(LogOf("network."), (std::vector<std::string>{"network.add_select", "network.process_select"}));

    // The network object is made once.
    timeval none{0, 0};
    // The byte was not read, so the descriptor is still readable and the callback runs again, even
    // with nfds 0 and no waiting time.
    engine->Select(0, nullptr, nullptr, nullptr, &none);
    EXPECT_EQ(callback->calls, 2);
    EXPECT_EQ(LogOf("network.add_select").size(), 2u);
}

TEST_F(EngineSelectTest, RegistrationRules)
{
    EXPECT_EQ(engine->Add(callback, -1, QZ_SELECT_READ), QZR_INVALID_PARAMETER);
    EXPECT_EQ(engine->Add(callback, FD_SETSIZE, QZ_SELECT_READ), QZR_INVALID_PARAMETER);
    EXPECT_EQ(engine->Add(nullptr, ReadEnd(), QZ_SELECT_READ), QZR_INVALID_PARAMETER);
    ASSERT_EQ(engine->Add(callback, ReadEnd(), QZ_SELECT_READ), QZR_OK);
    // Naming a flag that was not registered fails as a whole: the read registration survives, as
    // the next removal shows.
    EXPECT_EQ(engine->Remove(ReadEnd(), QZ_SELECT_READ | QZ_SELECT_WRITE), QZR_FAIL);
    EXPECT_EQ(engine->Remove(ReadEnd(), QZ_SELECT_READ), QZR_OK);
    EXPECT_EQ(engine->Remove(ReadEnd(), QZ_SELECT_READ), QZR_FAIL);
    // Only the test's own reference is left, so Remove gave back the one held for the
    // registration.
    EXPECT_EQ(callback->m_lRefCount.load(), 1);
}

TEST_F(EngineSelectTest, TheWaitEndsAtTheSchedulersNextDueTimeAndADueCallbackKicks)
{
    IQZScheduler* scheduler = nullptr;
    ASSERT_EQ(engine->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&scheduler)), QZR_OK);
    const uint32_t handle = scheduler->RelativeEnter(callback, 20);
    ASSERT_NE(handle, 0u);
    const int kicks = platform->Kicker()->Kicks();
    // The limits are far apart so that a slow machine does not fail the test: ending within 10 of
    // the 30 seconds shows that the scheduler cut the wait.
    timeval timeout{30, 0};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(engine->Select(0, nullptr, nullptr, nullptr, &timeout), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // The scheduler's clock did not move, so its callback is not due yet: no kick.
    EXPECT_EQ(platform->Kicker()->Kicks(), kicks);

    scheduler->Remove(handle);
    scheduler->RelativeEnter(callback, 0);
    // A null timeout sets no limit of its own, so it is the due callback that ends this wait.
    EXPECT_EQ(engine->Select(0, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(platform->Kicker()->Kicks(), kicks + 1);
    platform->Pump();
    EXPECT_EQ(callback->calls, 1);
    scheduler->Release();
}

// A context that lends the platform's services but has a core mutex and a site event handler
// of its own, both recording into one log.
class EventContext final : public IQZMutex, public IQZSiteEventHandler {
public:
    EventContext(IUnknown* pPlatform, std::vector<std::string>* pLog) : m_pPlatform(pPlatform), m_pLog(pLog) {}
    virtual ~EventContext() = default;
    // Answers for the mutex and the site event handler itself and counts those requests. Others go
    // to the platform, which counts its own reference, hence the return before AddRef.
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IQZMutex)) {
            ++mutexAsked;
            *out = static_cast<IQZMutex*>(this);
        } else if (IsEqualGUID(iid, IID_IQZSiteEventHandler)) {
            ++handlerAsked;
            *out = static_cast<IQZSiteEventHandler*>(this);
        } else if (IsEqualGUID(iid, IID_IUnknown)) {
            *out = static_cast<IQZMutex*>(this);
        } else {
            return m_pPlatform->QueryInterface(iid, out);
        }
        AddRef();
        return QZR_OK;
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Lock() override { return m_pLog->push_back("lock"), QZR_OK; }
    QZRESULT TryLock() override { return QZR_OK; }
    QZRESULT Unlock() override { return m_pLog->push_back("unlock"), QZR_OK; }
    // Reads the event without a null test, which holds because the engine withholds null events
    // from the handler.
    QZRESULT EventOccurred(const QZPlatformEvent* pEvent) override
    {
        return m_pLog->push_back("handler(" + std::to_string(pEvent->event) + ")"), QZR_OK;
    }
    int mutexAsked = 0;
    int handlerAsked = 0;

private:
    IUnknown* m_pPlatform;
    std::vector<std::string>* m_pLog;
};

TEST_F(EngineTest, EventOccurredLocksDeliversAndKicks)
{
    CloseEngine();
    std::vector<std::string> log;
    auto* context = new EventContext(platform, &log);
    context->AddRef();
    MakeEngine(false);
    engine->RegisterContext(static_cast<IQZMutex*>(context));
    Create();
    const int kicks = platform->Kicker()->Kicks();

    QZPlatformEvent event;
    event.event = 7;
    EXPECT_EQ(engine->EventOccurred(&event), QZR_OK);
    EXPECT_EQ(engine->EventOccurred(nullptr), QZR_OK);
    EXPECT_EQ(engine->EventOccurred(&event), QZR_OK);
    // The handler's entry follows "unlock" because it is called outside the mutex. The null event
    // in the middle leaves only a lock and unlock pair.
    EXPECT_EQ(log, (std::vector<std::string>{"lock", "unlock", "handler(7)", "lock", "unlock", "lock", "unlock",
                                             "handler(7)"}));
    // Two real events but one lookup: the engine kept the handler.
    EXPECT_EQ(context->handlerAsked, 1);
    // Three kicks for three calls, as the null event kicks too.
    EXPECT_EQ(platform->Kicker()->Kicks(), kicks + 3);
    CloseEngine();
    ReleaseCreated();
    context->Release();
}

TEST_F(EngineTest, MapFromExtToMimeKeepsTheAnswerValidUntilTheNextCall)
{
    const char* mime = "untouched";
    // No plug-in handler is installed yet, which is an error, unlike an extension that no plug-in
    // claims.
    EXPECT_EQ(engine->MapFromExtToMime("kdr", mime), QZR_FAIL);

    CloseEngine();
    auto* handler = new mirovo::testing::FakePlugin2Handler;
    handler->AddRef();
    handler->AddPlugin({{"PluginType", "PLUGIN_FILE_FORMAT"}, {"FileExtensions", "kdr|kda"},
                        {"FileMime", "application/x-kaldor"}},
                       [] { return static_cast<IUnknown*>(nullptr); });
    handler->AddPlugin({{"PluginType", "PLUGIN_FILE_FORMAT"}, {"FileExtensions", "asf"}, {"FileMime", "video/x-ms-asf"}},
                       [] { return static_cast<IUnknown*>(nullptr); });
    // Claims mp3 as a renderer, to show that the plug-in type is tested as well as the extension.
    handler->AddPlugin({{"PluginType", "PLUGIN_RENDERER"}, {"FileExtensions", "mp3"}, {"FileMime", "audio/mpeg"}},
                       [] { return static_cast<IUnknown*>(nullptr); });
    platform->SetPluginHandler(handler);
    MakeEngine();

    ASSERT_EQ(engine->MapFromExtToMime("asf", mime), QZR_OK);
    EXPECT_STREQ(mime, "video/x-ms-asf");
    // Read again after the call returned: the information holding it is still referenced.
    EXPECT_EQ(std::string(mime), "video/x-ms-asf");

    // Unclaimed, or claimed by a plug-in that is not a file format: untouched.
    for (const char* extension : {"ogg", "mp3"}) {
        // Set afresh because the earlier answer need not outlive the next call. QZR_OK alone does
        // not mean a match, so a caller has to preset the pointer to tell.
        mime = "untouched";
        EXPECT_EQ(engine->MapFromExtToMime(extension, mime), QZR_OK);
        EXPECT_STREQ(mime, "untouched") << extension;
    }
    CloseEngine();
    platform->SetPluginHandler(nullptr);
    handler->Release();
}

} // namespace
