// "chttp:" downloads through the disk cache in a temporary home, against a loopback server:
// every open misses and goes to the server, the store folders' descriptor files are rewritten
// when the process-wide entry is made, "http:" gets no entry, an answer's freshness follows its
// Cache-Control and is forgotten at a reset, a cache folder outside the caches folder is never
// written, and emptying the cache while two objects read leaves both reading.
#include <ctime>

#include "framework/runtime/qz_file_system_cache_interface.h"
#include "framework/sources/httpfsys/http_cache_entry.h"
#include "framework/sources/httpfsys/http_cache_test_home.h"
#include "framework/sources/httpfsys/http_file_object_test_fixture.h"
#include "tests/support/engine/recording_log_writer.h"

namespace {

using namespace http_test;
using http_cache_test::IsDescriptor;
using http_cache_test::TemporaryCacheHome;
namespace fs = std::filesystem;

// Runs each test in its own temporary home. The cache entry belongs to the process and not to a
// file object, so the fixture has to drop it between tests, or a later test would find the entry
// of an earlier one, tied to a folder that is gone.
class HTTPCacheFileObjectTest : public HTTPFileObjectTest {
protected:
    void SetUp() override
    {
        // The store folders are made before the base class sets up its objects, so they are there
        // when the first open makes the entry.
        TemporaryCacheHome::MakeStoreFolders(DefaultFolder());
        HTTPFileObjectTest::SetUp();
    }
    void TearDown() override
    {
        // The base class lets go of its objects first, and the shared entry is dropped after them.
        HTTPFileObjectTest::TearDown();
        HTTPCacheDropEntry(0, 0);
    }
    fs::path DefaultFolder() const { return m_home.caches() / "cache_db"; }
    // An unchecked cast: valid once an open has put a CHTTPFileObject into m_pFile.
    CHTTPFileObject* Object() { return static_cast<CHTTPFileObject*>(m_pFile); }
    std::string ChttpURL(const LoopbackScriptedServer& server, const std::string& path)
    {
        return "chttp://127.0.0.1:" + std::to_string(server.port()) + path;
    }
    // Gives 0 to 3, one for each store whose "db.dat" is a descriptor. Together with
    // RemoveDescriptors it shows whether an entry was made: delete the files, open, and count
    // again.
    static int Descriptors(const fs::path& folder)
    {
        int count = 0;
        for (const char* pszStore : {"c_header", "c_data", "c_usage"})
            count += IsDescriptor(folder / pszStore / "db.dat") ? 1 : 0;
        return count;
    }
    // A file that is already missing is no error for fs::remove, so this may be called at any
    // point of a test.
    static void RemoveDescriptors(const fs::path& folder)
    {
        for (const char* pszStore : {"c_header", "c_data", "c_usage"})
            fs::remove(folder / pszStore / "db.dat");
    }
    // A new open with the recorder's open answer forgotten.
    bool Reopen(const std::string& url)
    {
        m_pRecorder->bInitDone = false;
        return OpenAndWait(url);
    }
    // The caller owns the returned reference and must release it; the pointer is null when the
    // system has no such interface.
    IQZFileSystemCache* Cache() { return QZQueryAs<IQZFileSystemCache>(m_pSystem, IID_IQZFileSystemCache); }

    // As a member it exists before SetUp and is destroyed after TearDown, so the folders outlast
    // the entry that uses them.
    TemporaryCacheHome m_home;
};

TEST_F(HTTPCacheFileObjectTest, EveryOpenOfAChttpURLGoesToTheServer)
{
    // Installed before the first open, since the misses of both opens are counted below.
    engine_test::ScopedLogCapture capture;
    // Declared before the server, whose handler holds it by reference, so that it is destroyed
    // after the server.
    const std::string body = HTTPTestBody(100000);
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int index) {
        ServeHTTPTestBody(connection, index, body, true, 0);
    });
    const std::string url = ChttpURL(server, "/clip");
    ASSERT_TRUE(OpenAndWait(url));
    ASSERT_EQ(m_pRecorder->initStatus, QZR_OK);
    EXPECT_TRUE(Object()->HasCacheEntry());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two bodies of 100000 bytes.
    EXPECT_TRUE(ReadToEnd(16384) == body);
    CloseFile();
    EXPECT_EQ(Descriptors(DefaultFolder()), 3);

    // The entry lives on: a second open makes none and rewrites nothing.
    RemoveDescriptors(DefaultFolder());
    ASSERT_TRUE(Reopen(url));
    EXPECT_TRUE(ReadToEnd(16384) == body);
    CloseFile();
    EXPECT_EQ(Descriptors(DefaultFolder()), 0);
    // An answer served from the disk would leave one request here instead of two.
    ASSERT_EQ(server.Requests().size(), 2u);
    // rfind with position 0 tests the start of the text alone. The request line carries the bare
    // path, with no trace of the "chttp:" scheme.
    for (const std::string& request : server.Requests())
        EXPECT_EQ(request.rfind("GET /clip HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_EQ(capture.writer->Containing("CacheSupport_OpenFile: Cache miss").size(), 2u);

    // Refreshed, the cache is made again by the next open.
    IQZFileSystemCache* pCache = Cache();
    ASSERT_NE(pCache, nullptr);
    EXPECT_EQ(pCache->RefreshCache(), QZR_OK);
    EXPECT_FALSE(HTTPCacheEntryExists());
    ASSERT_TRUE(Reopen(url));
    // Counted before the body is read: the open itself writes the descriptors.
    EXPECT_EQ(Descriptors(DefaultFolder()), 3);
    // The file is still open here. The process-wide entry goes, yet the object keeps its own
    // reference and reads on to the end.
    EXPECT_EQ(pCache->MoveCache("/elsewhere"), QZR_OK);
    EXPECT_FALSE(HTTPCacheEntryExists());
    EXPECT_TRUE(ReadToEnd(16384) == body);
    pCache->Release();
}

TEST_F(HTTPCacheFileObjectTest, TheExpiryFollowsTheAnswerAndHttpGetsNoEntry)
{
    engine_test::ScopedLogCapture capture;
    // Must precede the first open, because the object takes its settings when it is initialised,
    // not at each answer.
    m_pInitContext->values["CacheDefaultTTL"] = "120";
    // The handler reads this by reference, so a new value set before a Reopen shapes the next
    // answer. Each value is empty or ends in a line break, so the break that follows it always
    // closes the headers.
    std::string extra;
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        if (!connection.ReadRequest().empty())
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n" + extra + "\r\nhello");
    });
    // Seconds between the answer and the expected expiry. For an answer at second 1000 the four
    // cases give 1060, 1120 (the default above), 999 and 999: "private" wins over the max-age
    // beside it.
    const struct {
        const char* pszHeaders;
        int64_t llFromNow;
    } cases[] = {
        {"Cache-Control: max-age=60\r\n", 60},
        {"", 120},
        {"Cache-Control: private, max-age=60\r\n", -1},
        {"Cache-Control: no-store\r\n", -1},
    };
    for (const auto& c : cases) {
        extra = c.pszHeaders;
        // Clock readings before and after the open bracket the answer. If the open runs from
        // second 1000 to 1002, a max-age of 60 may give 1060 to 1062.
        const int64_t llNow = std::time(nullptr);
        ASSERT_TRUE(Reopen(ChttpURL(server, "/f")));
        ASSERT_EQ(m_pRecorder->initStatus, QZR_OK);
        const int64_t llExpiry = Object()->ExpiryTime();
        EXPECT_GE(llExpiry, llNow + c.llFromNow) << c.pszHeaders;
        EXPECT_LE(llExpiry, std::time(nullptr) + c.llFromNow) << c.pszHeaders;
        EXPECT_EQ(ReadToEnd(), "hello");
        CloseFile();
    }
    // One line, not two: in the third case the text begins with "private", so its max-age is not
    // taken up.
    EXPECT_EQ(capture.writer->Containing("cache:    MaxAgeSeconds = 60").size(), 1u);
    EXPECT_EQ(capture.writer->Containing("cache:    Cacheing disabled for this item").size(), 2u);

    // A reset forgets the last answer's freshness.
    extra = "Cache-Control: max-age=60\r\nLast-Modified: Wed, 21 Oct 2015 07:28:00 GMT\r\n";
    ASSERT_TRUE(Reopen(ChttpURL(server, "/f")));
    EXPECT_NE(Object()->ExpiryTime(), 0u);
    // The answer has no Date header, so no clock offset shifts this value: it is the header's date
    // in seconds since 1970.
    EXPECT_EQ(Object()->LastModified(), 1445412480u);
    EXPECT_EQ(Object()->Reset(), QZR_OK);
    EXPECT_EQ(Object()->ExpiryTime(), 0u);
    EXPECT_EQ(Object()->LastModified(), 0u);
    // A reset cleans the entry but does not release it.
    EXPECT_TRUE(Object()->HasCacheEntry());
    CloseFile();

    // Without these two lines the entry and files left by the opens above would hide whether the
    // "http:" open made any.
    HTTPCacheDropEntry(0, 0);
    RemoveDescriptors(DefaultFolder());
    extra = "Cache-Control: max-age=60\r\n";
    ASSERT_TRUE(Reopen(server.urlFor("/f")));
    EXPECT_FALSE(Object()->HasCacheEntry());
    // Stays zero although the answer allows 60 seconds: freshness is not recorded for an object
    // without an entry.
    EXPECT_EQ(Object()->ExpiryTime(), 0u);
    EXPECT_FALSE(HTTPCacheEntryExists());
    EXPECT_EQ(Descriptors(DefaultFolder()), 0);
}

// A server whose clock runs two hours ahead: its Date gives the offset, which moves its Expires
// and Last-Modified back onto our clock; the log tells each figure (a max-age only when the
// Cache-Control text begins with it).
TEST_F(HTTPCacheFileObjectTest, TheServersClockOffsetCorrectsItsDatesAndIsLogged)
{
    engine_test::ScopedLogCapture capture;
    const auto httpDate = [](std::time_t when) {
        char text[64];
        // The text takes 29 characters, well within the array. Day and month names follow the C
        // locale, which gives the English ones HTTP requires.
        std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&when));
        return std::string(text);
    };
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        if (connection.ReadRequest().empty())
            return;
        // With T as our time, the server sends Date T+7200, Expires T+7800 and Last-Modified
        // T+7100. Less the offset of 7200, the last two become T+600 and T-100.
        const std::time_t ahead = std::time(nullptr) + 7200;
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nDate: " + httpDate(ahead) +
                        "\r\nExpires: " + httpDate(ahead + 600) + "\r\nLast-Modified: " + httpDate(ahead - 100) +
                        "\r\nCache-Control: public, max-age=60\r\n\r\nhello");
    });
    const int64_t llBefore = std::time(nullptr);
    ASSERT_TRUE(OpenAndWait(ChttpURL(server, "/f")));
    const int64_t llAfter = std::time(nullptr);
    // One second of slack on each side allows for the clock ticking between the server's reading
    // and ours.
    EXPECT_GE(int64_t(Object()->LastModified()), llBefore - 101);
    EXPECT_LE(int64_t(Object()->LastModified()), llAfter - 99);
    EXPECT_EQ(capture.writer->Containing("cache:    Date value is ").size(), 1u);
    EXPECT_EQ(capture.writer->Containing("s/2h offset]").size(), 1u);
    EXPECT_EQ(capture.writer->Containing("cache:    Last-Modified value is ").size(), 1u);
    EXPECT_EQ(capture.writer->Containing("cache:    Expiry value is ").size(), 1u);
    // "public" comes first: no max-age, so the corrected Expires stands.
    EXPECT_TRUE(capture.writer->Containing("MaxAgeSeconds").empty());
    // The range tells the rules apart: max-age would give about T+60, and an uncorrected Expires
    // T+7800.
    EXPECT_GE(int64_t(Object()->ExpiryTime()), llBefore + 599);
    EXPECT_LE(int64_t(Object()->ExpiryTime()), llAfter + 601);
    EXPECT_TRUE(capture.writer->Containing("Cacheing disabled").empty());
    EXPECT_EQ(ReadToEnd(), "hello");
}

TEST_F(HTTPCacheFileObjectTest, ACacheFolderOutsideTheCachesFolderIsNeverWritten)
{
    const fs::path outside = m_home.home / "outside";
    // The folders exist here too, so a count of 0 below cannot be put down to a missing directory.
    TemporaryCacheHome::MakeStoreFolders(outside);
    // The second value begins with the path of the caches folder and leaves it through "..", so
    // comparing the start of the text would not be enough.
    for (const std::string& value : {outside.string(), (m_home.caches() / ".." / ".." / "outside").string()}) {
        m_pInitContext->values["CacheFilename"] = value;
        LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
            if (!connection.ReadRequest().empty())
                connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        });
        ASSERT_TRUE(Reopen(ChttpURL(server, "/f")));
        // A refused folder does not turn the cache off; the default folder takes its place.
        EXPECT_EQ(Object()->CacheFolder(), DefaultFolder().string());
        EXPECT_EQ(ReadToEnd(), "ok");
        CloseFile();
        EXPECT_EQ(Descriptors(outside), 0) << value;
        EXPECT_EQ(Descriptors(DefaultFolder()), 3) << value;
        // Makes the next value start with no entry and no descriptors, so that its counts are its
        // own.
        HTTPCacheDropEntry(0, 0);
        RemoveDescriptors(DefaultFolder());
    }
}

TEST_F(HTTPCacheFileObjectTest, EmptyingTheCacheWhileTwoObjectsReadLeavesBothReading)
{
    const std::string body = HTTPTestBody(300000);
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int index) {
        ServeHTTPTestBody(connection, index, body, true, 0);
    });
    ASSERT_TRUE(OpenAndWait(ChttpURL(server, "/a")));
    IQZFileObject* pFirst = m_pFile;
    HTTPObjectRecorder* pFirstRecorder = m_pRecorder;
    // The first object is set aside by hand and its fixture members are replaced, so the next open
    // works on a second object with its own recorder.
    m_pFile = nullptr;
    m_pRecorder = new HTTPObjectRecorder;
    m_pRecorder->AddRef();
    ASSERT_TRUE(OpenAndWait(ChttpURL(server, "/b")));
    EXPECT_TRUE(Object()->HasCacheEntry());
    EXPECT_TRUE(static_cast<CHTTPFileObject*>(pFirst)->HasCacheEntry());

    IQZFileSystemCache* pCache = Cache();
    ASSERT_NE(pCache, nullptr);
    // The shared entry goes while both objects hold references to it, and neither body has been
    // read to its end.
    EXPECT_EQ(pCache->EmptyCache(), QZR_OK);
    EXPECT_FALSE(HTTPCacheEntryExists());
    EXPECT_TRUE(ReadToEnd(8192) == body);
    CloseFile();
    m_pRecorder->Release();
    // Putting the first pair back lets the helpers finish that object, and TearDown then finds the
    // members it started with.
    m_pFile = pFirst;
    m_pRecorder = pFirstRecorder;
    EXPECT_TRUE(ReadToEnd(8192) == body);
    CloseFile();

    // Emptying with no entry makes one from the preferences first.
    RemoveDescriptors(DefaultFolder());
    EXPECT_EQ(pCache->EmptyCache(), QZR_OK);
    // The descriptors prove that an entry was made for the emptying, although it is gone again
    // when the call returns.
    EXPECT_EQ(Descriptors(DefaultFolder()), 3);
    EXPECT_FALSE(HTTPCacheEntryExists());
    pCache->Release();
}

}  // namespace
