// Secure TCP sockets against a TLS server on loopback (OpenSSL on the server's side too), with
// the network thread and without: a verified peer gets the request and its answer comes back
// whole; an expired, wrongly named or unknown-issuer certificate fails the connect before any
// request leaves; a stream cut in the middle of a record fails the read; the engine comes from
// the class factory; and what the engine and the transport functions answer for failures.
#include "framework/net/secure_conn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "framework/net/net_test_context.h"
#include "framework/net/network_services.h"
#include "framework/net/openssl_engine.h"
#include "framework/net/tcp_socket.h"
#include "framework/runtime/factory_class_table.h"
#include "framework/runtime/qz_buffer.h"
#include "tests/support/loopback_tls_layer.h"

namespace {

using net_test::NetTestContext;

// Keeps what the socket reports so that the tests can look at it between pumps: each connect
// result, the joined data and the last read failure.
class SecureTestResponse final : public IQZTCPResponse {
public:
    virtual ~SecureTestResponse() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZTCPResponse), QZ_QI_ENTRY(IQZTCPResponse)};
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
        // A null buffer marks a read that failed, and only then is the status kept. bReadDone is
        // set in both cases and shows that no read is outstanding.
        if (pBuffer)
            data.append(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize());
        else
            failure = status;
        bReadDone = true;
        return QZR_OK;
    }
    QZRESULT WriteReady(QZRESULT) override { return QZR_OK; }
    QZRESULT Closed(QZRESULT) override { return QZR_OK; }

    std::vector<QZRESULT> connects;
    std::string data;
    bool bReadDone = false;
    QZRESULT failure = QZR_OK;
};

// The returned buffer carries one reference, which the caller has to release.
IQZBuffer* SecureTestBuffer(const std::string& bytes)
{
    auto* buffer = new CQZBuffer;
    buffer->AddRef();
    buffer->Set(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    return buffer;
}

// Fills the body with a pattern that makes lost or shifted blocks visible. The i / 7 term
// stretches the repeat from 256 to 1792 bytes, so dropping a 16384-byte block, which is 256 places
// out of step, doesn't match. Position 7, for example, holds (917 + 1) & 0xFF = 150.
std::string SecureTestBody(size_t size)
{
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i)
        body[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return body;
}

// The parameter chooses the threading: true runs the sockets with the network thread, false has
// the pump poll them.
class SecureSocketTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        QZNetResetPreferenceState();
        context->AddRef();
        // Threading and the CA file are chosen before the services are created, so no socket made
        // from them starts under other settings.
        context->Preferences()->SetText("NetworkThreading", GetParam() ? "1" : "0");
        context->Preferences()->SetText("SSLCAFile", tls_test::TestCertificates().caFile.c_str());
        ASSERT_EQ(QZNetworkServices::Create(context, services), QZR_OK);
        response->AddRef();
    }
    void TearDown() override
    {
        // A test that stopped at a failed ASSERT still has its socket; it has to let go of the
        // response before the rest is taken down.
        if (socket)
            ReleaseSocket();
        response->Release();
        services->Close();
        services->Release();
        context->Close();
        context->Release();
        // A static member, which would otherwise carry the threaded mode into the next test.
        conn::m_bNetworkThreading = false;
    }
    bool Pump(const std::function<bool()>& done) { return context->PumpUntil(done, !GetParam()); }
    // Lets the socket go and pumps until it let go of the response (a socket holding an
    // unsent request keeps itself until the write fails).
    void ReleaseSocket()
    {
        socket->Release();
        socket = nullptr;
        // The one reference left is the fixture's own, taken in SetUp.
        EXPECT_TRUE(Pump([&] { return response->m_lRefCount == 1; }));
    }
    // A secure socket connecting to the server on 127.0.0.1 with the request already written,
    // the peer's name set when one is given.
    void Start(const LoopbackScriptedServer& server, const char* pszPeerName, const std::string& request)
    {
        ASSERT_EQ(services->CreateTCPSocket(socket), QZR_OK);
        ASSERT_EQ(socket->Init(response), QZR_OK);
        IQZTCPSecureSocket* pSecure = nullptr;
        ASSERT_EQ(socket->QueryInterface(IID_IQZTCPSecureSocket, reinterpret_cast<void**>(&pSecure)), QZR_OK);
        // Chosen before Connect, which needs to know whether to put the engine in between.
        EXPECT_EQ(pSecure->SetSecure(true), QZR_OK);
        if (pszPeerName) {
            EXPECT_EQ(pSecure->SetSecureHost(pszPeerName), QZR_OK);
        }
        pSecure->Release();
        // The server is reached by address, so without a peer name the certificate has to be valid
        // for 127.0.0.1.
        ASSERT_EQ(socket->Connect("127.0.0.1", static_cast<uint16_t>(server.port())), QZR_OK);
        IQZBuffer* pBuffer = SecureTestBuffer(request);
        // Written without waiting for ConnectDone, so the request is already queued while the peer
        // is being verified. The refusal test relies on this to show that it stays back.
        EXPECT_EQ(socket->Write(pBuffer), QZR_OK);
        pBuffer->Release();
    }
    // Reads until a read fails; true when the condition held on the way.
    bool ReadUntil(const std::function<bool()>& done)
    {
        // The caller issues the first Read; after that, each delivery clears the flag and asks for
        // up to 16384 bytes more. A failure also ends the pump, so the condition is asked once
        // more at the end to tell the two outcomes apart.
        return Pump([&] {
            if (response->bReadDone && response->failure == QZR_OK) {
                response->bReadDone = false;
                socket->Read(16384);
            }
            return done() || response->failure != QZR_OK;
        }) && done();
    }

    NetTestContext* context = new NetTestContext;
    QZNetworkServices* services = nullptr;
    SecureTestResponse* response = new SecureTestResponse;
    IQZTCPSocket* socket = nullptr;
};

TEST_P(SecureSocketTest, AVerifiedPeerGetsTheRequestAndItsAnswerComesBackWhole)
{
    // Larger than one read can bring: at 16384 bytes a read it takes at least 19, and it spans
    // many TLS records.
    const std::string body = SecureTestBody(300000);
    // The first round checks the certificate against the address, the second against a name.
    for (const char* pszName : {static_cast<const char*>(nullptr), "localhost"}) {
        SCOPED_TRACE(pszName ? pszName : "by address");
        LoopbackScriptedServer server(
            [&](LoopbackScriptedServer::Connection& connection, int) {
                // The answer is sent only for the exact request, so a damaged one leaves the
                // client without its data.
                if (connection.ReadRequest() == "GET /clip HTTP/1.0\r\n\r\n")
                    connection.Send(body);
            },
            tls_test::TLSLayer(tls_test::TestCertificates().server));
        Start(server, pszName, "GET /clip HTTP/1.0\r\n\r\n");
        ASSERT_TRUE(Pump([&] { return !response->connects.empty(); }));
        ASSERT_EQ(response->connects[0], QZR_OK);
        ASSERT_EQ(socket->Read(16384), QZR_OK);
        ASSERT_TRUE(ReadUntil([&] { return response->data.size() >= body.size(); }));
        // Compared as a bool so that a mismatch doesn't print 300000 bytes.
        EXPECT_TRUE(response->data == body);
        EXPECT_EQ(server.Requests().size(), 1u);
        // The response is shared by both rounds, so the old socket must let go of it before its
        // records are cleared.
        ReleaseSocket();
        response->connects.clear();
        response->data.clear();
    }
}

// Engines made by the class factory: counted real ones, or none at all.
std::atomic<int> g_enginesMade{0};

// Counts the call and then makes a real engine, so the connection works as usual.
QZRESULT CountingEngineMaker(const GUID& iid, IUnknown* pContext, void** ppObject)
{
    ++g_enginesMade;
    return QZOpenSSLEngine::Create(iid, pContext, ppObject);
}

QZRESULT RefusingEngineMaker(const GUID&, IUnknown*, void** ppObject)
{
    *ppObject = nullptr;
    return QZR_OUTOFMEMORY;
}

TEST_P(SecureSocketTest, TheEngineComesFromTheContextsClassFactory)
{
    // The maker table outlasts the test, so the former maker is kept and put back at the end.
    const QZFactoryClassMaker previous = QZSetFactoryClass(IID_IQZSSL, &CountingEngineMaker);
    EXPECT_EQ(previous, &QZOpenSSLEngine::Create);
    g_enginesMade = 0;
    LoopbackScriptedServer server(
        [&](LoopbackScriptedServer::Connection& connection, int) {
            if (!connection.ReadRequest().empty())
                connection.Send("ok");
        },
        tls_test::TLSLayer(tls_test::TestCertificates().server));
    Start(server, nullptr, "GET /x HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(Pump([&] { return !response->connects.empty(); }));
    EXPECT_EQ(response->connects[0], QZR_OK);
    EXPECT_EQ(g_enginesMade, 1);
    ReleaseSocket();

    // Without an engine a secure socket does not connect at all.
    QZSetFactoryClass(IID_IQZSSL, &RefusingEngineMaker);
    ASSERT_EQ(services->CreateTCPSocket(socket), QZR_OK);
    ASSERT_EQ(socket->Init(response), QZR_OK);
    IQZTCPSecureSocket* pSecure = nullptr;
    ASSERT_EQ(socket->QueryInterface(IID_IQZTCPSecureSocket, reinterpret_cast<void**>(&pSecure)), QZR_OK);
    EXPECT_EQ(pSecure->SetSecure(true), QZR_OK);
    pSecure->Release();
    // The refusal comes straight from Connect with the maker's own result; no ConnectDone has to
    // be awaited.
    EXPECT_EQ(socket->Connect("127.0.0.1", static_cast<uint16_t>(server.port())), QZR_OUTOFMEMORY);
    QZSetFactoryClass(IID_IQZSSL, previous);
    // Still the one connection from the first half: the refused socket did not reach the server.
    EXPECT_EQ(server.Connections(), 1);
}

TEST_P(SecureSocketTest, ARefusedCertificateFailsTheConnectBeforeAnyRequestLeaves)
{
    const auto& made = tls_test::TestCertificates();
    // The first three certificates are checked against the address. The last is the one that
    // passes in the other tests, refused here only because another name is asked for.
    struct Case {
        const char* pszWhat;
        const tls_test::TLSIdentity* pIdentity;
        const char* pszPeerName;
    } cases[] = {
        {"expired", &made.expired, nullptr},
        {"for another name", &made.wrongName, nullptr},
        {"from an unknown issuer", &made.unknownCA, nullptr},
        {"valid, but not for the name asked", &made.server, "other.test"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.pszWhat);
        // The server tries to read a request, so one that got out would show up in Requests().
        LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection,
                                          int) { connection.ReadRequest(); },
                                      tls_test::TLSLayer(*test.pIdentity));
        Start(server, test.pszPeerName, "GET /secret HTTP/1.0\r\n\r\n");
        ASSERT_TRUE(Pump([&] { return !response->connects.empty(); }));
        EXPECT_EQ(response->connects[0], QZR_NET_CONNECT);
        // The server may notice the broken handshake later than the client reports it, so its
        // count is awaited before the request list is judged.
        ASSERT_TRUE(Pump([&] { return server.RefusedOpenings() == 1; }));
        EXPECT_TRUE(server.Requests().empty());
        ReleaseSocket();
        response->connects.clear();
    }
}

TEST_P(SecureSocketTest, AStreamCutInTheMiddleOfARecordFailsTheRead)
{
    LoopbackScriptedServer server(
        [&](LoopbackScriptedServer::Connection& connection, int) {
            if (connection.ReadRequest().empty())
                return;
            // This text is sent as proper TLS data and must arrive. The raw bytes after it bypass
            // the TLS layer and leave a record 54 bytes short when the handler ends. The explicit
            // length 5 keeps the header's zero byte in the string.
            connection.Send("HTTP/1.0 200 OK\r\n\r\nfirst");
            // An application-data record header promising 64 bytes, and ten of them.
            connection.SendRaw(std::string("\x17\x03\x03\x00\x40", 5) + std::string(10, 'x'));
        },
        tls_test::TLSLayer(tls_test::TestCertificates().server));
    Start(server, nullptr, "GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(Pump([&] { return !response->connects.empty(); }));
    ASSERT_EQ(response->connects[0], QZR_OK);
    ASSERT_EQ(socket->Read(16384), QZR_OK);
    // The condition can't hold, so the pump goes on reading until a read fails; its result is
    // therefore not used.
    ReadUntil([] { return false; });
    // The data ahead of the cut is still delivered, and the cut is then reported as a failure, not
    // as a normal end.
    EXPECT_EQ(response->data, "HTTP/1.0 200 OK\r\n\r\nfirst");
    EXPECT_TRUE(QZ_FAILED(response->failure));
}

// Runs each test of the fixture twice, under the names Polled and NetworkThread.
INSTANTIATE_TEST_SUITE_P(Threading, SecureSocketTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "NetworkThread" : "Polled"; });

// An engine whose handshake succeeds at once and whose reads fail.
class FailingReadEngine final : public IQZSSL {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSSL), QZ_QI_ENTRY(IQZSSL)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Startup() override { return QZR_OK; }
    QZRESULT Shutdown() override { return QZR_OK; }
    // Lets the connection open against a peer that speaks no TLS.
    QZRESULT Handshake(uint32_t) override { return QZR_OK; }
    int32_t SecureRead(uint32_t, void*, uint32_t) override { return kSSLTransportFailed; }
    // Claims all bytes as taken without sending them.
    int32_t SecureWrite(uint32_t, const void*, uint32_t ulLength) override { return static_cast<int32_t>(ulLength); }
    QZRESULT CloseConnection(uint32_t) override { return QZR_OK; }
    QZRESULT SetTransportCallbacks(QZSSLReadFunction, QZSSLWriteFunction, QZSSLCloseFunction) override
    {
        return QZR_OK;
    }
    QZRESULT SetPeerName(uint32_t, const char*) override { return QZR_OK; }

private:
    // Private, so the engine can't be put on the stack or deleted directly; it goes with its last
    // reference.
    virtual ~FailingReadEngine() = default;
};

// Collects connect results only; the read notice that follows a finished handshake is ignored.
class SecureTestCallback final : public QZAsyncNetCallback {
public:
    QZRESULT Func(uint32_t ulKind, bool bSuccess, conn*) override
    {
        if (ulKind == NotifyConnect)
            connects.push_back(bSuccess);
        return QZR_OK;
    }
    std::vector<bool> connects;
};

TEST(SecureConnTest, AFailedEngineReadFailsTheReadAndAForgottenConnectionFailsItsTransport)
{
    QZNetResetPreferenceState();
    auto* context = new NetTestContext;
    context->AddRef();
    context->Preferences()->SetText("NetworkThreading", "0");
    net_test::LoopbackPeer peer;
    auto* pEngine = new FailingReadEngine;
    pEngine->AddRef();
    conn* pInner = QZNetSetUpConnection(nullptr, context, QZ_CONN_TCP);
    ASSERT_NE(pInner, nullptr);
    // Takes over the reference on pInner, so the test doesn't release it; the engine keeps the
    // test's own reference, released at the end.
    auto* pSecure = new secureconn(context, pEngine, pInner);
    pSecure->AddRef();
    SecureTestCallback callback;
    pSecure->set_callback(&callback);
    pSecure->nonblocking();
    const QZRESULT connecting = pSecure->connect("127.0.0.1", peer.port, 0, 0);
    // A connect that doesn't block may be finished or still under way, and both answers are
    // accepted.
    EXPECT_TRUE(connecting == QZR_OK || connecting == QZR_WOULD_BLOCK);
    ASSERT_TRUE(peer.Accept());
    // The inner connect starts the handshake, which succeeds at once, so this waits only for the
    // plain TCP connection.
    ASSERT_TRUE(context->PumpUntil([&] { return !callback.connects.empty(); }, true));
    EXPECT_TRUE(callback.connects[0]);
    char bytes[64];
    uint32_t ulLength = sizeof bytes;
    EXPECT_EQ(pSecure->read(bytes, &ulLength), QZR_FAIL);
    EXPECT_EQ(ulLength, 0u);

    const uint32_t ulNumber = pSecure->ConnectionId();
    // Called directly, the transport function skips the engine and writes to the inner connection,
    // found by its number.
    EXPECT_EQ(secureconnhelper::writeCallback(ulNumber, "ab", 2), 2);
    pSecure->done();
    // Drops the last reference; the destructor takes the number out of the map, so the same calls
    // now fail.
    pSecure->Release();
    EXPECT_EQ(secureconnhelper::readCallback(ulNumber, bytes, sizeof bytes), kSSLTransportFailed);
    EXPECT_EQ(secureconnhelper::writeCallback(ulNumber, "ab", 2), kSSLTransportFailed);
    // A number not given to any connection gets the same answer as one that was removed.
    EXPECT_EQ(secureconnhelper::readCallback(ulNumber + 1000, bytes, sizeof bytes), kSSLTransportFailed);
    pEngine->Release();
    context->Close();
    context->Release();
}

TEST(SecureConnTest, TheEngineRefusesASessionWithoutANameAndReadsOfUnknownConnections)
{
    IQZSSL* pEngine = nullptr;
    ASSERT_EQ(QZOpenSSLEngine::Create(IID_IQZSSL, nullptr, reinterpret_cast<void**>(&pEngine)), QZR_OK);
    ASSERT_EQ(pEngine->Startup(), QZR_OK);
    char bytes[16];
    // No peer name was set for number 7, so the handshake is refused before any transport is
    // needed; no transport functions are set here either.
    EXPECT_EQ(pEngine->Handshake(7), QZR_NET_CONNECT);
    EXPECT_EQ(pEngine->SecureRead(8, bytes, sizeof bytes), kSSLTransportFailed);
    EXPECT_EQ(pEngine->SecureWrite(8, bytes, sizeof bytes), kSSLTransportFailed);
    // Closing a number without a session is reported as a failure.
    EXPECT_EQ(pEngine->CloseConnection(9), QZR_FAIL);
    pEngine->Release();
}

}  // namespace
