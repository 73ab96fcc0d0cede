// https downloads through the HTTP file system against a TLS server on loopback: a verified
// server's file reads back byte for byte with range seeks, one whose certificate is refused
// never sees the request, an https download is not redirected to plain http, and without a TLS
// engine the open fails at once, nothing sent.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "framework/net/ssl_interfaces.h"
#include "framework/runtime/factory_class_table.h"
#include "framework/sources/httpfsys/http_file_object_test_fixture.h"
#include "tests/support/loopback_tls_layer.h"

namespace {

using http_test::HTTPFileObjectTest;
using http_test::HTTPTestBody;
using http_test::ServeHTTPTestBody;

class HTTPSFileObjectTest : public HTTPFileObjectTest {
protected:
    void SetUp() override
    {
        HTTPFileObjectTest::SetUp();
        // The preferences object is shared with the platform made by the base SetUp, and the CA
        // file is in place before a test opens its first URL.
        m_pInitContext->values["SSLCAFile"] = tls_test::TestCertificates().caFile;
    }
};

TEST_F(HTTPSFileObjectTest, AVerifiedServersFileReadsBackByteForByteWithRangeSeeks)
{
    const std::string body = HTTPTestBody(3 * 1024 * 1024);
    LoopbackScriptedServer server(
        [&](LoopbackScriptedServer::Connection& connection, int index) {
            ServeHTTPTestBody(connection, index, body, true, 0);
        },
        tls_test::TLSLayer(tls_test::TestCertificates().server));
    ASSERT_TRUE(OpenAndWait(server.urlFor("/files/clip.kdr")));
    ASSERT_EQ(m_pRecorder->initStatus, QZR_OK);
    ASSERT_FALSE(server.Requests().empty());
    // Searching backwards from position 0 is a starts-with test; it leaves the minor HTTP version
    // open.
    EXPECT_EQ(server.Requests()[0].rfind("GET /files/clip.kdr HTTP/1.", 0), 0u);
    std::mt19937 random(5);
    for (int i = 0; i < 6; ++i) {
        // Keeps the whole read inside the body: of 3,145,728 bytes the highest offset is
        // 3,075,727, and 65,536 bytes from there end at 3,141,263.
        const uint32_t ulOffset = random() % (body.size() - 70000);
        ASSERT_EQ(ReadAt(ulOffset, 65536), body.substr(ulOffset, 65536)) << "at " << ulOffset;
    }
    // Leaves the read position at 1, so the sequential read that follows must return everything
    // but the first byte.
    ASSERT_EQ(ReadAt(0, 1), body.substr(0, 1));
    const std::string rest = ReadToEnd(65536);
    EXPECT_EQ(rest.size(), body.size() - 1);
    // Compared as a bool so that a mismatch does not print megabytes of binary data.
    EXPECT_TRUE(rest == body.substr(1));
}

TEST_F(HTTPSFileObjectTest, ARefusedCertificateOrADowngradingRedirectNeverGetsTheRequest)
{
    LoopbackScriptedServer expired([&](LoopbackScriptedServer::Connection& connection,
                                       int) { connection.ReadRequest(); },
                                   tls_test::TLSLayer(tls_test::TestCertificates().expired));
    ASSERT_TRUE(OpenAndWait(expired.urlFor("/secret")));
    EXPECT_TRUE(QZ_FAILED(m_pRecorder->initStatus));
    // The server may count the refused handshake after the client has already reported its
    // failure, so this waits for the count.
    EXPECT_TRUE(PumpUntil([&] { return expired.RefusedOpenings() >= 1; }));
    EXPECT_TRUE(expired.Requests().empty());
    CloseFile();

    LoopbackScriptedServer plain([&](LoopbackScriptedServer::Connection& connection, int) {
        if (!connection.ReadRequest().empty())
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    LoopbackScriptedServer front(
        [&](LoopbackScriptedServer::Connection& connection, int) {
            if (!connection.ReadRequest().empty())
                connection.Send("HTTP/1.1 302 Found\r\nLocation: " + plain.urlFor("/clear") +
                                "\r\nContent-Length: 0\r\n\r\n");
        },
        tls_test::TLSLayer(tls_test::TestCertificates().server));
    // Still set from the refused open above; without this the wait would end before the second
    // open is answered.
    m_pRecorder->bInitDone = false;
    ASSERT_TRUE(OpenAndWait(front.urlFor("/moved"), {{"Cookie", "k=v"}}));
    EXPECT_TRUE(QZ_FAILED(m_pRecorder->initStatus));
    // One request here shows that the TLS server was accepted and the redirect was delivered, so
    // the failure comes from following it; the plain server must not even see a connect.
    EXPECT_EQ(front.Requests().size(), 1u);
    EXPECT_EQ(plain.Connections(), 0);
}

// A class maker that produces no object, put in place of the TLS engine's maker.
QZRESULT RefuseTLSEngine(const GUID&, IUnknown*, void** ppObject)
{
    *ppObject = nullptr;
    return QZR_OUTOFMEMORY;
}

TEST_F(HTTPSFileObjectTest, WithoutATLSEngineTheOpenFailsAtOnce)
{
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection,
                                      int) { connection.ReadRequest(); },
                                  tls_test::TLSLayer(tls_test::TestCertificates().server));
    // The replacement outlasts this test unless it is undone, so the previous maker is kept. It
    // goes back before the ASSERT below, which would leave the function on failure.
    const QZFactoryClassMaker previous = QZSetFactoryClass(IID_IQZSSL, &RefuseTLSEngine);
    // Well before the connect's time limit.
    m_pInitContext->values["ConnectionTimeout"] = "600";
    const bool bDone = OpenAndWait(server.urlFor("/secret"));
    QZSetFactoryClass(IID_IQZSSL, previous);
    ASSERT_TRUE(bDone);
    EXPECT_TRUE(QZ_FAILED(m_pRecorder->initStatus));
    // No connection at all means the failure came before the TCP connect, not during a handshake.
    EXPECT_EQ(server.Connections(), 0);
}

}  // namespace
