// A 64 MiB file from a loopback server read to the end through the HTTP file object (reads of
// 4096 bytes asked from inside each answer), with the network thread and without; beside it, in
// the same run, the network services' TCP socket reading the same answer with the same reader
// pattern, and libcurl's rate on the same file. Both framework readers are pumped alike: a
// scheduler pass and, without the network thread, the socket layer's polling pass on every
// spin. Setting up and tearing down the platform or the network services is not timed. Also a
// 16 KiB header parsed whole and in 100-byte pieces.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <string>
#include <thread>

#include "framework/clientkit/media_platform.h"
#include "framework/net/net_test_context.h"
#include "framework/net/platform/unix/unix_net.h"
#include "framework/net/tcp_socket.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/query_helpers.h"
#include "framework/sources/httpfsys/http_file_system.h"
#include "framework/sources/httpfsys/http_parser.h"
#include "tests/support/clientkit/platform_init_context.h"
#include "tests/support/loopback_scripted_server.h"

namespace {

// This is 67,108,864 bytes: 1,024 server chunks of 65,536, or 16,384 reads if each one comes back
// with a full 4,096 bytes. The server's Content-Length, the checks at the end of each run and the
// reported rates all rest on this one number.
constexpr size_t kHTTPBenchBytes = 64u << 20;
// The network thread hands over one socket queue per poll: its runs take about a minute.
constexpr auto kHTTPBenchDeadline = std::chrono::minutes(5);

// Serves one request on a connection: a 45-byte header, then the body in equal chunks. An empty
// request means there is nothing to answer. The three download benchmarks share this function, so
// their readers get the same bytes.
void ServeHTTPBenchFile(LoopbackScriptedServer::Connection& connection, int)
{
    if (connection.ReadRequest().empty())
        return;
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kHTTPBenchBytes) + "\r\n\r\n");
    const std::string chunk(65536, 'h');
    // The chunk size must divide kHTTPBenchBytes, or the last chunk would run past the promised
    // Content-Length. Stopping() is asked before each chunk, so that a server being shut down does
    // not push out the rest of the file.
    for (size_t sent = 0; sent < kHTTPBenchBytes && !connection.Stopping(); sent += chunk.size())
        if (!connection.Send(chunk))
            return;
}

// Keeps one read going at a time: InitDone asks for the first, and each ReadDone counts its bytes
// and asks for the next. The benchmark loop watches only `ended`, then looks at `received` to tell
// a full download from a broken one.
class HTTPBenchReader final : public IQZFileResponse {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileResponse), QZ_QI_ENTRY(IQZFileResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT InitDone(QZRESULT status) override
    {
        // A failed open has to set `ended` too, since no ReadDone would follow to do it and the
        // loop would spin until the deadline.
        if (QZ_FAILED(status))
            ended = true;
        else
            file->Read(4096);
        return QZR_OK;
    }
    QZRESULT CloseDone(QZRESULT) override { return QZR_OK; }
    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer) override
    {
        // A failed status and a missing buffer both end the run, with no further read asked for.
        // The end of the file and an error look the same here; the byte count tells them apart.
        if (QZ_FAILED(status) || !pBuffer) {
            ended = true;
            return QZR_OK;
        }
        received += pBuffer->GetSize();
        file->Read(4096);
        return QZR_OK;
    }
    QZRESULT WriteDone(QZRESULT) override { return QZR_OK; }
    QZRESULT SeekDone(QZRESULT) override { return QZR_OK; }
    // Set by the benchmark before Init, because InitDone already reads through it. The reader does
    // not release it; the benchmark does that during teardown.
    IQZFileObject* file = nullptr;
    size_t received = 0;
    bool ended = false;

private:
    // Being private, the destructor rules out a reader on the stack or a delete from outside, so
    // its life is ruled by the reference count.
    virtual ~HTTPBenchReader() = default;
};

void BM_HTTPFileObjectRead4096(benchmark::State& state)
{
    const bool threaded = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* init = new clientkit_test::PlatformInitContext;
        init->AddRef();
        // Gives the preference the one-character text "1" or "0". It has to be in place before the
        // platform is initialized from `init` below.
        init->values["NetworkThreading"].assign(1, threaded ? '1' : '0');
        CQZMediaPlatform* platform = CQZMediaPlatform::CreateInstance(nullptr, nullptr);
        platform->AddRef();
        platform->Init(static_cast<IQZPreferences*>(init));
        IQZMediaPlatformKicker2* kicker = nullptr;
        platform->QueryInterface(IID_IQZMediaPlatformKicker2, reinterpret_cast<void**>(&kicker));
        // The same thread id goes to StartOnDemandKick and to each Kick2 in the loop, so the
        // thread that sets up the platform must also be the one that pumps it.
        const uint32_t ulThreadId = QZGetCurrentThreadID();
        kicker->StartOnDemandKick(ulThreadId);
        LoopbackScriptedServer server(&ServeHTTPBenchFile);

        IUnknown* unknown = nullptr;
        HTTPFSYS_QZCREATEINSTANCE(&unknown);
        IQZPlugin* plugin = QZQueryAs<IQZPlugin>(unknown, IID_IQZPlugin);
        IQZFileSystemObject* system = QZQueryAs<IQZFileSystemObject>(unknown, IID_IQZFileSystemObject);
        // The plugin and file system pointers hold references of their own, released at teardown,
        // so the first one can go. The variable is then used again for the file object made by
        // CreateFile.
        unknown->Release();
        plugin->InitPlugin(static_cast<IQZMediaPlatform*>(platform));
        system->CreateFile(unknown);
        auto* reader = new HTTPBenchReader;
        reader->AddRef();
        reader->file = QZQueryAs<IQZFileObject>(unknown, IID_IQZFileObject);
        IQZRequestHandler* handler = QZQueryAs<IQZRequestHandler>(unknown, IID_IQZRequestHandler);
        unknown->Release();
        IQZRequest* request = nullptr;
        CreateInstanceCCF(IID_IQZRequest, reinterpret_cast<void**>(&request), static_cast<IQZMediaPlatform*>(platform));
        // Init below takes only a mode and the reader, so the address has to reach the file object
        // beforehand, through its request handler.
        request->SetURL(server.urlFor("/big").c_str());
        handler->SetRequest(request);
        state.ResumeTiming();

        // The timed part starts here, so it covers opening the file as well as the reads.
        reader->file->Init(IQZFileObject::kRead, reader);
        const auto deadline = std::chrono::steady_clock::now() + kHTTPBenchDeadline;
        // Past the deadline the loop gives up, and the byte count below turns that into a reported
        // error instead of a hang.
        while (!reader->ended && std::chrono::steady_clock::now() < deadline) {
            uint32_t sleepMs = 0;
            kicker->Kick2(ulThreadId, sleepMs);
            if (!threaded)
                unix_net::process_idle();
            std::this_thread::yield();
        }

        state.PauseTiming();
        // The count must match exactly, because the file object hands over the body without the
        // HTTP header. The TCP reference below counts the header too and so compares differently.
        if (reader->received != kHTTPBenchBytes)
            state.SkipWithError("short download");
        // The file is closed and released while the reader still exists, as it is reached through
        // the reader. The platform is closed after the objects made on top of it are released.
        reader->file->Close();
        reader->file->Release();
        reader->Release();
        request->Release();
        handler->Release();
        system->Release();
        plugin->Release();
        kicker->Release();
        platform->Close();
        platform->Release();
        init->Release();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kHTTPBenchBytes));
}
// Wall time is needed because the server, and the network thread when there is one, work outside
// the benchmark's own thread, whose CPU time would leave them out.
BENCHMARK(BM_HTTPFileObjectRead4096)->ArgName("threading")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same chain of reads as in HTTPBenchReader, but on a bare socket: ConnectDone sends the GET
// by hand, and nothing parses the answer.
class TCPBenchReader final : public IQZTCPResponse {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZTCPResponse), QZ_QI_ENTRY(IQZTCPResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT ConnectDone(QZRESULT status) override
    {
        if (QZ_SUCCEEDED(status)) {
            IQZBuffer* pRequest = nullptr;
            const std::string text = "GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            // The buffer comes back holding a reference for this method, which it gives up once
            // Write has been called.
            CreateAndSetBufferCCF(pRequest, reinterpret_cast<const uint8_t*>(text.data()),
                                  static_cast<uint32_t>(text.size()), context);
            socket->Write(pRequest);
            pRequest->Release();
        }
        return QZR_OK;
    }
    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer) override
    {
        if (QZ_FAILED(status)) {
            ended = true;
            return QZR_OK;
        }
        // Header bytes are counted with the body. The benchmark stops at kHTTPBenchBytes, which
        // can be up to 45 bytes, the header's length, before the end of the answer.
        received += pBuffer->GetSize();
        socket->Read(4096);
        return QZR_OK;
    }
    QZRESULT WriteReady(QZRESULT) override { return QZR_OK; }
    QZRESULT Closed(QZRESULT) override { return QZR_OK; }
    IQZTCPSocket* socket = nullptr;
    IUnknown* context = nullptr;
    size_t received = 0;
    bool ended = false;

private:
    virtual ~TCPBenchReader() = default;
};

// The reference: the same answer (header included) through the TCP socket.
void BM_TCPSocketReference4096(benchmark::State& state)
{
    const bool threaded = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        QZNetResetPreferenceState();
        auto* context = new net_test::NetTestContext;
        context->AddRef();
        // The threading choice has to be in the context's preferences before the services are
        // created from that context.
        context->Preferences()->SetText("NetworkThreading", threaded ? "1" : "0");
        QZNetworkServices* services = nullptr;
        QZNetworkServices::Create(context, services);
        LoopbackScriptedServer server(&ServeHTTPBenchFile);
        auto* reader = new TCPBenchReader;
        reader->AddRef();
        reader->context = context;
        services->CreateTCPSocket(reader->socket);
        reader->socket->Init(reader);
        state.ResumeTiming();

        reader->socket->Connect("127.0.0.1", static_cast<uint16_t>(server.port()));
        // The first read is asked for without waiting for ConnectDone; its answer starts the chain
        // in ReadDone.
        reader->socket->Read(4096);
        const auto done = [&] { return reader->ended || reader->received >= kHTTPBenchBytes; };
        const auto deadline = std::chrono::steady_clock::now() + kHTTPBenchDeadline;
        // The second argument is true when there is no network thread. A false result means `done`
        // does not hold yet, so pumping goes on until it does or the deadline passes.
        while (!context->PumpUntil(done, !threaded) && std::chrono::steady_clock::now() < deadline) {
        }

        state.PauseTiming();
        if (reader->received < kHTTPBenchBytes)
            state.SkipWithError("short copy");
        reader->socket->Release();
        reader->Release();
        services->Close();
        services->Release();
        context->Close();
        context->Release();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kHTTPBenchBytes));
}
BENCHMARK(BM_TCPSocketReference4096)->ArgName("threading")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// libcurl takes any return value other than the size it offered as a write error and aborts the
// transfer, so the full size is returned although the data is dropped.
size_t CountCurlBytes(char*, size_t size, size_t count, void* pReceived)
{
    *static_cast<size_t*>(pReceived) += size * count;
    return size * count;
}

// Printed beside: libcurl's plain easy download of the same file.
void BM_CurlReference(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        LoopbackScriptedServer server(&ServeHTTPBenchFile);
        const std::string url = server.urlFor("/big");
        CURL* curl = curl_easy_init();
        size_t received = 0;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CountCurlBytes);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
        state.ResumeTiming();
        // Blocks until the transfer is over, so no pumping loop is needed here.
        const CURLcode result = curl_easy_perform(curl);
        state.PauseTiming();
        curl_easy_cleanup(curl);
        if (result != CURLE_OK || received != kHTTPBenchBytes)
            state.SkipWithError("short curl download");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kHTTPBenchBytes));
}
BENCHMARK(BM_CurlReference)->Unit(benchmark::kMillisecond)->UseRealTime();

// Adds fields until the text reaches 16,320 bytes. A line takes 37 to 39 bytes, so the overshoot
// and the closing blank line stay under 16 KiB: 421 fields, 16,328 bytes in all.
std::string HTTPBenchHeader()
{
    std::string header = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; header.size() < 16384 - 64; ++i)
        header += "X-Field-" + std::to_string(i) + ": some value, another; p=1\r\n";
    return header + "\r\n";
}

void BM_HTTPHeaderParse(benchmark::State& state)
{
    const std::string header = HTTPBenchHeader();
    const size_t piece = static_cast<size_t>(state.range(0));
    auto* context = new CQZMiniCCF;
    context->AddRef();
    for (auto _ : state) {
        HTTPParser parser(context);
        std::unique_ptr<HTTPMessage> message;
        // Each call passes the header from its start with a greater length, as if more had
        // arrived: 100, 200, up to 16,300, then 16,328, which is 164 calls if the message is not
        // finished earlier. A null message or a tag other than 1 means going on.
        for (size_t have = piece ? piece : header.size(); !message || message->tag() != 1; have += piece) {
            uint32_t length = static_cast<uint32_t>(std::min(have, header.size()));
            message = parser.parse(header.data(), length);
            // Ends the loop once the whole header has been offered. With piece 0 this is also what
            // stops it after one call, since adding 0 would not move `have`.
            if (have >= header.size())
                break;
        }
        benchmark::DoNotOptimize(message);
    }
    context->Release();
}
BENCHMARK(BM_HTTPHeaderParse)->ArgName("piece")->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
