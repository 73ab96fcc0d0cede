// A .wmv file opened by URL in a real player on the fake platform: the file source's local
// file system, the ASF plug-in in the source's hook, and the Windows Media renderers (stand-ins)
// given their stream headers and every packet in time order, then the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "framework/engine/player_road_test_fixture.h"
#include "framework/formats/asf/asf_file_format.h"
#include "framework/runtime/qz_validator.h"
#include "framework/sources/file_source_hooks.h"
#include "tests/support/media_fixtures.h"

namespace {

using engine_test::FakeRenderer;
using engine_test::PlayerRoadTest;

std::vector<uint32_t> EndToEndTimes(const FakeRenderer* renderer, const std::string& name)
{
    std::vector<uint32_t> times;
    for (const std::string& call : renderer->Calls(name))
        times.push_back(static_cast<uint32_t>(std::strtoul(call.c_str() + name.size() + 1, nullptr, 10)));
    return times;
}

class AsfEndToEndTest : public PlayerRoadTest {
protected:
    void SetUp() override
    {
        PlayerRoadTest::SetUp();
        InstallASFFileFormatHook();
        validator = new QZValidator(platform);
        validator->AddRef();
        engine->Offer(IID_IQZValidator, validator);
        player->bRealFileSources = true;
    }
    void TearDown() override
    {
        PlayerRoadTest::TearDown();
        QZFileSourceHooks::SetASFFormatHook(nullptr);
        validator->Release();
    }

    QZValidator* validator = nullptr;
};

TEST_F(AsfEndToEndTest, AWmvFilePlaysToItsEndOnTheWindowsMediaRenderers)
{
    const std::string path = mediaFixturePath(MediaFixture::WMV2WMAV2);
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(player->OpenURL(("file://" + path).c_str()), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return !sinks->errors.empty() || player->IsDone(); }, 5000));
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors[0];
    for (const char* name : {"wma", "wmv"}) {
        SCOPED_TRACE(name);
        FakeRenderer* renderer = Renderer(name);
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->Count("OnHeader"), 1);
        const std::vector<uint32_t> packets = EndToEndTimes(renderer, "OnPacket");
        ASSERT_GE(packets.size(), 9u);
        for (size_t i = 1; i < packets.size(); ++i)
            EXPECT_LE(packets[i - 1], packets[i]);
        EXPECT_EQ(renderer->Count("OnEndofPackets"), 1);
    }
}

}  // namespace
