// One polling pass of the socket layer over 256 idle connections (128 loopback pairs, each
// end waiting for data), against the 20 ms tick the pass runs in.
#include <benchmark/benchmark.h>

#include <vector>

#include "framework/net/platform/unix/unix_net.h"

namespace {

class PollingBenchReceiver final : public QZAsyncNetCallback {
public:
    QZRESULT Func(uint32_t ulKind, bool, conn* pConn) override
    {
        if (ulKind == NotifyAccept && pConn) {
            pConn->AddRef();
            accepted.push_back(pConn);
        }
        return QZR_OK;
    }
    std::vector<conn*> accepted;
};

void BM_PollingPassOver256IdleConnections(benchmark::State& state)
{
    conn::m_bNetworkThreading = false;
    PollingBenchReceiver receiver;
    conn* listener = conn::new_socket(nullptr, QZ_CONN_TCP);
    listener->set_callback(&receiver);
    listener->listen(0x7F000001, 0, 128, 0, 0);
    const uint16_t port = listener->get_local_port();
    std::vector<conn*> connections;
    for (int i = 0; i < 128; ++i) {
        conn* client = conn::new_socket(nullptr, QZ_CONN_TCP);
        client->connect("127.0.0.1", port, 0, 0);
        connections.push_back(client);
    }
    while (receiver.accepted.size() < 128)
        unix_net::process_idle();
    connections.insert(connections.end(), receiver.accepted.begin(), receiver.accepted.end());
    for (int i = 0; i < 4; ++i)
        unix_net::process_idle();
    char buffer[16];
    for (conn* pConn : connections) {
        uint32_t length = sizeof buffer;
        pConn->read(buffer, &length);
    }
    for (auto _ : state)
        unix_net::process_idle();
    // Passes that fit in one tick of the network thread; the target is at least 100.
    state.counters["passes_per_20ms_tick"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 0.020, benchmark::Counter::kIsRate);
    for (conn* pConn : connections) {
        pConn->done();
        pConn->Release();
    }
    listener->done();
    listener->Release();
}
BENCHMARK(BM_PollingPassOver256IdleConnections)->Unit(benchmark::kMicrosecond);

}  // namespace
