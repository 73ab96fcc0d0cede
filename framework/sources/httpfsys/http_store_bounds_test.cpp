// How much the HTTP file object downloads and keeps, against loopback servers: a download
// that reaches data already stored is stopped, and with "HTTPMemCacheSize" the store stays
// near its bound while a file several times larger is read through, seeks back included.
#include <gtest/gtest.h>

#include <atomic>

#include "framework/sources/httpfsys/http_file_object_test_fixture.h"

namespace {

using namespace http_test;

class HTTPStoreBoundsTest : public HTTPFileObjectTest {
public:
    using HTTPFileObjectTest::CloseFile;
};

TEST_F(HTTPStoreBoundsTest, ADownloadReachingStoredDataIsStopped)
{
    const std::string body = HTTPTestBody(12000000);
    std::atomic<bool> thirdSentAll{false}, thirdDone{false};
    // The first answer stalls after 100000 bytes; range answers send to the end.
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int index) {
        const std::string request = connection.ReadRequest();
        if (request.empty())
            return;
        const size_t range = request.find("Range:bytes=");
        if (range == std::string::npos) {
            connection.Send("HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\n\r\n" + body.substr(0, 100000));
            connection.ReadRequest();
            return;
        }
        const size_t start = std::stoul(request.substr(range + 12));
        connection.Send("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(start) + "-" +
                        std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) +
                        "\r\nContent-Length: " + std::to_string(body.size() - start) + "\r\n\r\n");
        bool bSentAll = true;
        for (size_t at = start; at < body.size() && bSentAll; at += 16384)
            bSentAll = connection.Send(body.substr(at, 16384));
        if (index == 2) {
            thirdSentAll = bSentAll;
            thirdDone = true;
        }
    });
    ASSERT_TRUE(OpenAndWait(server.urlFor("/stall")));
    EXPECT_TRUE(ReadAt(1000000, 1000) == body.substr(1000000, 1000));
    EXPECT_TRUE(ReadToEnd(65536) == body.substr(1001000));
    // Back into the hole: the range answer from there runs into the stored part and stops.
    EXPECT_TRUE(ReadAt(100000, 1000) == body.substr(100000, 1000));
    EXPECT_TRUE(ReadToEnd(65536) == body.substr(101000));
    EXPECT_EQ(server.Connections(), 3);
    ASSERT_TRUE(PumpUntil([&] { return thirdDone.load(); }));
    EXPECT_FALSE(thirdSentAll) << "the third answer was read to its end";
}

TEST_F(HTTPStoreBoundsTest, TheMemoryBoundHoldsWhileALargerFileIsReadThrough)
{
    const uint32_t ulLimit = 1 << 20;
    const std::string body = HTTPTestBody(6000000);
    m_pInitContext->values["HTTPMemCacheSize"] = std::to_string(ulLimit);
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int index) {
        ServeHTTPTestBody(connection, index, body, true, 0);
    });
    // The server's answer waits on a paused reader: the file goes first, also on a failure.
    struct CloseFirst {
        HTTPStoreBoundsTest* test;
        ~CloseFirst() { test->CloseFile(); }
    } closeFirst{this};
    ASSERT_TRUE(OpenAndWait(server.urlFor("/bounded")));
    auto* pObject = static_cast<CHTTPFileObject*>(m_pFile);
    uint32_t ulMost = 0;
    m_pRecorder->data.clear();
    m_pRecorder->bReadOn = true;
    m_pRecorder->ulReadSize = 65536;
    m_pRecorder->lastRead = QZR_OK;
    m_pFile->Read(65536);
    ASSERT_TRUE(PumpUntil([&] {
        ulMost = std::max(ulMost, pObject->StoreMemoryInUse());
        return QZ_FAILED(m_pRecorder->lastRead);
    }));
    m_pRecorder->bReadOn = false;
    EXPECT_TRUE(m_pRecorder->data == body) << m_pRecorder->data.size();
    // Socket buffers stored in one pass may overshoot the bound by a little.
    EXPECT_LE(ulMost, ulLimit + (1u << 19));
    // The start was dropped on the way and comes again by range.
    const size_t requests = server.Requests().size();
    EXPECT_TRUE(ReadAt(0, 5000) == body.substr(0, 5000));
    EXPECT_GT(server.Requests().size(), requests);
}

}  // namespace
