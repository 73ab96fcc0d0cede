// The RTSP client protocol object, as the protocol adapter drives it, against the loopback
// RTSP server.
#include "framework/sources/rtsp_client_protocol.h"

#include <gtest/gtest.h>

#include "framework/net/net_results.h"
#include "framework/net/net_test_context.h"
#include "framework/runtime/query_helpers.h"
#include "framework/sources/sdp_test_helpers.h"
#include "tests/support/rtsp/loopback_rtsp_server.h"

namespace {

using net_test::NetTestContext;
using rtsp_test::LoopbackRTSPServer;

// Answers each step with the next request, as the adapter does, and records the calls.
class DrivingSink final : public IQZRTSPResponseSink {
public:
    virtual ~DrivingSink() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZRTSPResponseSink), QZ_QI_ENTRY(IQZRTSPResponseSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT InitDone(QZRESULT status) override { return Log("InitDone", status); }
    QZRESULT HandleOptionsResponse(QZRESULT status, IQZValues* pHeaders) override
    {
        hadOptionsHeaders = pHeaders != nullptr;
        Log("Options", status);
        return client->RequestStreamDescription("/wav", nullptr);
    }
    QZRESULT HandleWWWAuthentication(QZRESULT status, IQZValues*) override { return Log("Authentication", status); }
    QZRESULT HandleStreamDescriptionResponse(QZRESULT status, IQZValues*, const std::vector<IQZValues*>* pStreams,
                                             IQZValues*) override
    {
        Log("Description", status);
        if (QZ_FAILED(status) || !pStreams)
            return status;
        streams = pStreams->size();
        mimeType = SdpTestString((*pStreams)[0], "MimeType").value_or("");
        return client->RequestSetup(transports.data(), static_cast<uint32_t>(transports.size()), nullptr);
    }
    QZRESULT HandleSetupResponse(QZRESULT status) override
    {
        Log("Setup", status);
        return QZ_SUCCEEDED(status) ? client->RequestPlay(0, 0xFFFFFFFF, 0) : status;
    }
    QZRESULT HandlePlayResponse(QZRESULT status) override { return Log("Play", status); }
    QZRESULT HandleTeardownResponse(QZRESULT status) override { return Log("Teardown", status); }
    QZRESULT HandleSetParameterRequest(uint32_t, const char* pszName, IQZBuffer* pBuffer) override
    {
        parameters.push_back(std::string(pszName) + "=" +
                             std::string(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize()));
        return QZR_OK;
    }
    QZRESULT HandleSetParameterRequest(const char* pszName, const char* pszValue, const char* pszContent) override
    {
        parameters.push_back(std::string(pszName) + " " + pszValue + " " + pszContent);
        return QZR_OK;
    }
    QZRESULT HandleSetParameterResponse(QZRESULT) override { return QZR_OK; }
    QZRESULT HandleSetParameterResponseWithValues(QZRESULT, IQZValues*) override { return QZR_OK; }
    QZRESULT HandleRedirectRequest(const char*, uint32_t) override { return Log("Redirect", QZR_OK); }
    QZRESULT HandleUseProxyRequest(const char*) override { return QZR_OK; }
    QZRESULT HandleAlertRequest(QZRESULT, int32_t, const char*) override { return QZR_OK; }
    QZRESULT HandlePacket(QZRESULT, const char*, IQZPacket*) override { return QZR_OK; }
    QZRESULT HandleProtocolError(QZRESULT status) override { return Log("ProtocolError", status); }
    QZRESULT HandleStreamDone(QZRESULT status, uint16_t) override { return Log("StreamDone", status); }
    QZRESULT HandleSourceDone() override { return QZR_OK; }
    QZRESULT HandlePrerollChange(uint32_t, uint32_t) override { return QZR_OK; }

    QZRESULT Log(const std::string& name, QZRESULT status)
    {
        calls.push_back(QZ_SUCCEEDED(status) ? name : name + " failed");
        lastStatus = status;
        return QZR_OK;
    }

    IQZRTSPClientProtocol* client = nullptr;
    std::vector<RTSPTransportEntry> transports;
    std::vector<std::string> calls;
    // The server's set-parameter requests as "name=buffer" or "name value content".
    std::vector<std::string> parameters;
    QZRESULT lastStatus = QZR_OK;
    bool hadOptionsHeaders = false;
    size_t streams = 0;
    std::string mimeType;
};

// A stage ahead of the client's queues: records the times of the packets it is given and
// passes them on to its next stage only while it is told to.
class HoldingFilter final : public RawPacketFilter {
public:
    virtual ~HoldingFilter() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {{&IID_IUnknown, static_cast<IUnknown*>(this)}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT FilterPacket(IQZPacket* pPacket) override
    {
        seen.push_back(pPacket->GetTime());
        return pass && next ? next->FilterPacket(pPacket) : QZR_OK;
    }
    QZRESULT SetFilterResponse(RawPacketFilter* pNext) override
    {
        next = pNext;
        return QZR_OK;
    }

    RawPacketFilter* next = nullptr;
    bool pass = false;
    std::vector<uint32_t> seen;
};

class RTSPClientProtocolLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        server = LoopbackRTSPServer::Shared(&why);
        if (!server)
            GTEST_SKIP() << "no loopback RTSP server: " << why;
        QZNetResetPreferenceState();
        context->AddRef();
        context->Preferences()->SetText("NetworkThreading", "0");
        IUnknown* made = MakeRTSPClientProtocol(context);
        made->AddRef();
        client = QZQueryAs<IQZRTSPClientProtocol>(made, IID_IQZRTSPClientProtocol);
        made->Release();
        sink->AddRef();
        sink->client = client;
    }
    void TearDown() override
    {
        if (client) {
            client->Shutdown();
            client->Release();
        }
        sink->Release();
        context->Close();
        context->Release();
    }
    bool Pump(const std::function<bool()>& done) { return context->PumpUntil(done, true); }
    void Transports(std::initializer_list<int32_t> types)
    {
        for (int32_t type : types) {
            RTSPTransportEntry entry;
            entry.type = type;
            sink->transports.push_back(entry);
        }
    }

    LoopbackRTSPServer* server = nullptr;
    NetTestContext* context = new NetTestContext;
    IQZRTSPClientProtocol* client = nullptr;
    DrivingSink* sink = new DrivingSink;
};

TEST_F(RTSPClientProtocolLoopback, OneSessionInTheAdaptersOrderWithPacketsTaken)
{
    Transports({2, 4, 7, 5, 3, 9});
    ASSERT_EQ(client->OpenSession(context, "127.0.0.1", server->Port(), sink, false, nullptr, nullptr, false, 0, 0,
                                  "/wav"),
              QZR_OK);
    ASSERT_TRUE(Pump([&] { return !sink->calls.empty() && (sink->calls.back() == "Play" ||
                                                           sink->calls.back().find("failed") != std::string::npos); }));
    EXPECT_EQ(sink->calls, (std::vector<std::string>{"InitDone", "Options", "Description", "Setup", "Play"}));
    EXPECT_TRUE(sink->hadOptionsHeaders);
    EXPECT_EQ(sink->streams, 1u);
    EXPECT_EQ(sink->mimeType, "audio/L16");
    EXPECT_EQ(client->GetAcceptedTransport(), kAcceptedTCP);

    std::vector<uint32_t> times;
    ASSERT_TRUE(Pump([&] {
        IQZPacket* packet = nullptr;
        while (client->TakePacket(0, packet) == QZR_OK) {
            times.push_back(packet->GetTime());
            packet->Release();
        }
        return times.size() >= 20;
    }));
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i], times[i - 1]);
    EXPECT_GT(times.back(), times.front());
    EXPECT_TRUE(client->HasReceivedData());
    IQZPacket* none = nullptr;
    EXPECT_EQ(client->TakePacket(7, none), QZR_NO_DATA);
    EXPECT_EQ(client->RequestTeardown(), QZR_OK);
}

TEST_F(RTSPClientProtocolLoopback, ReceivedPacketsPassThroughTheInstalledFilterFirst)
{
    auto* filter = new HoldingFilter;
    filter->AddRef();
    EXPECT_EQ(client->InstallPacketFilter(filter), QZR_OK);
    EXPECT_NE(filter->next, nullptr);
    Transports({5, 3, 9});
    ASSERT_EQ(client->OpenSession(context, "127.0.0.1", server->Port(), sink, false, nullptr, nullptr, false, 0, 0,
                                  "/wav"),
              QZR_OK);
    ASSERT_TRUE(Pump([&] { return filter->seen.size() >= 5 || sink->lastStatus != QZR_OK; }));
    // What the filter keeps back never reaches the queues.
    IQZPacket* packet = nullptr;
    EXPECT_EQ(client->TakePacket(0, packet), QZR_NO_DATA);
    filter->pass = true;
    const size_t held = filter->seen.size();
    std::vector<uint32_t> taken;
    ASSERT_TRUE(Pump([&] {
        while (client->TakePacket(0, packet) == QZR_OK) {
            taken.push_back(packet->GetTime());
            packet->Release();
        }
        return taken.size() >= 5;
    }));
    ASSERT_GE(filter->seen.size(), held + taken.size());
    EXPECT_EQ(taken, std::vector<uint32_t>(filter->seen.begin() + static_cast<std::ptrdiff_t>(held),
                                           filter->seen.begin() + static_cast<std::ptrdiff_t>(held + taken.size())));
    // Shutting down takes the client out of the filter's path.
    client->Shutdown();
    EXPECT_EQ(filter->next, nullptr);
    filter->Release();
}

TEST_F(RTSPClientProtocolLoopback, TheServersSetParameterRequestsReachTheAdapter)
{
    Transports({5, 3, 9});
    ASSERT_EQ(client->OpenSession(context, "127.0.0.1", server->Port(), sink, false, nullptr, nullptr, false, 0, 0,
                                  "/wav"),
              QZR_OK);
    // A server asks on a session that is set up and playing.
    ASSERT_TRUE(Pump([&] { return !sink->calls.empty() && (sink->calls.back() == "Play" ||
                                                           sink->calls.back().find("failed") != std::string::npos); }));
    ASSERT_EQ(sink->calls.back(), "Play");
    auto* engineSink = static_cast<CQZRTSPClientProtocol*>(client);
    QZRTSPMessage lines;
    lines.isResponse = false;
    lines.method = "SET_PARAMETER";
    lines.headers = {{"CSeq", "4"}, {"Session", "12345"}, {"Content-Type", "text/parameters"}};
    lines.body = "MaximumASMBandwidth: 500000\r\nOther : x \r\nno colon\r\n";
    engineSink->OnServerRequest(lines);
    QZRTSPMessage converted;
    converted.isResponse = false;
    converted.method = "SET_PARAMETER";
    converted.headers = {{"CSeq", "5"}, {"Content-Type", "base64"}, {"DataConvertBuffer", "1"}, {"Content-Length", "8"}};
    converted.body = "Y29udg==";
    engineSink->OnServerRequest(converted);
    QZRTSPMessage other = converted;
    other.method = "ANNOUNCE";
    engineSink->OnServerRequest(other);
    EXPECT_EQ(sink->parameters, (std::vector<std::string>{"MaximumASMBandwidth=500000", "Other=x",
                                                          "DataConvertBuffer 1 Y29udg=="}));
}

TEST_F(RTSPClientProtocolLoopback, ADatagramOnlyTransportListIsRefused)
{
    // Datagram transports need the UDP sockets of the socket layer, which this build lacks.
    Transports({2, 4, 7});
    ASSERT_EQ(client->OpenSession(context, "127.0.0.1", server->Port(), sink, false, nullptr, nullptr, false, 0, 0,
                                  "/wav"),
              QZR_OK);
    ASSERT_TRUE(Pump([&] { return sink->calls.size() >= 4; }));
    EXPECT_EQ(sink->calls[3], "Setup failed");
    EXPECT_EQ(sink->lastStatus, QZR_NET_UDP);
}

TEST_F(RTSPClientProtocolLoopback, AProxyNotYetNamedOrAnEmptyHostIsRefused)
{
    EXPECT_EQ(client->OpenSession(context, "127.0.0.1", server->Port(), sink, true, nullptr, nullptr, false, 0, 0, "/wav"),
              QZR_NOTIMPL);
    EXPECT_EQ(client->OpenSession(context, "", server->Port(), sink, false, nullptr, nullptr, false, 0, 0, "/wav"),
              QZR_INVALID_PARAMETER);
}

} // namespace
