// How far the HTTP file object's download runs ahead of its reader, against loopback servers
// that generate their bodies as they send them: the pending status of a 100 MiB file while a
// seek waits far into it, and "HTTPBufferAheadAmount" stopping socket reads until the reader
// takes bytes (seen from the server as the client's receive window shutting).
#include <gtest/gtest.h>
#include <linux/tcp.h>
#include <poll.h>

#include <atomic>
#include <cerrno>

#include "framework/sources/httpfsys/http_file_object_test_fixture.h"

namespace {

using namespace http_test;

char GeneratedByte(size_t offset) { return static_cast<char>((offset ^ (offset >> 8) ^ (offset >> 17)) * 31); }

std::string GeneratedBytes(size_t offset, size_t count)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = GeneratedByte(offset + i);
    return bytes;
}

// Answers 200 with the generated body of the size, without ranges. Sends up to the hold
// point, then waits for the release; the socket is written without blocking, and the script
// notes when the client's receive window has shut (its reader stopped taking bytes).
struct GeneratedBodyScript {
    size_t size = 0;
    std::atomic<size_t> holdAt{SIZE_MAX};
    std::atomic<size_t> sent{0};
    std::atomic<bool> windowShut{false};

    void operator()(LoopbackScriptedServer::Connection& connection, int)
    {
        if (connection.ReadRequest().empty())
            return;
        if (!connection.Send("HTTP/1.1 200 OK\r\nAccept-Ranges: none\r\nContent-Length: " + std::to_string(size) +
                             "\r\n\r\n"))
            return;
        const int fd = connection.Socket();
        std::string piece;
        size_t pieceAt = SIZE_MAX;
        while (sent < size && !connection.Stopping()) {
            if (sent >= holdAt) {
                pollfd none{-1, 0, 0};
                poll(&none, 0, 5);
                continue;
            }
            const size_t at = sent;
            if (pieceAt != at) {
                piece = GeneratedBytes(at, std::min<size_t>({65536, size - at, holdAt - at}));
                pieceAt = at;
            }
            const ssize_t n = ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return;
            tcp_info info{};
            socklen_t length = sizeof info;
            if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_snd_wnd == 0)
                windowShut = true;
            pollfd writable{fd, POLLOUT, 0};
            poll(&writable, 1, 20);
        }
    }
};

class HTTPBufferingTest : public HTTPFileObjectTest {
protected:
    // Tens of megabytes: the sockets run on the engine thread.
    HTTPBufferingTest() { m_networkThreading = "0"; }

    struct Status {
        uint16_t code = 0;
        uint16_t percent = 0;
    };
    Status PendingStatus()
    {
        Status status;
        IQZPendingStatus* pStatus = QZQueryAs<IQZPendingStatus>(m_pFile, IID_IQZPendingStatus);
        IQZBuffer* pText = nullptr;
        pStatus->GetStatus(status.code, pText, status.percent);
        QZReleaseAndNull(pText);
        pStatus->Release();
        return status;
    }
};

TEST_F(HTTPBufferingTest, TheBufferingPercentageOfA100MiBFileStaysRight)
{
    GeneratedBodyScript script;
    script.size = 100u << 20;
    script.holdAt = 48u << 20;
    LoopbackScriptedServer server([&script](LoopbackScriptedServer::Connection& connection, int index) {
        script(connection, index);
    });
    ASSERT_TRUE(OpenAndWait(server.urlFor("/hundred")));
    ASSERT_EQ(m_pRecorder->initStatus, QZR_OK);
    // Without ranges a seek far ahead waits for the running download to reach it.
    const uint32_t ulTarget = 60000000;
    m_pFile->Seek(ulTarget, false);
    ASSERT_TRUE(m_pRecorder->seeks.empty());
    // Past 42.9 MB, W × 100 no longer fits 32 bits: the percentage must go on rising to
    // 48 MiB × 100 / 60000000 = 83.
    uint16_t unLast = 0;
    bool bRising = true;
    const bool bHeld = PumpUntil([&] {
        const Status status = PendingStatus();
        bRising = bRising && status.code == 2 && status.percent >= unLast;
        unLast = status.percent;
        return !bRising || status.percent == 83;
    });
    EXPECT_TRUE(bRising) << "fell to " << unLast;
    ASSERT_TRUE(bHeld) << unLast;
    script.holdAt = SIZE_MAX;
    ASSERT_TRUE(PumpUntil([this] { return !m_pRecorder->seeks.empty(); }));
    EXPECT_EQ(m_pRecorder->seeks.front(), QZR_OK);
    m_pRecorder->data.clear();
    m_pFile->Read(4096);
    ASSERT_TRUE(PumpUntil([this] { return m_pRecorder->readsDone > 0; }));
    EXPECT_TRUE(m_pRecorder->data == GeneratedBytes(ulTarget, 4096));
}

TEST_F(HTTPBufferingTest, SocketReadsStopWhileTheBufferAheadIsStoredAndGoOnForALargerRead)
{
    m_pInitContext->values["HTTPBufferAheadAmount"] = "500000";
    GeneratedBodyScript script;
    script.size = 64u << 20;
    LoopbackScriptedServer server([&script](LoopbackScriptedServer::Connection& connection, int index) {
        script(connection, index);
    });
    ASSERT_TRUE(OpenAndWait(server.urlFor("/ahead")));
    ASSERT_EQ(m_pRecorder->initStatus, QZR_OK);
    // Nothing is read: once 500000 bytes are stored the object stops taking bytes, its socket
    // queues fill and the server meets a shut window.
    ASSERT_TRUE(PumpUntil([&] { return script.windowShut.load(); }));
    EXPECT_LT(script.sent.load(), script.size);
    // A read of 1000000 bytes from 0 waits on W: 50 % means 500000 <= W < 510000.
    m_pRecorder->data.clear();
    m_pFile->Read(1000000);
    const Status status = PendingStatus();
    EXPECT_EQ(status.code, 2);
    EXPECT_EQ(status.percent, 50);
    // The read asks for more than the buffer ahead: the socket is read until it is served.
    ASSERT_TRUE(PumpUntil([this] { return m_pRecorder->readsDone > 0; }));
    EXPECT_EQ(m_pRecorder->lastRead, QZR_OK);
    EXPECT_TRUE(m_pRecorder->data == GeneratedBytes(0, 1000000)) << m_pRecorder->data.size();
}

}  // namespace
