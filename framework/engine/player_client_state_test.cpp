#include "framework/engine/player_client_state.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/registry_test_fakes.h"

namespace {

using registry_test::FakeContext;
using registry_test::FakeInterruptState;
using registry_test::FakeScheduler;

class StateLog final : public IQZClientStateAdviseSink {
public:
    virtual ~StateLog() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZClientStateAdviseSink), QZ_QI_ENTRY(IQZClientStateAdviseSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT OnStateChange(uint16_t unOld, uint16_t unNew) override
    {
        changes.emplace_back(unOld, unNew);
        return QZR_OK;
    }
    std::vector<std::pair<int, int>> changes;
};

class PlayerClientStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine->AddRef();
        interrupt->AddRef();
        scheduler->AddRef();
        engine->SetInterruptState(interrupt);
        engine->SetScheduler(scheduler);
        fanOut->AddRef();
        fanOut->Init(engine);
        sink->AddRef();
        fanOut->AddClientStateAdviseSink(sink);
        factory->AddRef();
    }
    void TearDown() override
    {
        fanOut->Release();
        sink->Release();
        factory->Release();
        interrupt->Release();
        scheduler->Release();
        engine->Release();
    }
    IQZValues* MakeValues(const std::vector<std::pair<const char*, uint32_t>>& entries)
    {
        IQZValues* values = nullptr;
        EXPECT_EQ(factory->CreateInstance(IID_IQZValues, reinterpret_cast<void**>(&values)), QZR_OK);
        for (const auto& [key, value] : entries)
            values->SetPropertyULONG32(key, value);
        return values;
    }

    FakeContext* engine = new FakeContext;
    FakeInterruptState* interrupt = new FakeInterruptState;
    FakeScheduler* scheduler = new FakeScheduler;
    CQZClientStateAdviseSink* fanOut = new CQZClientStateAdviseSink;
    StateLog* sink = new StateLog;
    CQZMiniCCF* factory = new CQZMiniCCF;
    QZPlayerClientState state{fanOut};
};

using Changes = std::vector<std::pair<int, int>>;

TEST_F(PlayerClientStateTest, PrefetchedIsAlwaysEnteredThroughPrefetching)
{
    state.clientState = QZ_CLIENT_STATE_OPENED;
    state.SetClientState(QZ_CLIENT_STATE_PREFETCHED);
    EXPECT_EQ(sink->changes, (Changes{{4, 5}, {5, 6}}));
    EXPECT_EQ(state.GetState(), QZ_CLIENT_STATE_PREFETCHED);
    sink->changes.clear();
    state.SetClientState(QZ_CLIENT_STATE_PREFETCHED);
    EXPECT_TRUE(sink->changes.empty()) << "the current state again tells nothing";
    state.SetClientState(QZ_CLIENT_STATE_PLAYING);
    EXPECT_EQ(sink->changes, (Changes{{6, 7}}));
}

TEST_F(PlayerClientStateTest, HaltInConnectedHaltsOnEnteringConnectedUntilResume)
{
    state.clientState = QZ_CLIENT_STATE_CONNECTING;
    state.SetClientState(QZ_CLIENT_STATE_CONNECTED);
    EXPECT_FALSE(state.halted);

    state.clientState = QZ_CLIENT_STATE_CONNECTING;
    state.haltInConnected = true;
    state.SetClientState(QZ_CLIENT_STATE_CONNECTED);
    EXPECT_TRUE(state.halted);
    EXPECT_EQ(sink->changes, (Changes{{1, 2}, {1, 2}}));
    EXPECT_EQ(state.Resume(), QZR_OK);
    EXPECT_FALSE(state.halted);
}

TEST_F(PlayerClientStateTest, SetConfigAppliesOnlyTheFirstKeyItHolds)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, uint32_t>> entries;
        bool halt;
        bool loop;
        uint16_t finishMode;
    };
    const Case cases[] = {
        {"halt before finish mode", {{"FinishMode", 2}, {"HaltInConnected", 1}}, true, false, 0},
        {"looping", {{"LoopingInCurrentTrack", 7}, {"FinishMode", 2}}, false, true, 0},
        {"restart to prefetched", {{"RestartToPrefetched", 1}}, false, false, 1},
        {"restart to prefetched out of range", {{"RestartToPrefetched", 2}, {"FinishMode", 1}}, false, false, 0},
        {"finish mode", {{"FinishMode", 2}}, false, false, 2},
        {"finish mode out of range", {{"FinishMode", 3}}, false, false, 0},
        {"none of the keys", {{"Other", 1}}, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZPlayerClientState fresh(nullptr);
        IQZValues* values = MakeValues(c.entries);
        EXPECT_EQ(fresh.SetConfig(values), QZR_OK);
        values->Release();
        EXPECT_EQ(fresh.haltInConnected, c.halt);
        EXPECT_EQ(fresh.loopCurrentGroup, c.loop);
        EXPECT_EQ(fresh.finishMode, c.finishMode);
    }
    EXPECT_EQ(state.SetConfig(nullptr), QZR_OK);
}

} // namespace
