// One HTTP file object reading URL after URL (Reset, then OpenURL) against loopback servers:
// a connection whose answer was read to its end serves the next URL of that server, others
// are never reused; objects of one pool; the time-limit settings.
#include <gtest/gtest.h>

#include "framework/sources/httpfsys/http_file_object_test_fixture.h"

namespace {

using namespace http_test;

// Answers every request on a connection with the path as the body; with bCloseSecond, the
// first connection is closed instead of answering its second request.
LoopbackScriptedServer::Script KeepAliveServer(bool bCloseSecond = false, size_t bigSize = 4000000)
{
    // Both parameters are captured by value because the script runs long after this function has
    // returned.
    return [bCloseSecond, bigSize](LoopbackScriptedServer::Connection& connection, int index) {
        for (int served = 0;; ++served) {
            const std::string request = connection.ReadRequest();
            // An empty request ends the script for this connection. served counts from 0, so
            // served == 1 is the second request; it has already been read when the connection is
            // dropped, which leaves the client with a request sent and no answer.
            if (request.empty() || (bCloseSecond && index == 0 && served == 1))
                return;
            // The path lies between the first two spaces: in "GET /one HTTP/1.1" start is 4, the
            // next space is at 8, and the substring is "/one".
            const size_t start = request.find(' ') + 1;
            const std::string path = request.substr(start, request.find(' ', start) - start);
            const std::string body = path == "/big" ? HTTPTestBody(bigSize) : "body of " + path;
            // Content-Length lets the client find the end of the answer while the connection stays
            // open, without which no reuse could happen.
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
            // Sent in pieces, so that a client that leaves /big half read, or a stopping server,
            // ends the loop early.
            for (size_t at = 0; at < body.size() && !connection.Stopping(); at += 65536)
                if (!connection.Send(body.substr(at, 65536)))
                    return;
        }
    };
}

class HTTPReuseTest : public HTTPFileObjectTest {
protected:
    // The caller owns the returned reference and must release it.
    IQZFileObjectExt2* Ext() { return QZQueryAs<IQZFileObjectExt2>(m_pFile, IID_IQZFileObjectExt2); }
    // Reset, then OpenURL; the open's outcome.
    QZRESULT ReadAnother(const std::string& url, bool bForce = false)
    {
        IQZFileObjectExt2* pExt = Ext();
        pExt->Reset();
        // Cleared before OpenURL, since a URL refused at once may report its outcome from inside
        // that call; clearing it afterwards would lose the report.
        m_pRecorder->bInitDone = false;
        pExt->OpenURL(url.c_str(), bForce);
        pExt->Release();
        // No outcome in time gives a status that none of the tests expects.
        if (!PumpUntil([this] { return m_pRecorder->bInitDone; }))
            return QZR_UNEXPECTED;
        return m_pRecorder->initStatus;
    }
};

TEST_F(HTTPReuseTest, AFinishedAnswerKeepsItsConnectionForTheNextURLOfThatServer)
{
    LoopbackScriptedServer server(KeepAliveServer());
    LoopbackScriptedServer other(KeepAliveServer());
    ASSERT_TRUE(OpenAndWait(server.urlFor("/one")));
    EXPECT_EQ(ReadToEnd(), "body of /one");
    ASSERT_EQ(ReadAnother(server.urlFor("/two")), QZR_OK);
    EXPECT_EQ(ReadToEnd(), "body of /two");
    // Two URLs over one connection is the proof of reuse; the bodies alone would look the same
    // either way.
    EXPECT_EQ(server.Connections(), 1);
    const char* pszName = nullptr;
    m_pFile->GetFilename(pszName);
    EXPECT_STREQ(pszName, "two");

    // Forced, another server, or an answer left half read: a new connection each time, and
    // nothing of the earlier answer reaches the new one.
    ASSERT_EQ(ReadAnother(server.urlFor("/three"), true), QZR_OK);
    EXPECT_EQ(ReadToEnd(), "body of /three");
    EXPECT_EQ(server.Connections(), 2);
    ASSERT_EQ(ReadAnother(other.urlFor("/four")), QZR_OK);
    EXPECT_EQ(ReadToEnd(), "body of /four");
    EXPECT_EQ(other.Connections(), 1);
    // Only the open is awaited and nothing of /big is read here, so its answer is still unfinished
    // when /five is asked for.
    ASSERT_EQ(ReadAnother(server.urlFor("/big")), QZR_OK);
    EXPECT_EQ(server.Connections(), 3);
    ASSERT_EQ(ReadAnother(server.urlFor("/five")), QZR_OK);
    EXPECT_EQ(ReadToEnd(), "body of /five");
    // The rest of /big would stand in front of the next answer on the old connection, so /five
    // needs a fourth one.
    EXPECT_EQ(server.Connections(), 4);
    // The space in the host makes the URL itself invalid, so this open fails without any server
    // taking part.
    ASSERT_EQ(ReadAnother("http://bad host/"), QZR_FAIL);
    ASSERT_EQ(ReadAnother(server.urlFor("/six")), QZR_OK) << "a failed URL leaves nothing behind";
    EXPECT_EQ(ReadToEnd(), "body of /six");
}

TEST_F(HTTPReuseTest, AKeptConnectionTheServerClosedIsReplacedWithoutLoss)
{
    LoopbackScriptedServer server(KeepAliveServer(true));
    ASSERT_TRUE(OpenAndWait(server.urlFor("/one")));
    EXPECT_EQ(ReadToEnd(), "body of /one");
    ASSERT_EQ(ReadAnother(server.urlFor("/two")), QZR_OK);
    EXPECT_EQ(ReadToEnd(), "body of /two");
    EXPECT_EQ(server.Connections(), 2);
    // /one and the unanswered /two came on the first connection, and /two was sent again on the
    // second: three requests for two URLs.
    EXPECT_EQ(server.Requests().size(), 3u);
}

// Keeps the answer of GetFileObjectFromPool. The reference in object is not released by the
// destructor, so the test has to take it over.
class PoolRecorder final : public IQZGetFileFromSamePoolResponse {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZGetFileFromSamePoolResponse),
                                      QZ_QI_ENTRY(IQZGetFileFromSamePoolResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT FileObjectReady(QZRESULT status, IUnknown* pObject) override
    {
        result = status;
        if (pObject)
            object = QZQueryAs<IQZFileObject>(pObject, IID_IQZFileObject);
        return QZR_OK;
    }
    // Starts as a failure, so that an answer that never comes cannot pass for success.
    QZRESULT result = QZR_UNEXPECTED;
    IQZFileObject* object = nullptr;

private:
    virtual ~PoolRecorder() = default;
};

TEST_F(HTTPReuseTest, APoolObjectCompletesRelativeURLsAndTheTimeLimitsAreSettings)
{
    LoopbackScriptedServer server(KeepAliveServer());
    ASSERT_TRUE(OpenAndWait(server.urlFor("/dir/a.mp3")));
    auto* recorder = new PoolRecorder;
    recorder->AddRef();
    IQZGetFileFromSamePool* pPool = QZQueryAs<IQZGetFileFromSamePool>(m_pFile, IID_IQZGetFileFromSamePool);
    ASSERT_EQ(pPool->GetFileObjectFromPool(recorder), QZR_OK);
    pPool->Release();
    // Checked without pumping: the pool has to answer inside the call.
    ASSERT_EQ(recorder->result, QZR_OK);
    CloseFile();
    // The reference moves from the recorder to the fixture, so that ReadToEnd now reads from the
    // pool's object.
    m_pFile = recorder->object;
    recorder->object = nullptr;
    recorder->Release();
    IQZRequestHandler* pHandler = QZQueryAs<IQZRequestHandler>(m_pFile, IID_IQZRequestHandler);
    IQZRequest* pRequest = nullptr;
    CreateInstanceCCF(IID_IQZRequest, reinterpret_cast<void**>(&pRequest), static_cast<IQZMediaPlatform*>(m_pPlatform));
    // A bare name, to be completed from the URL of the object whose pool this is: /dir/a.mp3 makes
    // it /dir/b.mp3, which the server echoes in the body.
    pRequest->SetURL("b.mp3");
    pHandler->SetRequest(pRequest);
    pRequest->Release();
    pHandler->Release();
    m_pRecorder->bInitDone = false;
    m_pRecorder->pFile = m_pFile;
    m_pFile->Init(IQZFileObject::kRead | IQZFileObject::kBinary, m_pRecorder);
    ASSERT_TRUE(PumpUntil([this] { return m_pRecorder->bInitDone; }));
    EXPECT_EQ(ReadToEnd(), "body of /dir/b.mp3");

    IQZTimeoutSettings* pTimeouts = QZQueryAs<IQZTimeoutSettings>(m_pFile, IID_IQZTimeoutSettings);
    uint32_t ulConnect = 0, ulServer = 0;
    pTimeouts->GetConnectionTimeout(ulConnect);
    pTimeouts->GetServerTimeout(ulServer);
    // The test has set neither limit before, so these are the defaults.
    EXPECT_EQ(ulConnect, 30000u);
    EXPECT_EQ(ulServer, 20000u);
    pTimeouts->SetServerTimeout(1500);
    pTimeouts->GetServerTimeout(ulServer);
    EXPECT_EQ(ulServer, 1500u);
    pTimeouts->Release();
}

}  // namespace
