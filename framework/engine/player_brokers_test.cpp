// The service objects a player makes: what each object answers, and the references the
// holders keep.
#include "framework/engine/player_brokers.h"

#include <gtest/gtest.h>

#include "framework/engine/player_test_fixture.h"
#include "framework/runtime/qz_thread_objects.h"

namespace {

uint32_t BrokerRefCount(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

bool Answers(IUnknown* object, const GUID& iid)
{
    void* found = reinterpret_cast<void*>(1);
    const QZRESULT result = object->QueryInterface(iid, &found);
    if (QZ_FAILED(result)) {
        EXPECT_EQ(found, nullptr);
        return false;
    }
    static_cast<IUnknown*>(found)->Release();
    return true;
}

TEST(BrokerShells, EachAnswersItsOwnInterfaces)
{
    auto* persistent = new QZPersistentComponentManager(nullptr);
    auto* viewPorts = new QZViewPortManager(nullptr);
    auto* navigator = new PlayerHyperNavigate;
    struct Row {
        const char* name;
        IUnknown* object;
        const GUID* iid;
        bool answered;
    };
    const Row rows[] = {
        {"persistent", static_cast<IQZGroupSink*>(persistent), &IID_IQZPersistentComponentManager, true},
        {"persistent", static_cast<IQZGroupSink*>(persistent), &IID_IQZGroupSink, true},
        {"viewports", viewPorts, &IID_IQZViewPortManager, true},
        {"navigator", static_cast<IQZHyperNavigate*>(navigator), &IID_IQZHyperNavigate2, true},
        {"navigator", static_cast<IQZHyperNavigate*>(navigator), &IID_IQZHyperNavigateHint, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.object->AddRef();
        EXPECT_EQ(Answers(row.object, *row.iid), row.answered);
    }
    for (const Row& row : rows)
        row.object->Release();
}

TEST(BrokerShells, HoldersReleaseWhatTheyHoldOnClose)
{
    auto* mutex = new CQZMutex;
    mutex->AddRef();
    {
        _CQZAuthenticationRequests requests(mutex);
        EXPECT_EQ(requests.GetMutex(), mutex);
        EXPECT_EQ(BrokerRefCount(mutex), 2u);
    }
    EXPECT_EQ(mutex->Release(), 0u);
}

} // namespace
