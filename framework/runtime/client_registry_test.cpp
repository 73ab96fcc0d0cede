#include "framework/runtime/client_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "framework/runtime/client_prop_watch.h"
#include "framework/runtime/registry_test_fakes.h"

namespace {

using registry_test::Event;
using registry_test::FakeContext;
using registry_test::FakeInterruptState;
using registry_test::FakeScheduler;
using registry_test::MakeString;
using registry_test::RecordingResponse;
using registry_test::Text;

// A registry on a context with a stand-in scheduler and interrupt state.
class ClientRegistryTest : public ::testing::Test {
protected:
    ClientRegistryTest()
    {
        m_pContext->AddRef();
        m_pRegistry->AddRef();
        m_pScheduler->AddRef();
        m_pState->AddRef();
        m_pContext->SetScheduler(m_pScheduler);
        m_pContext->SetInterruptState(m_pState);
        m_pRegistry->Init(m_pContext);
    }
    ~ClientRegistryTest() override
    {
        m_pRegistry->Release();
        m_pScheduler->Release();
        m_pState->Release();
        m_pContext->Release();
    }

    // A watch object told through the response.
    IQZPropWatch* NewWatch(RecordingResponse* response)
    {
        IQZPropWatch* watch = nullptr;
        EXPECT_EQ(m_pRegistry->CreatePropWatch(watch), QZR_OK);
        EXPECT_EQ(watch->Init(response), QZR_OK);
        return watch;
    }

    FakeContext* m_pContext = new FakeContext;
    QZClientRegistry* m_pRegistry = new QZClientRegistry;
    FakeScheduler* m_pScheduler = new FakeScheduler;
    FakeInterruptState* m_pState = new FakeInterruptState;
};

TEST_F(ClientRegistryTest, ForwardsToTheEngine)
{
    IQZRegistry* registry = nullptr;
    ASSERT_EQ(m_pRegistry->QueryInterface(IID_IQZRegistry, reinterpret_cast<void**>(&registry)), QZR_OK);
    const uint32_t comp = registry->AddComp("Player");
    const uint32_t value = registry->AddInt("Player.Bandwidth", 300);
    IQZBuffer* title = MakeString(m_pContext, "Title");
    const uint32_t text = registry->AddStr("Player.Title", title);
    EXPECT_EQ(registry->GetNumPropsAtRoot(), 3u);
    EXPECT_EQ(registry->GetNumPropsById(comp), 2u);
    EXPECT_EQ(registry->GetNumPropsByName("player"), 2u);
    EXPECT_EQ(registry->FindParentIdById(value), comp);
    EXPECT_EQ(registry->FindParentIdByName("Player.Title"), comp);
    EXPECT_EQ(registry->GetTypeById(text), PROP_TYPE_STRING);
    EXPECT_EQ(registry->GetId("PLAYER.TITLE"), text);

    int32_t number = 0;
    EXPECT_EQ(registry->SetIntById(value, 301), QZR_OK);
    EXPECT_EQ(registry->GetIntByName("Player.Bandwidth", number), QZR_OK);
    EXPECT_EQ(number, 301);

    // The string out-parameter is null first, also when the id is not in use.
    IQZBuffer* out = title;
    EXPECT_EQ(registry->GetStrById(99, out), QZR_FAIL);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(registry->GetStrByName("Player.Title", out), QZR_OK);
    EXPECT_EQ(Text(out), "Title");
    out->Release();

    IQZValues* list = nullptr;
    ASSERT_EQ(registry->GetPropListById(0, list), QZR_OK);
    uint32_t listed = 0;
    EXPECT_EQ(list->GetPropertyULONG32("Player", listed), QZR_OK);
    EXPECT_EQ(listed, comp);
    list->Release();

    EXPECT_EQ(registry->DeleteByName("Player"), comp);
    EXPECT_EQ(registry->GetNumPropsAtRoot(), 0u);
    title->Release();
    registry->Release();
}

TEST_F(ClientRegistryTest, CreatePropWatchFailsAfterClose)
{
    m_pRegistry->Close();
    IQZPropWatch* watch = nullptr;
    EXPECT_EQ(m_pRegistry->CreatePropWatch(watch), QZR_FAIL);
    EXPECT_EQ(watch, nullptr);
    EXPECT_EQ(m_pRegistry->AddInt("x", 1), 0u);
}

TEST_F(ClientRegistryTest, WatchRegistrationsAndTheirFailures)
{
    auto* response = new RecordingResponse;
    response->AddRef();
    IQZPropWatch* watch = nullptr;
    ASSERT_EQ(m_pRegistry->CreatePropWatch(watch), QZR_OK);
    EXPECT_EQ(watch->Init(nullptr), QZR_FAIL);
    EXPECT_EQ(watch->Init(response), QZR_OK);

    const uint32_t id = m_pRegistry->AddInt("Value", 0);
    EXPECT_EQ(watch->SetWatchByName("Missing"), 0u);
    EXPECT_EQ(watch->SetWatchById(77), 0u);
    EXPECT_EQ(watch->ClearWatchByName("Missing"), QZR_FAIL);
    EXPECT_EQ(watch->ClearWatchById(77), QZR_FAIL);
    EXPECT_EQ(watch->ClearWatchById(id), QZR_OK);

    // Twice on one id registers twice; one clear removes one registration.
    EXPECT_EQ(watch->SetWatchById(id), id);
    EXPECT_EQ(watch->SetWatchByName("value"), id);
    m_pRegistry->SetIntById(id, 1);
    EXPECT_EQ(response->Events(), (std::vector<Event>{{LOG_EVENT_MODIFIED, id, 0}, {LOG_EVENT_MODIFIED, id, 0}}));
    EXPECT_EQ(watch->ClearWatchById(id), QZR_OK);
    response->Clear();
    m_pRegistry->SetIntById(id, 2);
    EXPECT_EQ(response->EventCount(), 1u);

    // Clearing touches only this watch object's registrations.
    auto* other = new RecordingResponse;
    other->AddRef();
    IQZPropWatch* otherWatch = NewWatch(other);
    otherWatch->SetWatchById(id);
    otherWatch->SetWatchOnRoot();
    watch->SetWatchOnRoot();
    EXPECT_EQ(watch->ClearWatchById(id), QZR_OK);
    EXPECT_EQ(watch->ClearWatchById(id), QZR_OK);
    EXPECT_EQ(watch->ClearWatchOnRoot(), QZR_OK);
    response->Clear();
    m_pRegistry->SetIntById(id, 3);
    m_pRegistry->AddInt("Another", 0);
    EXPECT_EQ(response->EventCount(), 0u);
    EXPECT_EQ(other->EventCount(), 2u);

    otherWatch->ClearWatchById(id);
    otherWatch->ClearWatchOnRoot();
    otherWatch->Release();
    watch->Release();
    EXPECT_EQ(response->m_lRefCount.load(), 1);
    EXPECT_EQ(other->m_lRefCount.load(), 1);
    response->Release();
    other->Release();
}

TEST_F(ClientRegistryTest, InterruptSafeClientIsToldAtOnceAlsoAtInterruptTime)
{
    auto* response = new RecordingResponse(true, true);
    response->AddRef();
    IQZPropWatch* watch = NewWatch(response);
    const uint32_t id = m_pRegistry->AddInt("Value", 0);
    watch->SetWatchById(id);
    m_pState->SetAtInterrupt(true);
    m_pRegistry->SetIntById(id, 1);
    m_pState->SetAtInterrupt(false);
    EXPECT_EQ(response->Events(), (std::vector<Event>{{LOG_EVENT_MODIFIED, id, 0}}));
    EXPECT_EQ(m_pScheduler->Entered(), 0u);
    watch->ClearWatchById(id);
    watch->Release();
    response->Release();
}

TEST_F(ClientRegistryTest, QueuedChangesComeFirstAndTheScheduledDeliveryIsCancelled)
{
    // Answering IQZInterruptSafe with false counts as not safe.
    auto* response = new RecordingResponse(true, false);
    response->AddRef();
    IQZPropWatch* watch = NewWatch(response);
    const uint32_t a = m_pRegistry->AddInt("A", 0);
    const uint32_t b = m_pRegistry->AddInt("B", 0);
    watch->SetWatchById(a);
    watch->SetWatchById(b);

    m_pState->SetAtInterrupt(true);
    m_pRegistry->SetIntById(a, 1);
    m_pRegistry->DeleteById(b);
    m_pState->SetAtInterrupt(false);
    EXPECT_EQ(response->EventCount(), 0u);
    EXPECT_EQ(m_pScheduler->Entered(), 1u);
    EXPECT_EQ(m_pScheduler->Waiting(), 1u);

    m_pRegistry->SetIntById(a, 2);
    EXPECT_EQ(response->Events(), (std::vector<Event>{
                                       {LOG_EVENT_MODIFIED, a, 0}, {LOG_EVENT_DELETED, b, 0}, {LOG_EVENT_MODIFIED, a, 0}}));
    EXPECT_EQ(m_pScheduler->Waiting(), 0u);
    EXPECT_EQ(m_pScheduler->Removed(), 1u);

    watch->ClearWatchById(a);
    watch->ClearWatchById(b);
    EXPECT_EQ(m_pRegistry->GetTypeById(b), PROP_TYPE_UNKNOWN);
    // The delivery's reference on the watch object went with it: this is the last one.
    EXPECT_EQ(watch->Release(), 0u);
    EXPECT_EQ(response->m_lRefCount.load(), 1);
    response->Release();
}

TEST_F(ClientRegistryTest, ScheduledDeliveryKeepsAReleasedWatchObjectUntilItRuns)
{
    auto* response = new RecordingResponse;
    response->AddRef();
    IQZPropWatch* watch = NewWatch(response);
    const uint32_t comp = m_pRegistry->AddComp("Live");
    watch->SetWatchById(comp);

    m_pState->SetAtInterrupt(true);
    const uint32_t first = m_pRegistry->AddInt("Live.First", 0);
    const uint32_t second = m_pRegistry->AddInt("Live.Second", 0);
    m_pState->SetAtInterrupt(false);
    watch->ClearWatchById(comp);
    EXPECT_EQ(watch->Release(), 1u);
    EXPECT_EQ(response->EventCount(), 0u);

    EXPECT_EQ(m_pScheduler->RunAll(), 1u);
    EXPECT_EQ(response->Events(),
              (std::vector<Event>{{LOG_EVENT_ADDED, first, comp}, {LOG_EVENT_ADDED, second, comp}}));
    EXPECT_EQ(response->m_lRefCount.load(), 1);
    response->Release();
}

TEST_F(ClientRegistryTest, WithoutASchedulerQueuedChangesWaitForTheNextDirectOne)
{
    FakeContext* context = new FakeContext;
    context->AddRef();
    context->SetInterruptState(m_pState);
    auto* registry = new QZClientRegistry;
    registry->AddRef();
    registry->Init(context);
    auto* response = new RecordingResponse;
    response->AddRef();
    IQZPropWatch* watch = nullptr;
    ASSERT_EQ(registry->CreatePropWatch(watch), QZR_OK);
    watch->Init(response);
    const uint32_t id = registry->AddInt("V", 0);
    watch->SetWatchById(id);

    m_pState->SetAtInterrupt(true);
    registry->SetIntById(id, 1);
    m_pState->SetAtInterrupt(false);
    EXPECT_EQ(response->EventCount(), 0u);
    registry->SetIntById(id, 2);
    EXPECT_EQ(response->EventCount(), 2u);

    // Queued notifications of a dying watch object are dropped.
    m_pState->SetAtInterrupt(true);
    registry->SetIntById(id, 3);
    m_pState->SetAtInterrupt(false);
    watch->ClearWatchById(id);
    EXPECT_EQ(watch->Release(), 0u);
    EXPECT_EQ(response->EventCount(), 2u);
    EXPECT_EQ(response->m_lRefCount.load(), 1);

    response->Release();
    registry->Release();
    context->Release();
}

TEST_F(ClientRegistryTest, WatchObjectReleasedWithWatchesStillSetIsNeverCalled)
{
    auto* response = new RecordingResponse;
    response->AddRef();
    IQZPropWatch* watch = NewWatch(response);
    const uint32_t id = m_pRegistry->AddInt("Value", 0);
    const uint32_t comp = m_pRegistry->AddComp("Comp");
    watch->SetWatchById(id);
    watch->SetWatchById(comp);
    watch->SetWatchOnRoot();
    EXPECT_EQ(watch->Release(), 0u);
    // The client's response is let go with the watch object, not with the registrations.
    EXPECT_EQ(response->m_lRefCount.load(), 1);

    m_pRegistry->SetIntById(id, 1);
    m_pRegistry->AddInt("Comp.Child", 0);
    m_pState->SetAtInterrupt(true);
    m_pRegistry->SetIntById(id, 2);
    m_pState->SetAtInterrupt(false);
    EXPECT_EQ(m_pRegistry->DeleteById(id), id);
    EXPECT_EQ(response->EventCount(), 0u);
    EXPECT_EQ(m_pScheduler->Entered(), 0u);
    response->Release();
}

TEST_F(ClientRegistryTest, RespondingWithAFurtherChangeKeepsTheOrder)
{
    auto* response = new RecordingResponse;
    response->AddRef();
    IQZPropWatch* watch = NewWatch(response);
    const uint32_t a = m_pRegistry->AddInt("A", 0);
    const uint32_t b = m_pRegistry->AddInt("B", 0);
    watch->SetWatchById(a);
    watch->SetWatchById(b);
    // Told of A, the client writes B (not at interrupt time) from inside the delivery.
    response->onEvent = [&](const Event& e) {
        if (e.id == a && e.event == LOG_EVENT_MODIFIED)
            m_pRegistry->SetIntById(b, 9);
    };
    m_pState->SetAtInterrupt(true);
    m_pRegistry->SetIntById(a, 1);
    m_pRegistry->SetIntById(b, 1);
    m_pState->SetAtInterrupt(false);
    EXPECT_EQ(m_pScheduler->RunAll(), 1u);
    response->onEvent = nullptr;
    EXPECT_EQ(response->Events(), (std::vector<Event>{{LOG_EVENT_MODIFIED, a, 0},
                                                      {LOG_EVENT_MODIFIED, b, 0},
                                                      {LOG_EVENT_MODIFIED, b, 0}}));
    watch->ClearWatchById(a);
    watch->ClearWatchById(b);
    EXPECT_EQ(watch->Release(), 0u);
    response->Release();
}

// Additions on an interrupt thread are delivered by an engine-loop thread running the
// scheduler, while a direct change from the test thread flushes what is left.
TEST_F(ClientRegistryTest, InterruptThreadChangesReachTheClientInOrder)
{
    auto* response = new RecordingResponse;
    response->AddRef();
    IQZPropWatch* watch = NewWatch(response);
    const uint32_t comp = m_pRegistry->AddComp("Live");
    watch->SetWatchById(comp);

    std::atomic<bool> stop{false};
    std::thread engine([&] {
        while (m_pScheduler->WaitForEntry(stop))
            m_pScheduler->RunAll();
    });
    constexpr int kAdds = 200;
    std::vector<uint32_t> ids;
    std::thread interrupt([&] {
        m_pState->SetInterruptThread(std::this_thread::get_id());
        for (int i = 0; i < kAdds; ++i)
            ids.push_back(m_pRegistry->AddInt(("Live.p" + std::to_string(i)).c_str(), i));
    });
    interrupt.join();
    ids.push_back(m_pRegistry->AddInt("Live.last", 0));

    EXPECT_TRUE(response->WaitForCount(ids.size()));
    stop = true;
    m_pScheduler->Wake();
    engine.join();

    std::vector<Event> expected;
    for (uint32_t id : ids)
        expected.push_back({LOG_EVENT_ADDED, id, comp});
    EXPECT_EQ(response->Events(), expected);
    m_pScheduler->RunAll();
    watch->ClearWatchById(comp);
    EXPECT_EQ(watch->Release(), 0u);
    response->Release();
}

}  // namespace
