// The HTTP file object against scripted servers on loopback, over the media platform's network
// services, the test's thread pumping the platform's scheduler.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "framework/sources/httpfsys/http_file_object.h"
#include "framework/sources/httpfsys/http_file_object_test_fixture.h"
#include "tests/support/engine/recording_log_writer.h"
#include "tests/support/process_temporary_paths.h"


namespace {

using namespace http_test;

TEST_F(HTTPFileObjectTest, PlainDownloadSendsTheExactRequestAndReadsToTheEnd)
{
    const std::string body = HTTPTestBody(600);
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int index) {
        // The last two arguments say whether byte ranges are served and at which share of the body
        // the connection is dropped; 0 means no drop.
        ServeHTTPTestBody(connection, index, body, true, 0);
    });
    ASSERT_TRUE(OpenAndWait(server.urlFor("/a")));
    EXPECT_EQ(m_pRecorder->initStatus, QZR_OK);
    ASSERT_EQ(server.Requests().size(), 1u);
    // The request is compared as a whole, so an added header, another order or another spelling
    // fails the test. The port belongs to the Host line because it is not the default one.
    EXPECT_EQ(server.Requests()[0], "GET /a HTTP/1.1\r\nAccept: */*\r\nUser-Agent: KDA/1.0 (compatible; Kaldor)\r\n"
                                    "Icy-MetaData: 1\r\nConnection: Keep-Alive\r\nHost: 127.0.0.1:" +
                                        std::to_string(server.port()) + "\r\n\r\n");
    // 1000 asked of a 600-byte file: 600, then the end.
    EXPECT_EQ(ReadToEnd(1000), body);
    // The end of a complete file is told as QZR_READ_ERROR; a download that broke off ends with
    // QZR_SERVER_DISCONNECTED instead.
    EXPECT_EQ(m_pRecorder->lastRead, QZR_READ_ERROR);
    const char* pszName = nullptr;
    m_pFile->GetFilename(pszName);
    EXPECT_STREQ(pszName, "a");
}

TEST_F(HTTPFileObjectTest, RedirectedRangedDownloadWithADropAt40PercentReadsBackIntact)
{
    const std::string body = HTTPTestBody(10 * 1024 * 1024);
    // The share of 0.4 drops the connection after 4194304 of the 10485760 bytes, so the file can
    // only be read whole by asking for the rest with a range.
    LoopbackScriptedServer files([&](LoopbackScriptedServer::Connection& connection, int index) {
        ServeHTTPTestBody(connection, index, body, true, 0.4);
    });
    // This server has another port than the one with the file, so the redirect leads to a
    // different authority.
    LoopbackScriptedServer front([&](LoopbackScriptedServer::Connection& connection, int) {
        if (!connection.ReadRequest().empty())
            connection.Send("HTTP/1.1 302 Found\r\nLocation: " + files.urlFor("/files/clip.kdr") +
                            "\r\nContent-Length: 0\r\n\r\n");
    });
    // Both headers are meant for the first server. They must reach it and must not follow the
    // redirect to the other one.
    ASSERT_TRUE(OpenAndWait(front.urlFor("/moved"), {{"Authorization", "Basic c2VjcmV0"}, {"Cookie", "k=v"}}));
    ASSERT_EQ(m_pRecorder->initStatus, QZR_OK);
    ASSERT_FALSE(files.Requests().empty());
    EXPECT_EQ(files.Requests()[0].find("Authorization"), std::string::npos);
    EXPECT_EQ(files.Requests()[0].find("Cookie"), std::string::npos);
    EXPECT_NE(front.Requests()[0].find("Authorization: Basic c2VjcmV0"), std::string::npos);

    // A fixed seed gives the same offsets on every run, so a failure can be repeated.
    std::mt19937 random(11);
    for (int i = 0; i < 12; ++i) {
        // Keeping 70000 away from the end leaves room for a full read: the largest offset,
        // 10415759, plus 65536 is still below 10485760.
        const uint32_t ulOffset = random() % (body.size() - 70000);
        ASSERT_EQ(ReadAt(ulOffset, 65536), body.substr(ulOffset, 65536)) << "at " << ulOffset;
    }
    // Leaves the read position at 1, which is why the rest is compared with the body from its
    // second byte.
    ASSERT_EQ(ReadAt(0, 1), body.substr(0, 1));
    const std::string rest = ReadToEnd(65536);
    EXPECT_EQ(rest.size(), body.size() - 1);
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of data; the size
    // check above gives the readable hint.
    EXPECT_TRUE(rest == body.substr(1));
    EXPECT_EQ(m_pRecorder->lastRead, QZR_READ_ERROR);
    // The drop alone makes a second connection necessary. The random seeks may add more, so only
    // the lower bound is fixed.
    EXPECT_GE(files.Connections(), 2);
}

TEST_F(HTTPFileObjectTest, WithoutRangesADroppedDownloadServesWhatCameAndThenFails)
{
    const std::string body = HTTPTestBody(200000);
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int index) {
        // Here ranges are not served, so after the drop there is no way to fetch the missing part
        // alone.
        ServeHTTPTestBody(connection, index, body, false, 0.4);
    });
    ASSERT_TRUE(OpenAndWait(server.urlFor("/clip")));
    const std::string got = ReadToEnd(30000);
    // 40 % of 200000 is 80000. In reads of 30000 that is two full ones and one of 20000: the bytes
    // that came are handed out before the failure is told.
    EXPECT_EQ(got, body.substr(0, 80000));
    EXPECT_EQ(m_pRecorder->lastRead, QZR_SERVER_DISCONNECTED);
    // Once the failure has been told, a further read is refused by its return value, without
    // waiting for an answer.
    EXPECT_EQ(m_pFile->Read(10), QZR_SERVER_DISCONNECTED);
    // The object does not start the whole download again on a second connection.
    EXPECT_EQ(server.Connections(), 1);
}

// An HTTP/1.0 server without byte ranges that sends the first 40 % of the file and holds the
// rest back until the test lets it go: a seek beyond what came waits for the download to pass
// it, one back into it is served at once, and the file is asked for once.
TEST_F(HTTPFileObjectTest, WithoutRangesASeekAheadWaitsForTheDownloadAndOneBackIsServedFromWhatCame)
{
    const std::string body = HTTPTestBody(200000);
    // Atomic because the script runs on a thread of the server. It is declared before the server,
    // as body is, so that both outlive the script that refers to them.
    std::atomic<bool> release{false};
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        if (connection.ReadRequest().empty())
            return;
        connection.Send("HTTP/1.0 200 OK\r\nContent-Type: application/x-kaldor\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 80000));
        // Stopping ends the wait when the server shuts down first, as it does when an assertion
        // leaves the test before release is set.
        while (!release && !connection.Stopping())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        connection.Send(body.substr(80000));
    });
    ASSERT_TRUE(OpenAndWait(server.urlFor("/clip")));
    // 70000 to 75000 lies within the 80000 bytes already sent, so this read needs nothing that is
    // held back.
    EXPECT_EQ(ReadAt(70000, 5000), body.substr(70000, 5000));
    // Counted before the seek, so that the wait below ends with the answer to this seek and not
    // with an earlier one.
    const size_t seeks = m_pRecorder->seeks.size();
    m_pFile->Seek(150000, false);
    // Set only after the seek to 150000 was asked for. Released earlier, the bytes might already
    // have come and the seek would have nothing to wait for.
    release = true;
    ASSERT_TRUE(PumpUntil([&] { return m_pRecorder->seeks.size() > seeks; }));
    EXPECT_EQ(m_pRecorder->seeks.back(), QZR_OK);
    const int reads = m_pRecorder->readsDone;
    // The recorder collects data over several reads; emptied here, it holds just the 5000 bytes
    // read at the place the seek went to.
    m_pRecorder->data.clear();
    m_pFile->Read(5000);
    ASSERT_TRUE(PumpUntil([&] { return m_pRecorder->readsDone > reads; }));
    EXPECT_EQ(m_pRecorder->data, body.substr(150000, 5000));
    EXPECT_EQ(ReadAt(10000, 5000), body.substr(10000, 5000));
    // 195000 plus 5000 is exactly the file's size, so this read also shows that the download came
    // to its last byte.
    EXPECT_EQ(ReadAt(195000, 5000), body.substr(195000, 5000));
    // A single connection shows that neither the seek ahead nor the one back asked for the file
    // again.
    EXPECT_EQ(server.Connections(), 1);
}

// An HTTP/1.1 server that says nothing of ranges and ignores them, holding back the rest of each
// answer until the test lets it go: a seek far beyond the first answer's start asks for a range,
// the plain 200 answer turns it into a download from 0 that the seek waits for, and from then on
// a seek far ahead waits for that download instead of asking for a range again.
TEST_F(HTTPFileObjectTest, AServerIgnoringTheRangeTurnsTheSeekIntoAPlainDownload)
{
    const std::string body = HTTPTestBody(1024 * 1024);
    std::atomic<bool> release{false};
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int index) {
        if (connection.ReadRequest().empty())
            return;
        // The first answer stops short of the seek to 600000. The second covers the 5000 bytes
        // read there but stops short of the seek to 1000000, so each seek meets a download that
        // has not got that far.
        const size_t held = index == 0 ? 80000 : 700000;
        connection.Send("HTTP/1.1 200 OK\r\nContent-Type: application/x-kaldor\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, held));
        while (!release && !connection.Stopping())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        connection.Send(body.substr(held));
        // Holds the connection open after the last byte, so that the client is never told of a
        // close while the test still counts connections.
        while (!connection.Stopping())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    ASSERT_TRUE(OpenAndWait(server.urlFor("/clip")));
    EXPECT_EQ(ReadAt(70000, 5000), body.substr(70000, 5000));
    // Answered while release is still false: the 700000 bytes of the second answer, which begins
    // at 0, have to be enough.
    EXPECT_EQ(ReadAt(600000, 5000), body.substr(600000, 5000));
    ASSERT_EQ(server.Requests().size(), 2u);
    // The range starts at the sought offset and has no end, so it asks for all the rest of the
    // file.
    EXPECT_NE(server.Requests()[1].find("Range:bytes=600000-\r\n"), std::string::npos);
    const size_t seeks = m_pRecorder->seeks.size();
    // Seek is called directly here because release has to be set between the request and the wait
    // for its answer.
    m_pFile->Seek(1000000, false);
    release = true;
    ASSERT_TRUE(PumpUntil([&] { return m_pRecorder->seeks.size() > seeks; }));
    EXPECT_EQ(m_pRecorder->seeks.back(), QZR_OK);
    EXPECT_EQ(ReadAt(1000000, 5000), body.substr(1000000, 5000));
    EXPECT_EQ(ReadAt(10000, 5000), body.substr(10000, 5000));
    // A third connection would mean that the object had asked this server for a range again.
    EXPECT_EQ(server.Connections(), 2);
}

// The counterpart to the dropped download: with the same lack of ranges but no drop, the whole
// body arrives and its end is told as an ordinary end of file.
TEST_F(HTTPFileObjectTest, WithoutRangesTheWholeFileReads)
{
    const std::string body = HTTPTestBody(1024 * 1024);
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int index) {
        ServeHTTPTestBody(connection, index, body, false, 0);
    });
    ASSERT_TRUE(OpenAndWait(server.urlFor("/clip")));
    EXPECT_TRUE(ReadToEnd(8192) == body);
    EXPECT_EQ(m_pRecorder->lastRead, QZR_READ_ERROR);
}

TEST_F(HTTPFileObjectTest, ChunkedBodiesSplitAcrossWrites)
{
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        if (connection.ReadRequest().empty())
            return;
        // The first write ends between the CR and LF of a chunk's size line, the second between
        // the CR and LF that close a chunk's data. The decoder has to keep its state from one
        // arrival to the next.
        connection.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r");
        // The pause makes it likely that the pieces arrive separately instead of being joined on
        // the way.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        connection.Send("\nhello\r\n6\r\n world\r");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        connection.Send("\n0\r\n\r\n");
    });
    ASSERT_TRUE(OpenAndWait(server.urlFor("/chunks")));
    // Reads of 4 do not line up with the chunks of 5 and 6 bytes: the second read takes "o wo",
    // one byte from the first chunk and three from the next.
    EXPECT_EQ(ReadToEnd(4), "hello world");
    EXPECT_EQ(m_pRecorder->lastRead, QZR_READ_ERROR);
}

// The exchange tells its steps in the "HTTP" log: the connect, each status, a redirect with its
// target (without the password of the URL), a success and a failure.
TEST_F(HTTPFileObjectTest, TheExchangeIsLogged)
{
    // Created before the open, so that the line about the connect is caught too.
    engine_test::ScopedLogCapture capture;
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        const std::string request = connection.ReadRequest();
        if (request.empty())
            return;
        // The spaces around the path match it as a whole, as in "GET /a HTTP/1.1", and not as the
        // start of a longer one.
        if (request.find(" /a ") != std::string::npos)
            connection.Send("HTTP/1.1 302 Found\r\nLocation: /b\r\nContent-Length: 0\r\n\r\n");
        else if (request.find(" /b ") != std::string::npos)
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        else
            connection.Send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    });
    // The Location "/b" is relative, so the target takes over this authority with its user and
    // password. That is how the password could get into the log line about the redirect.
    const std::string authority = "user:secret@127.0.0.1:" + std::to_string(server.port());
    ASSERT_TRUE(OpenAndWait("http://" + authority + "/a"));
    EXPECT_EQ(m_pRecorder->initStatus, QZR_OK);
    CloseFile();
    // Without this the flag of the first open would still be set and the second wait would end at
    // once.
    m_pRecorder->bInitDone = false;
    ASSERT_TRUE(OpenAndWait(server.urlFor("/missing")));
    const std::vector<std::string> expected = {
        "EventPending connect done", "HandleHeaderRead: HTTP header status ==> 302", "_HandleRedirect",
        "Redirected to http://user@127.0.0.1:" + std::to_string(server.port()) + "/b",
        "HandleHeaderRead: HTTP header status ==> 200", "_HandleSuccess",
        "HandleHeaderRead: HTTP header status ==> 404", "_HandleFail(404)"};
    // Each line is looked for on its own; the order in which they were logged is not checked.
    for (const std::string& line : expected)
        EXPECT_FALSE(capture.writer->Containing(line).empty()) << line;
    // The password must be missing from everything captured, not just from the redirect's line.
    EXPECT_TRUE(capture.writer->Containing("secret").empty());
}

TEST_F(HTTPFileObjectTest, FailedOpens)
{
    // mimeStatus is what the MIME query is told; the status expected of the open is worked out
    // from it below.
    struct Case {
        std::string reply;
        QZRESULT mimeStatus;
    };
    // The MIME query hears the detailed reason and the open often only QZR_FAIL. For example, a
    // 404 gives QZR_DOC_MISSING to the query and QZR_FAIL to the open, while a 403 gives
    // QZR_FORBIDDEN to both.
    const Case cases[] = {
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", QZR_DOC_MISSING},
        {"RTSP/1.0 200 OK\r\n\r\n", QZR_FAIL},
        {"ICY 401 Service Unavailable\r\n\r\n", QZR_PE_SERVICE_UNAVAILABLE},
        {"ICY 402 Other\r\n\r\n", QZR_FAIL},
        {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n\r\n", QZR_NOT_AUTHORIZED},
        {"HTTP/1.1 305 Use Proxy\r\n\r\n", QZR_FAIL},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffff\r\nabc", QZR_UNEXPECTED},
        {"HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\n\r\n", QZR_INVALID_PROTOCOL},
        {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", QZR_FORBIDDEN},
        // A redirect to itself, answered on every connection: the open gives up after 20.
        {"HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n", QZR_TOO_MANY_REDIRECTS},
    };
    // What the server did is told as such; every other failure as QZR_FAIL.
    const auto toldAsSuch = [](QZRESULT status) {
        return status == QZR_NOT_AUTHORIZED || status == QZR_FORBIDDEN || status == QZR_TOO_MANY_REDIRECTS;
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.reply);
        LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
            // The work is all in the condition: every request is answered with the same reply
            // until the client or the connection is gone. The redirect to itself depends on this.
            while (!connection.ReadRequest().empty() && connection.Send(test.reply)) {
            }
        });
        // Both flags are reset for each case, because the recorder is shared by all of them and
        // the wait below needs both answers.
        m_pRecorder->bInitDone = false;
        m_pRecorder->bMimeDone = false;
        // Open does not wait, so the MIME query is placed while the open is still under way and is
        // answered from the same failed exchange.
        Open(server.urlFor("/x"));
        IQZFileMimeMapper* pMapper = QZQueryAs<IQZFileMimeMapper>(m_pFile, IID_IQZFileMimeMapper);
        pMapper->FindMimeType("", m_pRecorder);
        pMapper->Release();
        ASSERT_TRUE(PumpUntil([this] { return m_pRecorder->bInitDone && m_pRecorder->bMimeDone; }));
        EXPECT_EQ(m_pRecorder->initStatus, toldAsSuch(test.mimeStatus) ? test.mimeStatus : QZR_FAIL);
        EXPECT_EQ(m_pRecorder->mimeStatus, test.mimeStatus);
        m_pFile->Close();
        // The next case starts with a new object, so no state of a failed open is carried over.
        QZReleaseAndNull(m_pFile);
    }
}

TEST_F(HTTPFileObjectTest, UnsafeOrUnreachableURLsNeverConnect)
{
    // A refused connect fails the open at once, not at the connect's time limit.
    for (const char* pszURL :
         {"http://127.0.0.1:1/clip", "https://127.0.0.1:1/secret", "http://host.invalid/clip", "http://a\r\nb/"}) {
        // In turn: a loopback port where no server is expected, the same with https, a name under
        // the reserved .invalid domain, which does not resolve, and a host with a line break in
        // it.
        SCOPED_TRACE(pszURL);
        m_pRecorder->bInitDone = false;
        // The assertion is about the outcome being reported at all; whether it is the right one is
        // checked on the next line.
        ASSERT_TRUE(OpenAndWait(pszURL));
        EXPECT_EQ(m_pRecorder->initStatus, QZR_FAIL);
        m_pFile->Close();
        QZReleaseAndNull(m_pFile);
    }
}

TEST_F(HTTPFileObjectTest, TwentyRedirectsAreFollowedAndTheTwentyFirstFails)
{
    // With 20 hops, /0 to /19 redirect and /20 answers 200. With 21, /20 redirects once more, and
    // that redirect is the one too many.
    for (const int hops : {20, 21}) {
        SCOPED_TRACE(hops);
        LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
            // Answers any number of requests on one connection, so the test holds whether or not
            // the client keeps its connection between redirects.
            for (std::string request = connection.ReadRequest(); !request.empty(); request = connection.ReadRequest()) {
                // Skips the five characters of "GET /", so "GET /7 HTTP/1.1" gives 7; atoi stops
                // at the space.
                const int at = std::atoi(request.c_str() + 5);
                if (at < hops)
                    connection.Send("HTTP/1.1 307 Temporary\r\nLocation: /" + std::to_string(at + 1) +
                                    "\r\nContent-Length: 0\r\n\r\n");
                else
                    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
            }
        });
        m_pRecorder->bInitDone = false;
        ASSERT_TRUE(OpenAndWait(server.urlFor("/0")));
        EXPECT_EQ(m_pRecorder->initStatus, hops == 20 ? QZR_OK : QZR_TOO_MANY_REDIRECTS);
        m_pFile->Close();
        QZReleaseAndNull(m_pFile);
    }
}

TEST_F(HTTPFileObjectTest, IcyStreamsLoseTheirMetadataOrKeepTheirHeaderAsBody)
{
    const std::string audio = HTTPTestBody(40000);
    std::string stream;
    // The 40000 bytes make two full pieces of 16000 and a last one of 8000.
    for (size_t at = 0; at < audio.size(); at += 16000) {
        stream += audio.substr(at, 16000);
        // A metadata block follows each full piece only: at 32000 the sum is 48000, beyond the
        // end, so none is added. The length byte counts units of 16 bytes, so 2 announces the 32
        // bytes of 'M'. The stream becomes 40000 + 2 * 33 = 40066 bytes long.
        if (at + 16000 <= audio.size())
            stream += std::string(1, '\2') + std::string(32, 'M');
    }
    // The same stream under two content types: for audio/aacp the reader gets the bare audio, for
    // audio/mpeg it gets the reply's header and the metadata blocks along with it.
    for (const char* pszType : {"audio/aacp", "audio/mpeg"}) {
        SCOPED_TRACE(pszType);
        // There is no Content-Length, so the stream ends when the script returns and the
        // connection closes.
        const std::string header =
            std::string("ICY 200 OK\r\nicy-metaint: 16000\r\ncontent-type: ") + pszType + "\r\n\r\n";
        LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
            if (connection.ReadRequest().empty())
                return;
            const std::string all = header + stream;
            // Pieces that split the metadata blocks.
            for (size_t at = 0; at < all.size(); at += 7001) {
                connection.Send(all.substr(at, 7001));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        m_pRecorder->bInitDone = false;
        ASSERT_TRUE(OpenAndWait(server.urlFor("/radio")));
        ASSERT_EQ(m_pRecorder->initStatus, QZR_OK);
        const std::string got = ReadToEnd(5000);
        // The size is printed on failure because it tells the cases apart: 40000 means the
        // metadata was removed, 40066 that it was left in without the header.
        if (std::string(pszType) == "audio/aacp")
            EXPECT_TRUE(got == audio) << got.size();
        else
            EXPECT_TRUE(got == header + stream) << got.size();
        IQZAdvise* pAdvise = QZQueryAs<IQZAdvise>(m_pFile, IID_IQZAdvise);
        // Such a stream cannot be read from any chosen offset, so the object asks to be read from
        // front to back.
        EXPECT_EQ(pAdvise->Advise(QZ_ADVISE_LINEAR), QZR_ADVISE_PREFER_LINEAR);
        pAdvise->Release();
        m_pFile->Close();
        QZReleaseAndNull(m_pFile);
    }
}

TEST_F(HTTPFileObjectTest, StatusTextsAndSeeksOntoTheRunningDownload)
{
    const std::string body = HTTPTestBody(2 * 1024 * 1024);
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int index) {
        ServeHTTPTestBody(connection, index, body, true, 0);
    });
    // Not waited for: the status is asked for before the scheduler is pumped, while the object is
    // still making contact.
    Open(server.urlFor("/big"));
    IQZPendingStatus* pStatus = QZQueryAs<IQZPendingStatus>(m_pFile, IID_IQZPendingStatus);
    uint16_t unStatus = 0, unPercent = 0;
    IQZBuffer* pText = nullptr;
    pStatus->GetStatus(unStatus, pText, unPercent);
    EXPECT_EQ(unStatus, 3);
    ASSERT_TRUE(pText);
    EXPECT_STREQ(reinterpret_cast<const char*>(pText->GetBuffer()), "Contacting 127.0.0.1...");
    // GetStatus hands out a reference to the text, which the caller has to release.
    pText->Release();
    pStatus->Release();
    ASSERT_TRUE(PumpUntil([this] { return m_pRecorder->bInitDone; }));
    // Just ahead of what came: the running download serves it, on one connection.
    EXPECT_EQ(ReadAt(100 * 1024, 1000), body.substr(100 * 1024, 1000));
    // Ends at offset 1010, which is where the read to the end goes on.
    EXPECT_EQ(ReadAt(10, 1000), body.substr(10, 1000));
    EXPECT_TRUE(ReadToEnd(65536) == body.substr(1010));
    // The server does offer ranges, so this shows that a short way ahead, and any way back into
    // stored data, is not worth a new request to the object.
    EXPECT_EQ(server.Connections(), 1);
}

// The first answer stops after 100000 bytes; a seek far ahead leaves a hole from there to its
// range. A seek back into the stored bytes before the hole asks for the hole with the seek,
// before the reader gets there, and is answered once that answer has come. When the server
// drops that request unanswered, or is gone and refuses its connect, the seek is answered and
// the stored bytes are all there is.
TEST_F(HTTPFileObjectTest, ASeekIntoStoredBytesBeforeAHoleAsksForTheHoleAtTheSeek)
{
    const std::string body = HTTPTestBody(1024 * 1024);
    enum class Hole { kServed, kDropped, kServerGone };
    for (const Hole hole : {Hole::kServed, Hole::kDropped, Hole::kServerGone}) {
        SCOPED_TRACE(hole == Hole::kServed ? "hole served" : hole == Hole::kDropped ? "dropped" : "server gone");
        // Declared before the server, so that it still exists while the script's threads are being
        // stopped. A new one is made in each round.
        std::atomic<bool> rangeSent{false};
        // Held by pointer so that one of the rounds can take the server away in the middle of the
        // test.
        auto server = std::make_unique<LoopbackScriptedServer>([&](LoopbackScriptedServer::Connection& connection,
                                                                   int index) {
            // Connection 0 brings the start of the file and connection 1 the range at 600000.
            // Those after it ask for the hole and are served only in the first round.
            if (index == 1 || (index > 1 && hole == Hole::kServed)) {
                ServeHTTPTestBody(connection, index, body, true, 0);
                // Set after the body was sent, so it means that the whole range has left the
                // server, not that it was merely asked for.
                rangeSent = true;
                return;
            }
            // In the dropped round the request for the hole is read, and so recorded, before the
            // return closes its connection without an answer.
            if (connection.ReadRequest().empty() || index > 1)
                return;
            connection.Send("HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Type: application/x-kaldor\r\n"
                            "Content-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 100000));
            // Waits on the client and so keeps the connection open: the first answer stalls after
            // 100000 bytes instead of being dropped.
            connection.ReadBytes(1);
        });
        m_pRecorder->bInitDone = false;
        ASSERT_TRUE(OpenAndWait(server->urlFor("/clip")));
        // Reads exactly up to the last byte of the first answer, so all 100000 bytes are known to
        // be stored before the seek ahead leaves the hole behind them.
        EXPECT_EQ(ReadAt(90000, 10000), body.substr(90000, 10000));
        EXPECT_EQ(ReadAt(600000, 5000), body.substr(600000, 5000));
        ASSERT_EQ(server->Requests().size(), 2u);
        if (hole == Hole::kServerGone) {
            // The server may only go once it has sent the range completely. Pumping is needed
            // meanwhile, because the client takes the data in on this thread.
            ASSERT_TRUE(PumpUntil([&] { return rangeSent.load(); }));
            server.reset();
        }

        // Taken after the reads above, which may have added seek answers of their own.
        const size_t seeks = m_pRecorder->seeks.size();
        m_pFile->Seek(50000, false);
        ASSERT_TRUE(PumpUntil([&] { return m_pRecorder->seeks.size() > seeks; }));
        EXPECT_EQ(m_pRecorder->seeks.back(), QZR_OK);
        if (server) {
            const std::vector<std::string> requests = server->Requests();
            // No read was made since the seek to 50000, so the third request can only come from
            // the seek itself.
            ASSERT_EQ(requests.size(), 3u);
            // The hole begins where the first answer stopped, at 100000, and not at the sought
            // offset, whose data is already there.
            EXPECT_NE(requests[2].find("Range:bytes=100000-\r\n"), std::string::npos);
        }
        if (hole == Hole::kServed) {
            // The read runs through the stored bytes, the fetched hole and the part after 600000
            // without a seam.
            EXPECT_TRUE(ReadToEnd(65536) == body.substr(50000));
        } else {
            // From 50000 to the edge of the hole there are 50000 bytes, five reads of 10000; the
            // next read is told that the server is gone.
            EXPECT_EQ(ReadToEnd(10000), body.substr(50000, 50000));
            EXPECT_EQ(m_pRecorder->lastRead, QZR_SERVER_DISCONNECTED);
        }
        CloseFile();
    }
}

TEST_F(HTTPFileObjectTest, ObserversHearProgressAtMostPerGranularityAndCompletionOnce)
{
    const std::string body = HTTPTestBody(3 * 1024 * 1024);
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int index) {
        ServeHTTPTestBody(connection, index, body, true, 0);
    });
    IUnknown* pUnknown = nullptr;
    // This first object is never opened. It only serves to check how observers are added and
    // removed.
    ASSERT_EQ(m_pSystem->CreateFile(pUnknown), QZR_OK);
    IQZPDStatusMgr* pManager = QZQueryAs<IQZPDStatusMgr>(pUnknown, IID_IQZPDStatusMgr);
    pUnknown->Release();
    ASSERT_TRUE(pManager);
    // Removing an observer that was never added is an error, and so is adding the same one twice.
    EXPECT_EQ(pManager->RemoveObserver(m_pRecorder), QZR_FAIL);
    EXPECT_EQ(pManager->AddObserver(m_pRecorder), QZR_OK);
    EXPECT_EQ(pManager->AddObserver(m_pRecorder), QZR_INVALID_PARAMETER);
    pManager->Release();

    Open(server.urlFor("/clip?filesize=3145728"));
    // The object made above was let go; this one gets its own observer.
    pManager = QZQueryAs<IQZPDStatusMgr>(m_pFile, IID_IQZPDStatusMgr);
    // Added before the scheduler is pumped, so that the observer hears the very first report.
    ASSERT_EQ(pManager->AddObserver(m_pRecorder), QZR_OK);
    pManager->Release();
    ASSERT_TRUE(PumpUntil([this] { return m_pRecorder->bInitDone; }));
    EXPECT_TRUE(ReadToEnd(65536) == body);
    EXPECT_EQ(m_pRecorder->completions, 1);
    ASSERT_FALSE(m_pRecorder->progress.empty());
    // A download of well under 3 s: the first report and the completing one.
    EXPECT_LE(m_pRecorder->progress.size(), 3u);
    // The last report has to account for the full body, 3 * 1024 * 1024 = 3145728 bytes. The first
    // number is that count divided by 1000 and cut down to 3145.
    EXPECT_EQ(m_pRecorder->progress.back(), std::make_pair(3145u, 3145728u));
    ASSERT_FALSE(m_pRecorder->seekClaims.empty());
    // This server accepts ranges, so the first claim is that seeking works; the Advise call below
    // has to turn it round.
    EXPECT_TRUE(m_pRecorder->seekClaims.front());
    ASSERT_FALSE(m_pRecorder->totals.empty());
    EXPECT_EQ(m_pRecorder->totals.back(), 3145u);
    // Asked not to seek asynchronously, the object tells its observer seeking is gone.
    IQZAdvise* pAdvise = QZQueryAs<IQZAdvise>(m_pFile, IID_IQZAdvise);
    EXPECT_EQ(pAdvise->Advise(0x0004008F), QZR_OK);
    pAdvise->Release();
    EXPECT_FALSE(m_pRecorder->seekClaims.back());
    // Neither the observer nor the Advise call made the object ask the server again.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(HTTPFileObjectTest, DoesExistOpensAndAsksLaterOpensToBypassCaches)
{
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        const std::string request = connection.ReadRequest();
        // Compared with 0, so the request has to begin with this text; an empty request matches
        // neither branch and gets no answer.
        if (request.find("GET /here") == 0)
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc");
        else if (!request.empty())
            connection.Send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    });
    for (const char* pszPath : {"/here", "/gone"}) {
        SCOPED_TRACE(pszPath);
        IUnknown* pUnknown = nullptr;
        ASSERT_EQ(m_pSystem->CreateFile(pUnknown), QZR_OK);
        IQZRequestHandler* pHandler = QZQueryAs<IQZRequestHandler>(pUnknown, IID_IQZRequestHandler);
        IQZFileExists* pExists = QZQueryAs<IQZFileExists>(pUnknown, IID_IQZFileExists);
        // The two interfaces queried above hold references of their own, so the object lives on.
        pUnknown->Release();
        IQZRequest* pRequest = nullptr;
        CreateInstanceCCF(IID_IQZRequest, reinterpret_cast<void**>(&pRequest), static_cast<IQZMediaPlatform*>(m_pPlatform));
        // The full URL comes from the request object; DoesExist is given just the path.
        pRequest->SetURL(server.urlFor(pszPath).c_str());
        pHandler->SetRequest(pRequest);
        m_pRecorder->exists.clear();
        pExists->DoesExist(pszPath, m_pRecorder);
        ASSERT_TRUE(PumpUntil([this] { return !m_pRecorder->exists.empty(); }));
        const bool bHere = std::string(pszPath) == "/here";
        EXPECT_EQ(m_pRecorder->exists.front(), bHere);
        IQZValues* pHeaders = nullptr;
        IQZBuffer* pPragma = nullptr;
        // The order matters: the headers are looked into only if the call succeeded and returned
        // some, and bPragma is true only if a value was found as well.
        const bool bPragma = QZ_SUCCEEDED(pRequest->GetRequestHeaders(pHeaders)) && pHeaders &&
                             QZ_SUCCEEDED(pHeaders->GetPropertyCString("Pragma", pPragma)) && pPragma;
        // The header is looked for in the request the test still holds. It is added when the file
        // exists and stays away when it does not.
        EXPECT_EQ(bPragma, bHere);
        if (pPragma) {
            EXPECT_STREQ(reinterpret_cast<const char*>(pPragma->GetBuffer()), "no-cache");
        }
        QZReleaseAndNull(pPragma);
        QZReleaseAndNull(pHeaders);
        pRequest->Release();
        pHandler->Release();
        // Close belongs to another interface, which has to be queried before the last reference in
        // hand is released.
        IQZFileObject* pFile = QZQueryAs<IQZFileObject>(pExists, IID_IQZFileObject);
        pExists->Release();
        pFile->Close();
        pFile->Release();
    }
}

TEST_F(HTTPFileObjectTest, SavedDownloadsGrowOnlyByTheirContiguousPrefixAndOnlyForTheNextObject)
{
    const std::string body = HTTPTestBody(1024 * 1024);
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int index) {
        // Every connection after the first serves ranges normally; only the first answer is cut
        // short.
        if (index > 0) {
            ServeHTTPTestBody(connection, index, body, true, 0);
            return;
        }
        // The first answer stops after 100 KiB and then stays silent.
        if (connection.ReadRequest().empty())
            return;
        connection.Send("HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\n\r\n" + body.substr(0, 100 * 1024));
        // Staying connected makes the first answer stall, so the object cannot take the gap for a
        // dropped download.
        while (!connection.Stopping())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    const std::string saved = processTemporaryPath("http_saved_download", ".bin").string();
    // A file left by an earlier run would spoil the size checks.
    std::remove(saved.c_str());
    auto fileSize = [&saved] {
        // Opened at its end, so tellg gives the size. A file that does not exist yet counts as 0.
        std::ifstream file(saved, std::ios::binary | std::ios::ate);
        return file ? static_cast<size_t>(file.tellg()) : 0;
    };
    // Must come before the open: the destination is given to the plug-in and taken by the next
    // object it makes.
    static_cast<CHTTPFileSystem*>(m_pPlugin)->SetDestinationFile(saved.c_str());
    ASSERT_TRUE(OpenAndWait(server.urlFor("/keep")));
    ASSERT_EQ(ReadAt(0, 100 * 1024), body.substr(0, 100 * 1024));
    // Far ahead: a range request; the saved file still holds the prefix only.
    ASSERT_EQ(ReadAt(900000, 1000), body.substr(900000, 1000));
    // The 1000 bytes read at 900000 are in the object but not in the file, because 102400 to
    // 900000 is still missing before them.
    EXPECT_EQ(fileSize(), 100u * 1024);
    // Reading at the start of the gap makes the object fetch it. The position is then 103400,
    // where the read to the end continues.
    ASSERT_EQ(ReadAt(100 * 1024, 1000), body.substr(100 * 1024, 1000));
    EXPECT_TRUE(ReadToEnd(65536) == body.substr(100 * 1024 + 1000));
    // The file may be written a little later than the reader is served, so its growth is waited
    // for.
    ASSERT_TRUE(PumpUntil([&] { return fileSize() >= body.size(); }));
    std::ifstream file(saved, std::ios::binary);
    // The extra parentheses around the first argument keep the line from being parsed as the
    // declaration of a function.
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(written == body);
    m_pFile->Close();
    QZReleaseAndNull(m_pFile);

    // The next object of the plug-in saves nothing.
    m_pRecorder->bInitDone = false;
    ASSERT_TRUE(OpenAndWait(server.urlFor("/other")));
    EXPECT_TRUE(ReadToEnd(65536) == body);
    // Had the second body been appended, the file would now be twice as long.
    EXPECT_EQ(fileSize(), body.size());
    std::remove(saved.c_str());
}

// Stat, Advise(1) and the open's outcome for one scripted answer.
struct HTTPAnswerFacts {
    // Decides how much is compared: when the open is expected to fail, the other three values are
    // not looked at.
    QZRESULT init = QZR_OK;
    QZRESULT stat = QZR_OK;
    // Compared only when stat is QZR_OK.
    uint32_t ulSize = 0;
    QZRESULT linear = QZR_OK;
};

// Keeps the outcome of one Stat call. It is counted by references and has a private destructor, so
// it has to live on the heap and go by Release.
class HTTPStatRecorder final : public IQZFileStatResponse {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileStatResponse), QZ_QI_ENTRY(IQZFileStatResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT StatDone(QZRESULT status, uint64_t ullSize, uint32_t, uint32_t, uint32_t, uint32_t) override
    {
        bDone = true;
        result = status;
        ullStatSize = ullSize;
        return QZR_OK;
    }
    // Tells an answer apart from no answer, as result starts as QZR_OK.
    bool bDone = false;
    QZRESULT result = QZR_OK;
    uint64_t ullStatSize = 0;

private:
    virtual ~HTTPStatRecorder() = default;
};

TEST_F(HTTPFileObjectTest, WhatAnAnswerSaysOfSizeRangesAndCoding)
{
    struct Case {
        std::string reply;
        HTTPAnswerFacts facts;
    };
    // The total in Content-Range wins over Content-Length, so "0-9/5000" gives 5000 and not 10,
    // and "*" leaves the size unknown. HTTP/1.0, "Accept-Ranges: none" and the long audio/mpeg
    // file lead to linear reading, while a video type of the same length does not. A gzip coding
    // fails the open, and so does a length of 4294967296, one more than 32 bits can hold.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", {QZR_OK, QZR_OK, 10, QZR_OK}},
        {"HTTP/1.1 200 OK\r\nContent-Range: bytes 0-9/5000\r\nContent-Length: 10\r\n\r\n0123456789",
         {QZR_OK, QZR_OK, 5000, QZR_OK}},
        {"HTTP/1.1 200 OK\r\nContent-Range: bytes 0-9/*\r\nContent-Length: 10\r\n\r\n0123456789",
         {QZR_OK, QZR_FAIL, 0xFFFFFFFFu, QZR_OK}},
        {"HTTP/1.1 200 OK\r\nAccept-Ranges: none\r\nContent-Length: 10\r\n\r\n0123456789",
         {QZR_OK, QZR_OK, 10, QZR_ADVISE_PREFER_LINEAR}},
        {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", {QZR_OK, QZR_OK, 10, QZR_ADVISE_PREFER_LINEAR}},
        {"HTTP/1.1 200 OK\r\nContent-Length: 54000000\r\nContent-Type: audio/mpeg\r\n\r\n0123456789",
         {QZR_OK, QZR_OK, 54000000, QZR_ADVISE_PREFER_LINEAR}},
        {"HTTP/1.1 200 OK\r\nContent-Length: 54000000\r\nContent-Type: video/x-kaldor\r\n\r\n0123456789",
         {QZR_OK, QZR_OK, 54000000, QZR_OK}},
        {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 10\r\n\r\n0123456789",
         {QZR_FAIL, QZR_FAIL, 0, QZR_OK}},
        {"HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n0123456789", {QZR_FAIL, QZR_FAIL, 0, QZR_OK}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.reply);
        LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
            if (!connection.ReadRequest().empty())
                connection.Send(test.reply);
            // Some replies announce far more than the 10 bytes they bring. Closing here would turn
            // those into dropped downloads.
            while (!connection.Stopping())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
        m_pRecorder->bInitDone = false;
        ASSERT_TRUE(OpenAndWait(server.urlFor("/facts")));
        EXPECT_EQ(m_pRecorder->initStatus, test.facts.init);
        if (test.facts.init == QZR_OK) {
            auto* pStat = new HTTPStatRecorder;
            pStat->AddRef();
            IQZFileStat* pStatter = QZQueryAs<IQZFileStat>(m_pFile, IID_IQZFileStat);
            pStatter->Stat(pStat);
            pStatter->Release();
            // Nothing is pumped after Stat, so the answer has to come from inside the call.
            EXPECT_TRUE(pStat->bDone);
            EXPECT_EQ(pStat->result, test.facts.stat);
            if (test.facts.stat == QZR_OK) {
                EXPECT_EQ(pStat->ullStatSize, test.facts.ulSize);
            }
            pStat->Release();
            IQZAdvise* pAdvise = QZQueryAs<IQZAdvise>(m_pFile, IID_IQZAdvise);
            EXPECT_EQ(pAdvise->Advise(QZ_ADVISE_LINEAR), test.facts.linear);
            pAdvise->Release();
        }
        m_pFile->Close();
        QZReleaseAndNull(m_pFile);
    }
}

TEST_F(HTTPFileObjectTest, ARangeTheServerRefusesFailsTheSeekAndTheFile)
{
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int index) {
        if (connection.ReadRequest().empty())
            return;
        // Announces 5000000 bytes but brings 1000, so the offset 4000000 is valid by size and
        // still far from anything received.
        if (index == 0)
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 5000000\r\n\r\n" + std::string(1000, 'a'));
        else
            connection.Send("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n");
        while (!connection.Stopping())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    ASSERT_TRUE(OpenAndWait(server.urlFor("/short")));
    m_pFile->Seek(4000000, false);
    ASSERT_TRUE(PumpUntil([this] { return !m_pRecorder->seeks.empty(); }));
    EXPECT_EQ(m_pRecorder->seeks.back(), QZR_FAIL);
    // The last request is the one the server refused, and it asked for exactly the sought offset.
    EXPECT_NE(server.Requests().back().find("Range:bytes=4000000-\r\n"), std::string::npos);
    // The refusal fails more than the seek: the file takes no further reads and says so by the
    // return value.
    EXPECT_EQ(m_pFile->Read(10), QZR_INVALID_PARAMETER);
}

TEST_F(HTTPFileObjectTest, ASilentServerTimesOutLikeADroppedOne)
{
    // The value is in seconds, which the elapsed time below bears out, and it has to be in place
    // before the open.
    m_pInitContext->values["ServerTimeout"] = "1";
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        // The connect succeeds and the request is taken, so it is the limit on the server's answer
        // that is tested, not the one on connecting.
        connection.ReadRequest();
        while (!connection.Stopping())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(OpenAndWait(server.urlFor("/quiet")));
    EXPECT_EQ(m_pRecorder->initStatus, QZR_FAIL);
    // A lower bound only, with 100 ms of tolerance: it shows that the open failed by waiting and
    // not at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

TEST_F(HTTPFileObjectTest, AConnectThatIsNeverAnsweredFailsOnlyOnceItsTimeHasPassed)
{
    UnansweredPort port;
    // Two seconds, which leaves room to look at the open halfway through.
    m_pInitContext->values["ConnectionTimeout"] = "2";
    const auto start = std::chrono::steady_clock::now();
    Open(port.urlFor("/never"));
    // Idle passes come and go while the connect waits; none of them gives it up early.
    const auto halfway = start + std::chrono::milliseconds(1000);
    // The condition looks at the clock alone, so this simply pumps for one second; an early
    // failure would show in the flag checked next.
    PumpUntil([&] { return std::chrono::steady_clock::now() > halfway; });
    EXPECT_FALSE(m_pRecorder->bInitDone);
    ASSERT_TRUE(PumpUntil([this] { return m_pRecorder->bInitDone; }));
    EXPECT_EQ(m_pRecorder->initStatus, QZR_FAIL);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(1900));
    // The upper bound shows that the configured limit was used and not the much longer default.
    EXPECT_LT(elapsed, std::chrono::milliseconds(3000));
}

TEST_F(HTTPFileObjectTest, ReadsFromInsideReadDoneNestFiftyDeepAndCloseThereIsSafe)
{
    const std::string body = HTTPTestBody(5000);
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int index) {
        ServeHTTPTestBody(connection, index, body, true, 0);
    });
    ASSERT_TRUE(OpenAndWait(server.urlFor("/nest")));
    // Reading the last byte first waits until the download has come to its end, so every later
    // read can be answered from memory.
    ASSERT_EQ(ReadAt(4999, 1), body.substr(4999));
    ASSERT_EQ(ReadAt(0, 1), body.substr(0, 1));
    // Every byte is stored: 1-byte reads asked from inside each answer.
    m_pRecorder->maxDepth = 0;
    EXPECT_TRUE(ReadToEnd(1) == body.substr(1));
    // There are 4999 bytes left to read one at a time. Unlimited nesting would go thousands of
    // calls deep, and answering each read from the scheduler would stay near 1. The bounds leave
    // some room around 50.
    EXPECT_GE(m_pRecorder->maxDepth, 40);
    EXPECT_LE(m_pRecorder->maxDepth, 52);

    // From now on the recorder closes the file from inside its next ReadDone, while the object's
    // own code is still on the call stack.
    m_pRecorder->bCloseInReadDone = true;
    m_pFile->Seek(0, false);
    const int reads = m_pRecorder->readsDone;
    m_pFile->Read(10);
    ASSERT_TRUE(PumpUntil([this] { return m_pRecorder->bClosedInside; }));
    // Gives the scheduler fifty more passes, in which a late answer would come if one were still
    // queued.
    for (int kick = 0; kick < 50; ++kick) {
        uint32_t ulSleep = 0;
        m_pKicker->Kick2(QZGetCurrentThreadID(), ulSleep);
    }
    // Exactly one answer, the one that closed the file; nothing may be reported after Close.
    EXPECT_EQ(m_pRecorder->readsDone, reads + 1);
}

} // namespace

namespace {

TEST(HTTPFileSystemTest, PluginFactsAndTheFileSourceHook)
{
    // Puts the plug-in behind the hook called below, which is how the rest of the program gets at
    // it without naming its class.
    RegisterHTTPFileSystem();
    IUnknown* pUnknown = nullptr;
    ASSERT_EQ(QZFileSourceHooks::CreateHTTPFileSystem(&pUnknown), QZR_OK);
    // The cast down is valid because the hook creates a CHTTPFileSystem; it starts from the
    // IQZPlugin interface that was asked for.
    auto* pSystem = static_cast<CHTTPFileSystem*>(QZQueryAs<IQZPlugin>(pUnknown, IID_IQZPlugin));
    pUnknown->Release();
    const char* pszShortName = nullptr;
    const char* pszProtocols = nullptr;
    pSystem->GetFileSystemInfo(pszShortName, pszProtocols);
    EXPECT_STREQ(pszShortName, "qj-http");
    EXPECT_STREQ(pszProtocols, "http|chttp");
    bool bMultiple = false;
    const char* pszDescription = nullptr;
    const char* pszCopyright = nullptr;
    const char* pszMoreInfo = nullptr;
    uint32_t ulVersion = 0;
    pSystem->GetPluginInfo(bMultiple, pszDescription, pszCopyright, pszMoreInfo, ulVersion);
    EXPECT_TRUE(bMultiple);
    EXPECT_EQ(ulVersion, 0xA0006619u);
    IUnknown* pDir = nullptr;
    // Directories are not supported, and the call says so instead of returning an empty object.
    EXPECT_EQ(pSystem->CreateDir(pDir), QZR_NOTIMPL);
    // The count covers the whole process, so this also needs every file system made by earlier
    // tests to be gone.
    EXPECT_EQ(CHTTPFileSystem::LiveCount(), 1u);
    pSystem->Release();
    // The reference released above was the last one, so neither the hook nor the registration
    // keeps the object alive.
    EXPECT_EQ(CHTTPFileSystem::LiveCount(), 0u);
}

} // namespace
