// The RTSP adapter over the project's RTSP client against the loopback RTSP server: one
// session from setup to teardown, with a seek, driven as the network source drives it.
#include <gtest/gtest.h>

#include "framework/net/net_results.h"
#include "framework/net/net_test_context.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/sources/rtsp_protocol.h"
#include "tests/support/rtsp/loopback_rtsp_server.h"

namespace {

using net_test::NetTestContext;
using rtsp_test::LoopbackRTSPServer;

// The test context whose class factory also makes the RTSP client, as the media platform's does.
class ClientMakingContext final : public IQZCommonClassFactory {
public:
    // The inner context is taken through QZHeld and given back in the destructor, after the
    // factory asked from it.
    explicit ClientMakingContext(NetTestContext* pInner) : m_pInner(QZHeld(pInner))
    {
        m_pFactory = QZQueryAs<IQZCommonClassFactory>(m_pInner, IID_IQZCommonClassFactory);
    }
    virtual ~ClientMakingContext()
    {
        QZReleaseAndNull(m_pFactory);
        QZReleaseAndNull(m_pInner);
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IQZCommonClassFactory)) {
            AddRef();
            *out = static_cast<IQZCommonClassFactory*>(this);
            return QZR_OK;
        }
        // Interfaces other than the class factory, such as the preferences, come from the inner
        // context; the factory is answered above so that the RTSP client can be made here.
        return m_pInner->QueryInterface(iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT CreateInstance(const GUID& clsid, void** ppObject) override
    {
        // Other class ids go straight to the inner factory, so this wrapper changes the making of
        // one class and nothing else.
        if (!IsEqualGUID(clsid, IID_IQZRTSPClientProtocol))
            return m_pFactory->CreateInstance(clsid, ppObject);
        // The client is given this wrapper as its context, not the inner one. AddRef and Release
        // bracket the query, so the caller is left with just the reference QueryInterface gave,
        // and a failed query leaves none behind.
        IUnknown* pClient = MakeRTSPClientProtocol(this);
        pClient->AddRef();
        QZRESULT result = pClient->QueryInterface(clsid, ppObject);
        pClient->Release();
        return result;
    }
    QZRESULT CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown*) override
    {
        // The outer object is ignored: what is made here is not aggregated.
        return CreateInstance(clsid, ppObject);
    }

private:
    NetTestContext* m_pInner;
    IQZCommonClassFactory* m_pFactory = nullptr;
};

// Counts and lists what the adapter reports, for the test to wait on and compare. Questions about
// headers, registry and player get empty answers, so the session runs on the adapter's defaults.
class LoopbackSource final : public QZProtocolSource {
public:
    explicit LoopbackSource(IUnknown* pContext) : context(pContext) {}
    IUnknown* ProtocolContext() override { return context; }
    IQZValues* RequestHeaders() override { return nullptr; }
    IQZRequest* Request() override { return nullptr; }
    std::string RequestURL() override { return {}; }
    IQZRegistry* Registry() override { return nullptr; }
    uint32_t StatisticsId() override { return 0; }
    bool FileHeaderPending() override { return false; }
    const std::vector<std::string>& InformationLog() override { return log; }
    QZSessionReportFigures SessionFigures() override { return {}; }
    void ReportError(QZRESULT status) override { errors.push_back(status); }
    // The comma records the mode first and then yields QZR_OK; the counters below work the same
    // way.
    QZRESULT TransportStarted(int32_t lMode) override { return started.push_back(lMode), QZR_OK; }
    QZRESULT TransportSucceeded(int32_t lMode, uint16_t) override { return succeeded = lMode, QZR_OK; }
    QZRESULT FileHeaderReady(IQZValues*) override { return ++fileHeaders, QZR_OK; }
    QZRESULT HeaderCallback(IQZValues*) override { return ++streamHeaders, QZR_OK; }
    QZRESULT SetOption(uint32_t, uint32_t) override { return QZR_OK; }
    QZRESULT SetCookie(const char*) override { return QZR_OK; }
    // The wait does not run out here, so process() does not reach its transport time-out results,
    // and an idle pass that fails has another cause.
    bool CheckTransportTimeout(uint32_t) override { return false; }
    void StartDataWait(bool) override {}
    void StopDataWait() override {}
    QZRESULT SetRedirectURL(const char*, const char*, uint16_t, const char*) override { return QZR_OK; }
    QZRESULT HandleStreamDone(QZRESULT, uint16_t) override { return QZR_OK; }
    QZRESULT SetEndOfClip(bool) override { return ++endOfClip, QZR_OK; }
    QZRESULT SetReconnectInfo(IQZValues*) override { return QZR_OK; }
    QZRESULT Initialize() override { return ++initialized, QZR_OK; }
    void SetStreamPreroll(uint16_t, uint32_t) override {}
    // The event belongs to the source once handed over, so it is deleted even though nothing is
    // read from it.
    QZRESULT EventReady(CQZEvent* pEvent) override
    {
        delete pEvent;
        return QZR_OK;
    }

    // Not held: the test keeps its own reference to the context until the source has gone out of
    // scope.
    IUnknown* context;
    std::vector<std::string> log;
    std::vector<QZRESULT> errors;
    std::vector<int32_t> started;
    // Stays -1 unless TransportSucceeded is called, which is what the three transport cases
    // expect.
    int32_t succeeded = -1;
    int fileHeaders = 0;
    int streamHeaders = 0;
    int initialized = 0;
    int endOfClip = 0;
};

// One way of carrying the session: the mode and mask given to the adapter, the transports
// the source hears started and the one it hears succeeded.
struct TransportCase {
    const char* name;
    int32_t lMode;
    uint32_t ulMask;
    std::vector<int32_t> started;
    int32_t succeeded;
};

class RTSPProtocolLoopback : public ::testing::TestWithParam<TransportCase> {};

// The UDP cases expect mode 1 to be started twice, TCP expects mode 2 once. The case name becomes
// part of the test's name, so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Transports, RTSPProtocolLoopback,
                         ::testing::Values(
                             // UDP asked for, TCP allowed: the client's UDP set-up is accepted as UDP.
                             TransportCase{"UdpPreferred", 1, 31, {1, 1}, -1},
                             // UDP alone.
                             TransportCase{"UdpOnly", 1, 2, {1, 1}, -1},
                             // TCP: interleaved on the control connection.
                             TransportCase{"Tcp", 2, 4, {2}, -1}),
                         [](const ::testing::TestParamInfo<TransportCase>& info) { return info.param.name; });

// Runs set-up, first play, pause, seek, second play and stop against the loopback server, once for
// each transport. It is skipped where the server can't be started.
TEST_P(RTSPProtocolLoopback, PlaysSeeksAndTearsDownOverTheClientEngine)
{
    const TransportCase& transport = GetParam();
    std::string why;
    LoopbackRTSPServer* server = LoopbackRTSPServer::Shared(&why);
    if (!server)
        GTEST_SKIP() << "no loopback RTSP server: " << why;
    QZNetResetPreferenceState();
    auto* inner = new NetTestContext;
    inner->AddRef();
    inner->Preferences()->SetText("NetworkThreading", "0");
    auto* context = new ClientMakingContext(inner);
    context->AddRef();
    {
        // The inner scope ends the source before the context is released; the adapter, which
        // points at the source, is released as the scope's last step.
        LoopbackSource source(context);
        auto* protocol = new RTSPProtocol(&source);
        protocol->AddRef();
        // Runs an idle pass on each turn, as the session advances from there. An error also ends
        // the wait, so a true result does not mean that the condition was met: source.errors has
        // to be looked at as well.
        auto pump = [&](const std::function<bool()>& done) {
            return inner->PumpUntil(
                [&] {
                    EXPECT_EQ(protocol->process_idle(), QZR_OK);
                    return done() || !source.errors.empty();
                },
                true);
        };
        // The transport is chosen before setup.
        protocol->set_transport(transport.lMode, transport.ulMask);
        ASSERT_EQ(protocol->setup("127.0.0.1", "/wav", server->Port(), true, false, false, 0), QZR_OK);
        ASSERT_TRUE(pump([&] { return source.initialized > 0; }));
        ASSERT_TRUE(source.errors.empty()) << std::hex << source.errors[0];
        EXPECT_EQ(source.fileHeaders, 1);
        EXPECT_EQ(source.streamHeaders, 1);
        EXPECT_EQ(source.started, transport.started);
        EXPECT_EQ(source.succeeded, transport.succeeded);

        // Collects the times of stream 0 until there are at least count in all. The total carries
        // over between calls, so the list must be cleared before a fresh count. GetEvent hands
        // over each event, which is deleted here.
        std::vector<uint32_t> times;
        auto take = [&](size_t count) {
            return pump([&] {
                CQZEvent* event = nullptr;
                while (protocol->GetEvent(0, event) == QZR_OK && event) {
                    times.push_back(event->time);
                    delete event;
                }
                return times.size() >= count;
            });
        };
        // The first resume, with end 0, asks for play from 0 to 0xFFFFFFFF.
        ASSERT_EQ(protocol->resume(0), QZR_OK);
        ASSERT_TRUE(take(20));
        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_GE(times[i], times[i - 1]);
        EXPECT_LT(times.front(), 100u);
        EXPECT_GT(times.back(), times.front());

        // As the session is already paused when the seek is resumed, resume() skips its own pause
        // request and asks for play from 4000 at once.
        protocol->pause();
        protocol->seek(4000, 0);
        // The times from before the seek would otherwise satisfy the count of 10 without a new
        // packet.
        times.clear();
        ASSERT_EQ(protocol->resume(0), QZR_OK);
        ASSERT_TRUE(take(10));
        // The bounds are put on the last of the new times, so the packets just after the seek need
        // not start exactly at 4000.
        EXPECT_GE(times.back(), 4000u);
        EXPECT_LT(times.back(), 5500u);
        EXPECT_TRUE(source.errors.empty());
        protocol->stop();
        protocol->Release();
    }
    // The wrapper goes first, since it holds the inner context and its factory; the inner context
    // is closed while the test's own reference still keeps it alive.
    context->Release();
    inner->Close();
    inner->Release();
}

} // namespace
