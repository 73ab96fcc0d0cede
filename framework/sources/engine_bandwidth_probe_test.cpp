// The engine's bandwidth probe as the engine makes it: over stand-in network services a full
// probe hands its estimate to the preferred-transport manager through the engine's own sink;
// over the real socket shim the probe's socket options are refused, and that failure reaches
// the sinks while the transport manager hears nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "framework/engine/client_engine.h"
#include "framework/sources/client_net_services_shim.h"
#include "tests/support/engine/fake_engine_factories.h"
#include "tests/support/engine/fake_media_platform.h"
#include "tests/support/probe_network_fakes.h"

namespace {

using engine_test::FakeMediaPlatform;
using engine_test::ScopedFakeEngineFactories;
using probe_test::FakeProbeNetServices;
using probe_test::kProbeReplyHeader;
using probe_test::ProbePacket;

// Takes no part in the probe: it records the completion reports it is given, so a test can check
// what the engine's calibrator told an outside sink.
class ProbeOutcomes final : public IQZAutoBWCalibrationAdviseSink {
public:
    virtual ~ProbeOutcomes() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry table[] = {QZ_QI_UNKNOWN_ENTRY(IQZAutoBWCalibrationAdviseSink),
                                    QZ_QI_ENTRY(IQZAutoBWCalibrationAdviseSink)};
        return QIFind(table, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT AutoBWCalibrationStarted(const char*) override { return QZR_OK; }
    QZRESULT AutoBWCalibrationDone(QZRESULT status, uint32_t ulBandwidth) override
    {
        done.emplace_back(status, ulBandwidth);
        return QZR_OK;
    }
    // One entry per completion report, in order of arrival. The tests compare the whole vector, so
    // a repeated report fails them just as a wrong one does.
    std::vector<std::pair<QZRESULT, uint32_t>> done;
};

class EngineBandwidthProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fakes have replaced the engine's factories. The calibrator's factory is put back to
        // the default before an engine is made, so the probe under test is the real one while its
        // surroundings stay fake.
        QZGetEngineFactories().newCalibrator = QZDefaultEngineFactories().newCalibrator;
        // Names the server the probe contacts. Its port, 8554, is the one the first test passes to
        // Resolve.
        platform->Preferences()->SetText("AutoBWDetectionServers", "127.0.0.1:8554");
        outcomes->AddRef();
    }
    void TearDown() override
    {
        // The engine goes first, while the sink and the platform it was given still hold the
        // fixture's references. A test that has already closed it loses nothing, since CloseEngine
        // returns at once on a null engine.
        CloseEngine();
        outcomes->Release();
        platform->Close();
        platform->Release();
    }
    // The engine on the platform with the network family given; its calibrator, told to
    // the test's sink too.
    IQZAutoBWCalibration* MakeEngine(IQZNetServices* pNet)
    {
        EXPECT_EQ(QZDLL_CreateEngine(engine), QZR_OK);
        IQZContextUser* contextUser = nullptr;
        engine->QueryInterface(IID_IQZContextUser, reinterpret_cast<void**>(&contextUser));
        // The context and the network family must be in place before CreatePlayer below, because
        // the first player sets off the engine's initialisation.
        contextUser->RegisterContext(platform);
        contextUser->Release();
        IQZOverrideDefaultServices* overrides = nullptr;
        engine->QueryInterface(IID_IQZOverrideDefaultServices, reinterpret_cast<void**>(&overrides));
        overrides->OverrideServices(pNet);
        overrides->Release();
        // The engine initialises itself, and adds its own sink, for its first player.
        EXPECT_EQ(engine->CreatePlayer(player), QZR_OK);
        IQZAutoBWCalibration* calibration = nullptr;
        engine->QueryInterface(IID_IQZAutoBWCalibration, reinterpret_cast<void**>(&calibration));
        if (calibration) {
            calibration->AddAutoBWCalibrationSink(outcomes);
            // The pointer returned below carries no reference of its own: callers must not release
            // it, nor use it once the engine is closed. It is null when the engine does not answer
            // the interface.
            calibration->Release();
        }
        return calibration;
    }
    void CloseEngine()
    {
        if (!engine)
            return;
        if (player) {
            // The player leaves the engine before the fixture's reference to it is dropped, and
            // the engine is closed last.
            engine->ClosePlayer(player);
            QZReleaseAndNull(player);
        }
        QZDLL_CloseEngine(engine);
        engine = nullptr;
    }
    std::vector<std::string> TransportLog() const
    {
        std::vector<std::string> entries;
        // A match at position 0 means the line starts with the prefix, so other calls logged by
        // the fakes do not disturb the comparison.
        std::copy_if(fakes.log.begin(), fakes.log.end(), std::back_inserter(entries),
                     [](const std::string& line) { return line.rfind("transport.SetAutoBW", 0) == 0; });
        return entries;
    }

    ScopedFakeEngineFactories fakes;
    FakeMediaPlatform* platform = FakeMediaPlatform::Make();
    IQZClientEngine* engine = nullptr;
    IQZPlayer* player = nullptr;
    ProbeOutcomes* outcomes = new ProbeOutcomes;
};

TEST_F(EngineBandwidthProbeTest, AProbeGivesThePreferredTransportManagerItsEstimate)
{
    auto* net = new FakeProbeNetServices(platform);
    // The test's own reference keeps the fake network alive past CloseEngine; it is given back on
    // the last line.
    net->AddRef();
    IQZAutoBWCalibration* calibration = MakeEngine(net);
    ASSERT_NE(calibration, nullptr);
    ASSERT_EQ(calibration->StartAutoBWCalibration(), QZR_OK);
    // The fake moves one step at a time by hand: the lookup must be answered before there is a
    // socket to connect, and the socket must connect before the request can be checked.
    net->Resolve(8554);
    ASSERT_NE(net->socket, nullptr);
    net->socket->Event(QZ_SOCK_EVENT_CONNECT, QZR_OK);
    EXPECT_EQ(net->socket->written.rfind("GET /ABD HTTP/1.0\r\n", 0), 0u);
    net->socket->Deliver(kProbeReplyHeader, 0);
    // The times passed in rise by 15625 a packet, from 1000000 for sequence 0 to 1453125 for
    // sequence 29. With fixed sizes and times the estimate can be compared exactly.
    for (uint8_t sequence = 0; sequence < 30; ++sequence)
        net->socket->Deliver(ProbePacket(sequence, 1200), 1000000 + 15625u * sequence);
    EXPECT_EQ(outcomes->done, (std::vector<std::pair<QZRESULT, uint32_t>>{{QZR_OK, 619}}));
    EXPECT_EQ(TransportLog(), std::vector<std::string>{"transport.SetAutoBWDetectionValue(619)"});
    CloseEngine();
    net->Release();
}

TEST_F(EngineBandwidthProbeTest, OverTheRealShimTheRefusedOptionEndsTheProbe)
{
    auto* shim = new CQZClientNetServicesShim;
    shim->AddRef();
    ASSERT_EQ(shim->RegisterContext(platform), QZR_OK);
    IQZAutoBWCalibration* calibration = MakeEngine(shim);
    ASSERT_NE(calibration, nullptr);
    ASSERT_EQ(calibration->StartAutoBWCalibration(), QZR_OK);
    // The lookup and the socket's reports come from the network thread through the scheduler.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Callbacks run when the platform is pumped, so the test has to keep pumping while the network
    // thread works. The deadline turns a report that does not come into a failed comparison
    // instead of a hang.
    while (outcomes->done.empty() && std::chrono::steady_clock::now() < deadline) {
        platform->Pump(0);
        std::this_thread::yield();
    }
    EXPECT_EQ(outcomes->done, (std::vector<std::pair<QZRESULT, uint32_t>>{{QZR_FAIL, 0}}));
    EXPECT_TRUE(TransportLog().empty());
    CloseEngine();
    // The shim is closed after the engine that was using it, and the test's reference goes last.
    shim->Close();
    shim->Release();
}

}  // namespace
