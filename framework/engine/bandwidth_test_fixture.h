// The fixture of the bandwidth manager's tests: a media platform on the hand-moved tick clock,
// a fake engine over it as the manager's context (preferences, class factory, registry, and
// what a test offers), a fake source host, a manager, and scripted network sources with a
// simulated transport each, made from fake stream objects and torn down again (unregistered,
// their transports dropped, cleaned up and released) at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/engine/asm/asm_source_info.h"
#include "framework/engine/asm/asm_stream_info.h"
#include "framework/engine/bandwidth_manager.h"
#include "tests/support/engine/fake_bandwidth_stream.h"
#include "tests/support/engine/fake_engine.h"
#include "tests/support/engine/fake_media_platform.h"
#include "tests/support/engine/fake_source_host.h"
#include "tests/support/engine/simulated_transport.h"

namespace engine_test {

class BandwidthTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = FakeMediaPlatform::Make();
        context = FakeEngine::Make(platform);
        host = new FakeSourceHost(platform);
        host->AddRef();
        manager = QZSM::Create();
        manager->AddRef();
        Pref("MaxBandwidth", "10485800");
    }
    void TearDown() override
    {
        for (ScriptedNetworkSource* source : m_sources) {
            manager->UnRegisterSource(source);
            source->transport->Drop();
            source->DoCleanup(0);
            source->Stop();
            source->Release();
        }
        m_sources.clear();
        manager->Release();
        host->Release();
        context->Release();
        platform->Close();
        platform->Release();
    }

    void Pref(const std::string& name, const std::string& value) { platform->Preferences()->SetText(name, value); }

    // A network source on the host whose streams are the fake streams (held by the source);
    // the fixture keeps one reference.
    ScriptedNetworkSource* Source(const std::vector<FakeBandwidthStream*>& streams, SourceScript script = {})
    {
        auto* source = new ScriptedNetworkSource(std::move(script));
        source->AddRef();
        m_sources.push_back(source);
        EXPECT_EQ(source->Init(host, 0), QZR_OK);
        for (FakeBandwidthStream* stream : streams)
            source->AddFakeStream(static_cast<IQZStream2*>(stream));
        return source;
    }
    // A fake stream owned by the source it is given to.
    static FakeBandwidthStream* Stream(uint16_t unNumber, std::vector<float> thresholds, uint32_t ulFixed = 0)
    {
        return new FakeBandwidthStream(unNumber, std::move(thresholds), ulFixed);
    }
    ScriptedNetworkSource* Registered(const std::vector<FakeBandwidthStream*>& streams, SourceScript script = {})
    {
        ScriptedNetworkSource* source = Source(streams, std::move(script));
        EXPECT_EQ(manager->RegisterSource(source, context), QZR_OK);
        return source;
    }
    ASMSourceInfo* Record(ScriptedNetworkSource* source) const { return manager->FindRecord(source); }
    // Moves the tick clock.
    void Advance(uint32_t ulMs) { platform->Pump(ulMs); }

    FakeMediaPlatform* platform = nullptr;
    FakeEngine* context = nullptr;
    FakeSourceHost* host = nullptr;
    QZSM* manager = nullptr;

private:
    std::vector<ScriptedNetworkSource*> m_sources;
};

} // namespace engine_test
