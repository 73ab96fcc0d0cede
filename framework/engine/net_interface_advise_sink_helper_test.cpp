// The link to network-interface change notices: its failures, the callback, re-linking and
// the sink it leaves behind.
#include <gtest/gtest.h>

#include <memory>

#include "framework/engine/net_interface_advise_sink_helper.h"
#include "tests/support/engine/fake_engine.h"
#include "tests/support/engine/fake_media_platform.h"
#include "tests/support/engine/fake_net_interfaces.h"

namespace engine_test {
namespace {

QZRESULT CountCall(void* pUserData)
{
    ++*static_cast<int*>(pUserData);
    return QZR_OK;
}

TEST(NetInterfaceLinkTest, LinksOnceAndLetsGo)
{
    FakeMediaPlatform* platform = FakeMediaPlatform::Make();
    FakeEngine* context = FakeEngine::Make(platform);
    int told = 0;
    auto link = std::make_unique<QZNetInterfaceAdviseSinkHelper>();
    EXPECT_EQ(link->Init(nullptr, &told, CountCall), QZR_INVALID_PARAMETER);
    EXPECT_EQ(link->Init(context, nullptr, CountCall), QZR_INVALID_PARAMETER);
    EXPECT_EQ(link->Init(context, &told, nullptr), QZR_INVALID_PARAMETER);
    EXPECT_EQ(link->Init(context, &told, CountCall), QZR_NOINTERFACE);
    EXPECT_TRUE(link->NeedsInit());

    auto* interfaces = new FakeNetInterfaces;
    context->Offer(IID_IQZNetInterfaces, interfaces);
    interfaces->refuseSinks = true;
    EXPECT_EQ(link->Init(context, &told, CountCall), QZR_FAIL);
    EXPECT_TRUE(link->NeedsInit());
    interfaces->refuseSinks = false;

    ASSERT_EQ(link->Init(context, &told, CountCall), QZR_OK);
    EXPECT_FALSE(link->NeedsInit());
    interfaces->AnnounceChange();
    EXPECT_EQ(told, 1);
    // Linking again leaves the earlier link.
    ASSERT_EQ(link->Init(context, &told, CountCall), QZR_OK);
    ASSERT_EQ(interfaces->sinks.All().size(), 1u);
    interfaces->AnnounceChange();
    EXPECT_EQ(told, 2);

    // The link takes its sink off when it goes; a sink still held elsewhere calls nobody.
    IQZNetInterfacesAdviseSink* kept = interfaces->sinks.All().front();
    kept->AddRef();
    link.reset();
    EXPECT_TRUE(interfaces->sinks.All().empty());
    EXPECT_EQ(kept->NetInterfacesUpdated(), QZR_OK);
    EXPECT_EQ(told, 2);
    kept->Release();
    context->Release();
    platform->Close();
    platform->Release();
}

} // namespace
} // namespace engine_test
