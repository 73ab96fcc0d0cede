// Bytes per second from a loopback sender through the TCP socket of the network services to
// a reader that reads 4096 bytes at a time, with the network thread and without; beside a
// plain blocking POSIX socket copy of the same amount in the same run.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "framework/net/net_test_context.h"
#include "framework/net/tcp_socket.h"

namespace {

// Both benchmarks give every iteration a new loopback peer and sender thread, count the bytes that
// arrive and report an error when the count differs from the amount sent. The plain one loops on
// recv until the stream ends. The other starts a single read and lets each completion ask for the
// next, while the benchmark thread pumps the context. Connecting and teardown lie inside the timed
// loop, so they count too.
constexpr size_t kTcpBenchBytes = 8u << 20;

// Sends kTcpBenchBytes to whoever connects to the peer first, then closes.
std::thread TcpBenchSender(net_test::LoopbackPeer& peer)
{
    // The thread holds the peer by reference, so the caller has to join it before the peer goes
    // out of scope.
    return std::thread([&peer] {
        if (!peer.Accept())
            return;
        const std::string chunk(65536, 's');
        size_t sent = 0;
        while (sent < kTcpBenchBytes) {
            // send may take less than it is offered, so the rest is worked out anew each time:
            // with 8388000 of 8388608 bytes sent, only 608 are offered.
            const ssize_t n = send(peer.peer, chunk.data(), std::min(chunk.size(), kTcpBenchBytes - sent), 0);
            if (n <= 0)
                return;
            sent += static_cast<size_t>(n);
        }
        // Ends the stream while the peer still exists; without it the plain reader's recv would
        // block after the last byte and never reach the join.
        shutdown(peer.peer, SHUT_WR);
    });
}

class TcpBenchReader final : public IQZTCPResponse {
public:
    virtual ~TcpBenchReader() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZTCPResponse), QZ_QI_ENTRY(IQZTCPResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT ConnectDone(QZRESULT) override { return QZR_OK; }
    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer) override
    {
        // Any failure counts as the end, and the buffer is not touched then; the benchmark's byte
        // count tells a full copy from a broken one.
        if (QZ_FAILED(status)) {
            ended = true;
            return QZR_OK;
        }
        received += pBuffer->GetSize();
        // Keeps the chain going: each read completes once, so without this the copy would stop
        // after the first buffer.
        socket->Read(4096);
        return QZR_OK;
    }
    QZRESULT WriteReady(QZRESULT) override { return QZR_OK; }
    QZRESULT Closed(QZRESULT) override { return QZR_OK; }
    IQZTCPSocket* socket = nullptr;
    size_t received = 0;
    bool ended = false;
};

void BM_PlainBlockingSocketCopy(benchmark::State& state)
{
    for (auto _ : state) {
        net_test::LoopbackPeer peer;
        std::thread sender = TcpBenchSender(peer);
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(peer.port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        char buffer[4096];
        size_t received = 0;
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
            received += static_cast<size_t>(n);
        close(fd);
        sender.join();
        if (received != kTcpBenchBytes)
            state.SkipWithError("short copy");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTcpBenchBytes));
}
BENCHMARK(BM_PlainBlockingSocketCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TCPSocketRead4096(benchmark::State& state)
{
    const bool threaded = state.range(0) != 0;
    for (auto _ : state) {
        QZNetResetPreferenceState();
        auto* context = new net_test::NetTestContext;
        context->AddRef();
        context->Preferences()->SetText("NetworkThreading", threaded ? "1" : "0");
        QZNetworkServices* services = nullptr;
        QZNetworkServices::Create(context, services);
        net_test::LoopbackPeer peer;
        std::thread sender = TcpBenchSender(peer);
        auto* reader = new TcpBenchReader;
        reader->AddRef();
        services->CreateTCPSocket(reader->socket);
        reader->socket->Init(reader);
        reader->socket->Connect("127.0.0.1", peer.port);
        reader->socket->Read(4096);
        // At the network thread's floor the copy takes longer than one pump's ten seconds.
        const auto done = [&] { return reader->ended || reader->received >= kTcpBenchBytes; };
        // At 32767 bytes per 50 ms, or 655340 a second, 8388608 bytes take about 12.8 s, well
        // inside this limit.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!context->PumpUntil(done, !threaded) && std::chrono::steady_clock::now() < deadline) {
        }
        if (reader->received != kTcpBenchBytes)
            state.SkipWithError("short copy");
        sender.join();
        // References go in the reverse order of their making: socket, reader, services, context.
        reader->socket->Release();
        reader->Release();
        services->Close();
        services->Release();
        context->Close();
        context->Release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTcpBenchBytes));
    // One full queue of 32767 bytes per 50 ms poll is the floor.
    state.counters["target_bytes_per_second"] = 32767.0 / 0.050;
}
BENCHMARK(BM_TCPSocketRead4096)->ArgName("threading")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
