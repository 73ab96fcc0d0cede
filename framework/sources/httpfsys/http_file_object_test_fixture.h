// The HTTP file object tests' fixture: a stand-in media platform with the network services
// whose scheduler the test's thread pumps, the HTTP file system plug-in on it, a recorder of
// what a file object answers, scripted bodies served on loopback, and a loopback port that never
// answers a connect.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/query_helpers.h"
#include "framework/sources/file_source_hooks.h"
#include "framework/sources/httpfsys/http_file_object.h"
#include "framework/sources/httpfsys/http_file_system.h"
#include "framework/sources/httpfsys/http_results.h"
#include "tests/support/clientkit/kicker_pump.h"
#include "tests/support/clientkit/platform_init_context.h"
#include "tests/support/loopback_scripted_server.h"
#include "tests/support/network_test_platform.h"

namespace http_test {

// What the object answered; a read from inside ReadDone keeps going while bReadOn is set.
class HTTPObjectRecorder final : public IQZFileResponse,
                                 public IQZFileMimeMapperResponse,
                                 public IQZFileExistsResponse,
                                 public IQZMediaBytesToMediaDur,
                                 public IQZPDStatusObserver {
public:
    // IUnknown is reached through several bases, so the unknown entry names IQZFileResponse as the
    // one path to it.
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileResponse), QZ_QI_ENTRY(IQZFileResponse),
                                      QZ_QI_ENTRY(IQZFileMimeMapperResponse), QZ_QI_ENTRY(IQZFileExistsResponse),
                                      QZ_QI_ENTRY(IQZMediaBytesToMediaDur), QZ_QI_ENTRY(IQZPDStatusObserver)};
        return QIFind(entries, iid, out);
    }
    // A recording duration converter: a millisecond per thousand bytes.
    QZRESULT ConvertFileOffsetToDur(uint64_t ullOffset, uint64_t, uint32_t& ulDuration) override
    {
        // Integer division drops the remainder: offset 2500 gives 2, and anything below 1000 gives
        // 0.
        ulDuration = static_cast<uint32_t>(ullOffset / 1000);
        return QZR_OK;
    }
    QZRESULT GetFileDuration(uint64_t ullFileSize, uint32_t& ulDuration) override
    {
        ulDuration = static_cast<uint32_t>(ullFileSize / 1000);
        return QZR_OK;
    }
    QZRESULT OnDownloadProgress(IUnknown*, uint32_t ulDuration, uint32_t ulBytes, int32_t) override
    {
        // Pairs are duration first, then bytes, in the order the calls arrive.
        progress.emplace_back(ulDuration, ulBytes);
        return QZR_OK;
    }
    QZRESULT OnTotalDurChanged(IUnknown*, uint32_t ulDuration) override
    {
        totals.push_back(ulDuration);
        return QZR_OK;
    }
    QZRESULT OnDownloadComplete(IUnknown*) override
    {
        ++completions;
        return QZR_OK;
    }
    QZRESULT SrcClaimsSeekSupport(IUnknown*, bool bSupported) override
    {
        seekClaims.push_back(bSupported);
        return QZR_OK;
    }
    QZRESULT OnDownloadPause(IUnknown*) override { return QZR_OK; }
    QZRESULT OnDownloadResume(IUnknown*) override { return QZR_OK; }
    QZRESULT DoesExistDone(bool bExists) override
    {
        exists.push_back(bExists);
        return QZR_OK;
    }
    std::vector<std::pair<uint32_t, uint32_t>> progress;
    std::vector<uint32_t> totals;
    int completions = 0;
    std::vector<bool> seekClaims;
    std::vector<bool> exists;
    QZ_REFCOUNT_IMPL
    QZRESULT InitDone(QZRESULT status) override
    {
        initStatus = status;
        bInitDone = true;
        return QZR_OK;
    }
    QZRESULT CloseDone(QZRESULT) override { return QZR_OK; }
    // Records one read's answer and may start the next from inside it. The bytes are appended
    // before the next Read, so if that read answers within the call, its data still lands after
    // this one's.
    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer) override
    {
        lastRead = status;
        ++readsDone;
        // Counts the ReadDone calls on the stack. A Read that answers before it returns re-enters
        // here and takes depth to 2, while one that answers later finds it back at 0, so maxDepth
        // shows how deep the answers nested.
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        // A failed read adds nothing even if it brings a buffer, and a success with a null buffer
        // counts as a read of no bytes.
        if (QZ_SUCCEEDED(status) && pBuffer)
            data.append(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize());
        // Closing wins over reading on. The flag is set after Close returns, so it shows that
        // closing from within the callback came back; the reference stays with the fixture.
        if (bCloseInReadDone && pFile) {
            pFile->Close();
            bClosedInside = true;
        } else if (bReadOn && QZ_SUCCEEDED(status) && pFile) {
            // Nested answers may already have changed lastRead and data when this returns, which
            // is why the decision above uses the status argument and not lastRead.
            pFile->Read(ulReadSize);
        }
        --depth;
        return QZR_OK;
    }
    int depth = 0;
    int maxDepth = 0;
    bool bCloseInReadDone = false;
    bool bClosedInside = false;
    QZRESULT WriteDone(QZRESULT) override
    {
        ++writesAsked;
        return QZR_OK;
    }
    int writesAsked = 0;
    QZRESULT SeekDone(QZRESULT status) override
    {
        // One entry for each answer, failed ones included; ReadAt waits for the count to grow and
        // then looks at the last.
        seeks.push_back(status);
        return QZR_OK;
    }
    QZRESULT MimeTypeFound(QZRESULT status, const char* pszType) override
    {
        mimeStatus = status;
        // The marker keeps a null type distinguishable from an empty string, and avoids building a
        // std::string from null.
        mimeType = pszType ? pszType : "<null>";
        bMimeDone = true;
        return QZR_OK;
    }

    // Holds no reference: Start points it at the fixture's file, and TearDown clears it before
    // giving up the recorder.
    IQZFileObject* pFile = nullptr;
    // Stays set once Init is answered. A test that opens a second file must clear it first, or
    // OpenAndWait returns at once with the first file's status.
    bool bInitDone = false;
    QZRESULT initStatus = QZR_OK;
    bool bReadOn = false;
    uint32_t ulReadSize = 4096;
    std::string data;
    QZRESULT lastRead = QZR_OK;
    int readsDone = 0;
    std::vector<QZRESULT> seeks;
    bool bMimeDone = false;
    QZRESULT mimeStatus = QZR_OK;
    std::string mimeType;

private:
    // Private, so a recorder cannot live on the stack or be deleted directly; its life ends
    // through Release.
    virtual ~HTTPObjectRecorder() = default;
};

// The fixed seed gives the same bytes on every run, and a shorter body is a prefix of a longer
// one. Random content makes a piece delivered from a wrong offset show up in a comparison.
inline std::string HTTPTestBody(size_t size)
{
    std::string body(size, '\0');
    std::mt19937 random(7);
    for (char& byte : body)
        byte = static_cast<char>(random());
    return body;
}

// Serves the body with ranges (206 from "Range:bytes=N-") or without, optionally closing the
// first connection after a share of the body.
inline void ServeHTTPTestBody(LoopbackScriptedServer::Connection& connection, int index, const std::string& body,
                       bool bRanges, double dropFirstAt)
{
    const std::string request = connection.ReadRequest();
    if (request.empty())
        return;
    size_t start = 0;
    // The match is exact, with no space after the colon; a header written "Range: bytes=" would be
    // answered with the whole body.
    const size_t range = request.find("Range:bytes=");
    std::string head;
    if (range != std::string::npos && bRanges) {
        // The searched text is 12 characters long, so the number starts right after it and stoul
        // stops at the dash: "Range:bytes=1000-" gives 1000. An end position in the request is
        // ignored.
        start = std::stoul(request.substr(range + 12));
        // For a 5000-byte body and start 1000 this reads "bytes 1000-4999/5000", and the
        // Content-Length below is 4000.
        head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(start) + "-" +
               std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) + "\r\n";
    } else {
        head = std::string("HTTP/1.1 200 OK\r\n") + (bRanges ? "Accept-Ranges: bytes\r\n" : "Accept-Ranges: none\r\n");
    }
    head += "Content-Type: application/x-kaldor\r\nContent-Length: " + std::to_string(body.size() - start) + "\r\n\r\n";
    size_t end = body.size();
    // The cut is measured from the start of the body: 0.25 of 1,000,000 bytes stops at 250,000.
    // Content-Length still promises everything from the start offset, so the client sees a
    // response that ends early and not a complete short file.
    if (index == 0 && dropFirstAt > 0)
        end = static_cast<size_t>(body.size() * dropFirstAt);
    connection.Send(head);
    // Sends at most 16384 bytes at a time and checks for a stop between pieces, so a large body
    // does not hold up the server's shutdown. With end at 40000 the pieces are 16384, 16384 and
    // 7232 bytes.
    for (size_t at = start; at < end && !connection.Stopping(); at += 16384)
        if (!connection.Send(body.substr(at, std::min<size_t>(16384, end - at))))
            return;
}

// A loopback port whose connects are never answered: its listener's one queued connection is
// taken and never accepted, so the kernel drops later handshakes and they wait in SYN-SENT.
class UnansweredPort {
public:
    UnansweredPort()
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, which asks bind for a free port; getsockname
        // then writes the chosen one back into the same structure for the filler's connect and for
        // urlFor.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), length);
        listen(m_listener, 0);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_filler = socket(AF_INET, SOCK_STREAM, 0);
        // The kernel completes this handshake without an accept. The filler has to stay open as
        // long as the port is in use, since it is what occupies the queue.
        connect(m_filler, reinterpret_cast<sockaddr*>(&address), length);
    }
    ~UnansweredPort()
    {
        close(m_filler);
        close(m_listener);
    }
    // A copy would close the same two descriptors a second time.
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;
    std::string urlFor(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    int m_listener = -1;
    int m_filler = -1;
    int m_port = 0;
};

// Each test gets its own platform, plug-in and recorder. Callbacks are driven by PumpUntil on the
// test's thread, so a test starts an operation, pumps until the recorder shows the answer, and
// then checks the recorded values.
class HTTPFileObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pInitContext->AddRef();
        // Read here, before the platform's Init, so a value assigned in a test's body comes too
        // late.
        m_pInitContext->values["NetworkThreading"] = m_networkThreading;
        m_pPlatform = new sources_test::NetworkTestPlatform;
        m_pPlatform->AddRef();
        ASSERT_EQ(m_pPlatform->Init(static_cast<IQZPreferences*>(m_pInitContext)), QZR_OK);
        ASSERT_EQ(m_pPlatform->QueryInterface(IID_IQZMediaPlatformKicker2, reinterpret_cast<void**>(&m_pKicker)),
                  QZR_OK);
        // The thread named here must be the one that later calls PumpUntil; both are the test's
        // own thread.
        m_pKicker->StartOnDemandKick(QZGetCurrentThreadID());
        IUnknown* pUnknown = nullptr;
        ASSERT_EQ(HTTPFSYS_QZCREATEINSTANCE(&pUnknown), QZR_OK);
        // Both pointers are interfaces of one plug-in object, each with its own reference, so the
        // object outlives the release of pUnknown below.
        m_pPlugin = QZQueryAs<IQZPlugin>(pUnknown, IID_IQZPlugin);
        m_pSystem = QZQueryAs<IQZFileSystemObject>(pUnknown, IID_IQZFileSystemObject);
        pUnknown->Release();
        // The platform given here is the context that CreateFile passes on to the file objects.
        ASSERT_EQ(m_pPlugin->InitPlugin(static_cast<IQZMediaPlatform*>(m_pPlatform)), QZR_OK);
        m_pRecorder->AddRef();
    }
    // Takes things down in reverse order of use: the file is closed while the platform still runs,
    // the plug-in and kicker are released before the platform closes, and the preferences it was
    // initialised with go last.
    void TearDown() override
    {
        CloseFile();
        QZReleaseAndNull(m_pRequest);
        m_pRecorder->pFile = nullptr;
        m_pRecorder->Release();
        QZReleaseAndNull(m_pSystem);
        QZReleaseAndNull(m_pPlugin);
        QZReleaseAndNull(m_pKicker);
        m_pPlatform->Close();
        m_pPlatform->Release();
        m_pInitContext->Release();
    }
    // Nulls the pointer, so a test can close its file early and TearDown's call then does nothing.
    void CloseFile()
    {
        if (m_pFile) {
            m_pFile->Close();
            QZReleaseAndNull(m_pFile);
        }
    }
    template <class Condition>
    bool PumpUntil(Condition condition)
    {
        clientkit_test::KickerPump pump(m_pKicker, static_cast<IQZMediaPlatform*>(m_pPlatform));
        // Gives up after 20 seconds, so a missing callback fails the test instead of hanging it.
        return pump.Until(condition, std::chrono::steady_clock::now() + std::chrono::seconds(20));
    }
    // A new object on the URL, Init given (the request carries the headers, when any).
    void Open(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers = {})
    {
        IUnknown* pUnknown = nullptr;
        ASSERT_EQ(m_pSystem->CreateFile(pUnknown), QZR_OK);
        // Overwrites m_pFile without releasing it; a test that already has a file open calls
        // CloseFile first.
        m_pFile = QZQueryAs<IQZFileObject>(pUnknown, IID_IQZFileObject);
        IQZRequestHandler* pHandler = QZQueryAs<IQZRequestHandler>(pUnknown, IID_IQZRequestHandler);
        pUnknown->Release();
        Start(pHandler, url, headers);
        pHandler->Release();
    }
    // A new object made on the context in place of the plug-in's (one that offers more), then
    // as Open.
    void OpenOn(IUnknown* pContext, const std::string& url,
                const std::vector<std::pair<std::string, std::string>>& headers = {})
    {
        auto* pObject = new CHTTPFileObject(pContext, "");
        // This reference belongs to m_pFile and is dropped by CloseFile; Start borrows the object
        // as the request handler and takes none.
        pObject->AddRef();
        m_pFile = pObject;
        Start(pObject, url, headers);
    }
    // The request on the URL (carrying the headers, when any) set on the new m_pFile, and Init.
    void Start(IQZRequestHandler* pHandler, const std::string& url,
               const std::vector<std::pair<std::string, std::string>>& headers)
    {
        IQZRequest* pRequest = nullptr;
        ASSERT_EQ(CreateInstanceCCF(IID_IQZRequest, reinterpret_cast<void**>(&pRequest),
                                    static_cast<IQZMediaPlatform*>(m_pPlatform)),
                  QZR_OK);
        pRequest->SetURL(url.c_str());
        if (!headers.empty()) {
            IQZValues* pHeaders = nullptr;
            CreateValuesCCF(pHeaders, static_cast<IQZMediaPlatform*>(m_pPlatform));
            for (const auto& header : headers)
                SetCStringPropertyCCF(pHeaders, header.first.c_str(), header.second.c_str(),
                                      static_cast<IQZMediaPlatform*>(m_pPlatform));
            pRequest->SetRequestHeaders(pHeaders);
            pHeaders->Release();
        }
        // A failed assertion returns from Start only, so Open still goes on to release its
        // handler.
        ASSERT_EQ(pHandler->SetRequest(pRequest), QZR_OK);
        QZReleaseAndNull(m_pRequest);
        // Takes over the reference made by CreateInstanceCCF, so there is no AddRef; TearDown or
        // the next Start releases it.
        m_pRequest = pRequest;
        // Set before Init, so a callback that arrives during the Init call already finds the new
        // file.
        m_pRecorder->pFile = m_pFile;
        m_pFile->Init(IQZFileObject::kRead | IQZFileObject::kBinary, m_pRecorder);
    }
    // True means that Init was answered, not that it succeeded; the outcome is in the recorder's
    // initStatus.
    bool OpenAndWait(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers = {})
    {
        Open(url, headers);
        return PumpUntil([this] { return m_pRecorder->bInitDone; });
    }
    // Reads on from the read position in pieces until a read fails; the bytes read.
    std::string ReadToEnd(uint32_t ulPiece = 4096)
    {
        m_pRecorder->data.clear();
        m_pRecorder->bReadOn = true;
        m_pRecorder->ulReadSize = ulPiece;
        // Must be reset before the Read, since a failure left from an earlier read would end the
        // pump below at once.
        m_pRecorder->lastRead = QZR_OK;
        // Only the first read is asked for here; ReadDone asks for each following one while
        // bReadOn is set. The end of the file is expected to arrive as a failed status, which ends
        // the chain.
        m_pFile->Read(ulPiece);
        PumpUntil([this] { return QZ_FAILED(m_pRecorder->lastRead); });
        // Switched off so that a later ReadAt gets one read and not a new chain. After a timeout
        // the bytes so far are returned, and the caller's comparison fails.
        m_pRecorder->bReadOn = false;
        return m_pRecorder->data;
    }
    // One read of the count at the offset after a seek.
    std::string ReadAt(uint32_t ulOffset, uint32_t ulCount)
    {
        // Counted before the Seek, because the answer may come inside the call; a count taken
        // afterwards would wait for a second one.
        const size_t seeks = m_pRecorder->seeks.size();
        m_pFile->Seek(ulOffset, false);
        if (!PumpUntil([&] { return m_pRecorder->seeks.size() > seeks; }) || m_pRecorder->seeks.back() != QZR_OK)
            return "<seek failed>";
        // Cleared only after the seek is answered, so the result holds just what the one read
        // below delivers.
        m_pRecorder->data.clear();
        const int reads = m_pRecorder->readsDone;
        m_pFile->Read(ulCount);
        if (!PumpUntil([&] { return m_pRecorder->readsDone > reads; }))
            return "<read timed out>";
        return m_pRecorder->data;
    }

    // "0" runs the sockets on the engine thread: tests that move tens of megabytes set it in
    // their constructor.
    std::string m_networkThreading = "1";
    clientkit_test::PlatformInitContext* m_pInitContext = new clientkit_test::PlatformInitContext;
    sources_test::NetworkTestPlatform* m_pPlatform = nullptr;
    IQZMediaPlatformKicker2* m_pKicker = nullptr;
    IQZPlugin* m_pPlugin = nullptr;
    IQZFileSystemObject* m_pSystem = nullptr;
    IQZFileObject* m_pFile = nullptr;
    // The request of the last Open.
    IQZRequest* m_pRequest = nullptr;
    // Created with the fixture object, so tests can set it up early; SetUp takes the reference
    // that TearDown releases.
    HTTPObjectRecorder* m_pRecorder = new HTTPObjectRecorder;
};

}  // namespace http_test
