// The network services end to end on loopback, with the network thread and without: a
// resolver looks "localhost" up, a TCP socket connects to a listening socket of the same
// services, a mebibyte goes each way intact and in order, and both close.
#include "framework/net/network_services.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <string>
#include <vector>

#include "framework/net/listen_socket.h"
#include "framework/net/net_test_context.h"
#include "framework/net/tcp_socket.h"
#include "framework/runtime/qz_buffer.h"

namespace {

using net_test::NetTestContext;

class ServicesTestResponses final : public IQZTCPResponse, public IQZListenResponse, public IQZResolverResponse {
public:
    virtual ~ServicesTestResponses() { QZReleaseAndNull(accepted); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZTCPResponse), QZ_QI_ENTRY(IQZTCPResponse),
                                      QZ_QI_ENTRY(IQZListenResponse), QZ_QI_ENTRY(IQZResolverResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT ConnectDone(QZRESULT status) override
    {
        connects.push_back(status);
        return QZR_OK;
    }
    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer) override
    {
        if (QZ_FAILED(status)) {
            readFailure = status;
            return QZR_OK;
        }
        largestRead = std::max<size_t>(largestRead, pBuffer->GetSize());
        received.append(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize());
        if (keepReading && socket)
            socket->Read(4096);
        return QZR_OK;
    }
    QZRESULT WriteReady(QZRESULT) override
    {
        ++writeReady;
        return QZR_OK;
    }
    QZRESULT Closed(QZRESULT) override { return QZR_OK; }
    QZRESULT NewConnection(QZRESULT status, IQZTCPSocket* pSocket) override
    {
        if (QZ_SUCCEEDED(status) && !accepted) {
            pSocket->AddRef();
            accepted = pSocket;
        }
        return QZR_OK;
    }
    QZRESULT GetHostByNameDone(QZRESULT status, uint32_t ulAddress) override
    {
        lookups.push_back({status, ulAddress});
        return QZR_OK;
    }

    std::vector<QZRESULT> connects;
    std::vector<std::pair<QZRESULT, uint32_t>> lookups;
    std::string received;
    size_t largestRead = 0;
    QZRESULT readFailure = QZR_OK;
    int writeReady = 0;
    bool keepReading = true;
    IQZTCPSocket* socket = nullptr;
    IQZTCPSocket* accepted = nullptr;
};

template <class T>
T* ServicesTestMake()
{
    auto* object = new T;
    object->AddRef();
    return object;
}

IQZBuffer* ServicesTestBuffer(const std::string& bytes)
{
    auto* buffer = new CQZBuffer;
    buffer->AddRef();
    buffer->Set(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    return buffer;
}

std::string ServicesTestPattern(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(seed >> 16);
    }
    return bytes;
}

class NetworkServicesTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        QZNetResetPreferenceState();
        context->AddRef();
        context->Preferences()->SetText("NetworkThreading", Threaded() ? "1" : "0");
        ASSERT_EQ(QZNetworkServices::Create(context, services), QZR_OK);
    }
    void TearDown() override
    {
        services->Close();
        services->Release();
        EXPECT_FALSE(ThreadEngine::Exists());
        context->Close();
        context->Release();
        conn::m_bNetworkThreading = false;
    }
    bool Threaded() const { return GetParam(); }
    bool Pump(const std::function<bool()>& done) { return context->PumpUntil(done, !Threaded()); }

    NetTestContext* context = new NetTestContext;
    QZNetworkServices* services = nullptr;
};

TEST_P(NetworkServicesTest, ResolverListenerAndSocketMoveAMebibyteEachWay)
{
    auto* responses = ServicesTestMake<ServicesTestResponses>();
    IQZResolver* resolver = nullptr;
    ASSERT_EQ(services->CreateResolver(resolver), QZR_OK);
    ASSERT_EQ(resolver->Init(responses), QZR_OK);
    ASSERT_EQ(resolver->GetHostByName("localhost"), QZR_OK);
    EXPECT_EQ(resolver->GetHostByName("localhost"), QZR_UNEXPECTED);
    ASSERT_TRUE(Pump([&] { return !responses->lookups.empty(); }));
    EXPECT_EQ(responses->lookups[0], std::make_pair(QZR_OK, 0x7F000001u));
    EXPECT_EQ(conn::m_bNetworkThreading.load(), Threaded());
    EXPECT_EQ(ThreadEngine::Exists(), Threaded());

    IQZListenSocket* listener = nullptr;
    ASSERT_EQ(services->CreateListenSocket(listener), QZR_OK);
    IQZSetSocketOption* options = nullptr;
    ASSERT_EQ(listener->QueryInterface(IID_IQZSetSocketOption, reinterpret_cast<void**>(&options)), QZR_OK);
    EXPECT_EQ(options->SetOption(QZ_SOCKOPT_BROADCAST, 1), QZR_NOTIMPL);
    options->Release();
    ASSERT_EQ(listener->Init(htonl(0x7F000001), 0, responses), QZR_OK);
    const uint16_t port = static_cast<QZListenSocket*>(listener)->GetLocalPort();
    ASSERT_NE(port, 0);

    auto* clientResponses = ServicesTestMake<ServicesTestResponses>();
    IQZTCPSocket* client = nullptr;
    ASSERT_EQ(services->CreateTCPSocket(client), QZR_OK);
    clientResponses->socket = client;
    ASSERT_EQ(client->Init(clientResponses), QZR_OK);
    ASSERT_EQ(client->Connect("127.0.0.1", port), QZR_OK);
    ASSERT_TRUE(Pump([&] { return !clientResponses->connects.empty() && responses->accepted; }));
    EXPECT_EQ(clientResponses->connects[0], QZR_OK);
    IQZTCPSocket* server = responses->accepted;
    server->AddRef();
    auto* serverResponses = ServicesTestMake<ServicesTestResponses>();
    serverResponses->socket = server;
    ASSERT_EQ(server->Init(serverResponses), QZR_OK);

    uint32_t address = 0;
    uint16_t clientPort = 0;
    uint16_t peerPort = 0;
    EXPECT_EQ(server->GetLocalAddress(address), QZR_OK);
    EXPECT_EQ(address, 0x7F000001u);
    EXPECT_EQ(client->GetLocalPort(clientPort), QZR_OK);
    EXPECT_EQ(server->GetForeignPort(peerPort), QZR_OK);
    EXPECT_NE(clientPort, 0);
    EXPECT_EQ(peerPort, clientPort);

    const size_t kSize = 1 << 20;
    const std::string up = ServicesTestPattern(kSize, 1);
    const std::string down = ServicesTestPattern(kSize, 2);
    // Pieces of every size, one of them larger than a whole send queue.
    size_t offset = 0;
    for (size_t piece : {100u, 40000u, 16000u, 5u}) {
        while (offset < kSize) {
            const size_t n = std::min(piece, kSize - offset);
            IQZBuffer* upBuffer = ServicesTestBuffer(up.substr(offset, n));
            IQZBuffer* downBuffer = ServicesTestBuffer(down.substr(offset, n));
            EXPECT_EQ(client->Write(upBuffer), QZR_OK);
            EXPECT_EQ(server->Write(downBuffer), QZR_OK);
            upBuffer->Release();
            downBuffer->Release();
            offset += n;
            if (piece != 16000u)
                break;
        }
    }
    ASSERT_EQ(offset, kSize);
    ASSERT_EQ(server->Read(4096), QZR_OK);
    ASSERT_EQ(client->Read(4096), QZR_OK);
    EXPECT_EQ(client->Read(4096), QZR_UNEXPECTED);
    ASSERT_TRUE(Pump([&] {
        return serverResponses->received.size() >= kSize && clientResponses->received.size() >= kSize;
    }));
    EXPECT_TRUE(serverResponses->received == up);
    EXPECT_TRUE(clientResponses->received == down);
    EXPECT_LE(serverResponses->largestRead, 4096u);

    // The client goes; the server's pending read learns of it.
    client->Release();
    ASSERT_TRUE(Pump([&] { return QZ_FAILED(serverResponses->readFailure); }));
    server->Release();
    serverResponses->Release();
    clientResponses->Release();
    resolver->Release();
    listener->Release();
    responses->Release();
}

TEST_P(NetworkServicesTest, UnknownNamesAndRefusedConnectsReachTheResponse)
{
    auto* responses = ServicesTestMake<ServicesTestResponses>();
    IQZResolver* resolver = nullptr;
    ASSERT_EQ(services->CreateResolver(resolver), QZR_OK);
    EXPECT_EQ(resolver->Init(nullptr), QZR_UNEXPECTED);
    ASSERT_EQ(resolver->Init(responses), QZR_OK);
    ASSERT_EQ(resolver->GetHostByName("no-such-host.invalid"), QZR_OK);
    ASSERT_TRUE(Pump([&] { return !responses->lookups.empty(); }));
    EXPECT_EQ(responses->lookups[0], std::make_pair(QZR_DNR, 0u));
    // A new lookup after the answer starts again.
    ASSERT_EQ(resolver->GetHostByName("localhost"), QZR_OK);
    ASSERT_TRUE(Pump([&] { return responses->lookups.size() == 2; }));
    EXPECT_EQ(responses->lookups[1].first, QZR_OK);
    // A name the socket layer refuses at once (here an empty one) is answered too, and leaves
    // the resolver free for the next name.
    ASSERT_EQ(resolver->GetHostByName(""), QZR_OK);
    ASSERT_TRUE(Pump([&] { return responses->lookups.size() == 3; }));
    EXPECT_EQ(responses->lookups[2], std::make_pair(QZR_DNR, 0u));
    ASSERT_EQ(resolver->GetHostByName("localhost"), QZR_OK);
    ASSERT_TRUE(Pump([&] { return responses->lookups.size() == 4; }));
    EXPECT_EQ(responses->lookups[3].first, QZR_OK);

    IQZTCPSocket* named = nullptr;
    ASSERT_EQ(services->CreateTCPSocket(named), QZR_OK);
    auto* namedResponses = ServicesTestMake<ServicesTestResponses>();
    ASSERT_EQ(named->Init(namedResponses), QZR_OK);
    ASSERT_EQ(named->Connect("no-such-host.invalid", 80), QZR_OK);
    ASSERT_TRUE(Pump([&] { return !namedResponses->connects.empty(); }));
    EXPECT_EQ(namedResponses->connects[0], QZR_DNR);

    // A port nobody listens on: take one from a listener that has gone.
    IQZListenSocket* gone = nullptr;
    ASSERT_EQ(services->CreateListenSocket(gone), QZR_OK);
    ASSERT_EQ(gone->Init(htonl(0x7F000001), 0, responses), QZR_OK);
    const uint16_t port = static_cast<QZListenSocket*>(gone)->GetLocalPort();
    gone->Release();
    IQZTCPSocket* refused = nullptr;
    ASSERT_EQ(services->CreateTCPSocket(refused), QZR_OK);
    auto* refusedResponses = ServicesTestMake<ServicesTestResponses>();
    ASSERT_EQ(refused->Init(refusedResponses), QZR_OK);
    uint32_t address = 0;
    EXPECT_EQ(refused->GetLocalAddress(address), QZR_FAIL);
    ASSERT_TRUE(QZ_SUCCEEDED(refused->Connect("127.0.0.1", port)));
    ASSERT_TRUE(Pump([&] { return !refusedResponses->connects.empty(); }));
    EXPECT_EQ(refusedResponses->connects[0], QZR_NET_CONNECT);

    refused->Release();
    named->Release();
    refusedResponses->Release();
    namedResponses->Release();
    resolver->Release();
    responses->Release();
}

TEST_P(NetworkServicesTest, ReadBudgetFollowsThePreferences)
{
    struct Case {
        const char* maxBandwidth;
        const char* loadTest;
        uint32_t before;
        uint32_t after;
    } cases[] = {{"800000", nullptr, 0xFFFFFFFFu, 100000u},
                 {"800000", "1", 5000u, 0xFFFFFFFFu},
                 {"0", nullptr, 5000u, 5000u}};
    for (const Case& c : cases) {
        auto* prefs = new FakePreferences;
        prefs->AddRef();
        prefs->SetText("MaxBandwidth", c.maxBandwidth);
        if (c.loadTest)
            prefs->SetText("LoadTest", c.loadTest);
        conn::m_ulMaxBandwidth = c.before;
        QZTCPSocket::ApplyReadBudget(prefs);
        EXPECT_EQ(conn::m_ulMaxBandwidth.load(), c.after) << c.maxBandwidth;
        prefs->Release();
    }
    conn::m_ulMaxBandwidth = 0xFFFFFFFFu;
}

INSTANTIATE_TEST_SUITE_P(Threading, NetworkServicesTest, ::testing::Bool());

}  // namespace
