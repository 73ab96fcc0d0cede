// Bytes per second that a local file object delivers when a 64 MiB file is read from start to
// end in blocks of 4 KiB and 64 KiB, each read asked from inside the answer to the one before
// (as the formats read), against a plain read(2) loop into one reused buffer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/sources/simple_file_object.h"
#include "framework/sources/simple_file_system.h"
#include "tests/support/engine/fake_media_platform.h"
#include "tests/support/process_temporary_paths.h"

namespace {

// Both benchmarks read the one file that LocalBenchPath makes, so their byte rates compare
// directly. The file object's side sets up the file system object once, then builds a fresh file
// object, request and reader for each iteration; one Read starts a chain that ReadDone keeps
// going, and it must have ended by the time Pump returns. The plain side opens, reads and closes
// the same path. Each sums the first byte of every block and checks its total against this size,
// so a short run is reported as an error and not as a speed.
constexpr size_t kLocalBenchBytes = 64u << 20;

// The file, written once for the run and removed at exit.
const std::string& LocalBenchPath()
{
    // Runs on the first call only, which each benchmark makes ahead of its timed loop, so writing
    // the file is not measured.
    static const std::string path = [] {
        // mkstemp replaces the X's inside the string itself, so afterwards pattern holds the real
        // name that is registered for removal and returned.
        std::string pattern = (std::filesystem::temp_directory_path() / "mirovo-bench-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 31 + 7);
        // The size is a whole multiple of the 1 MiB block: 64 writes land on it exactly. Any other
        // size would overshoot here and fail the byte checks below.
        for (size_t written = 0; written < kLocalBenchBytes; written += block.size())
            (void)!write(fd, block.data(), block.size());
        close(fd);
        removeAtProcessExit(pattern);
        return pattern;
    }();
    return path;
}

// Reads on from inside each answer until the file ends.
class LocalBenchReader final : public IQZFileResponse {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileResponse), QZ_QI_ENTRY(IQZFileResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT InitDone(QZRESULT status) override
    {
        opened = QZ_SUCCEEDED(status);
        return QZR_OK;
    }
    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer) override
    {
        // A failure, a null buffer and an empty one all stop the chain, simply by asking for no
        // further block. The flag does not tell them apart; the byte total does.
        if (QZ_FAILED(status) || !pBuffer || pBuffer->GetSize() == 0) {
            ended = true;
            return QZR_OK;
        }
        bytes += pBuffer->GetSize();
        checksum += pBuffer->GetBuffer()[0];
        // With full blocks of 4096 bytes the file takes 16,384 such answers, with 65536 it takes
        // 1,024, plus the one that ends the chain.
        return file->Read(blockSize);
    }
    QZRESULT CloseDone(QZRESULT) override { return QZR_OK; }
    QZRESULT WriteDone(QZRESULT) override { return QZR_OK; }
    QZRESULT SeekDone(QZRESULT) override { return QZR_OK; }

    // Held without a reference of its own: the benchmark's reference must last until the reads are
    // over, and the pointer must be set before the first Read.
    IQZFileObject* file = nullptr;
    uint32_t blockSize = 0;
    bool opened = false;
    bool ended = false;
    size_t bytes = 0;
    uint32_t checksum = 0;
};

void BM_LocalFileObjectSequential(benchmark::State& state)
{
    const std::string& path = LocalBenchPath();
    auto* platform = engine_test::FakeMediaPlatform::Make();
    IUnknown* unknown = nullptr;
    SMPLFSYS_QZCREATEINSTANCE(&unknown);
    IQZFileSystemObject* system = QZQueryAs<IQZFileSystemObject>(unknown, IID_IQZFileSystemObject);
    IQZPlugin* plugin = QZQueryAs<IQZPlugin>(unknown, IID_IQZPlugin);
    // The queried interfaces hold their own references, so the first one can go; system keeps the
    // object alive until after the loop.
    unknown->Release();
    plugin->InitPlugin(platform);
    plugin->Release();
    for (auto _ : state) {
        IUnknown* created = nullptr;
        system->CreateFile(created);
        IQZFileObject* file = QZQueryAs<IQZFileObject>(created, IID_IQZFileObject);
        IQZRequestHandler* handler = QZQueryAs<IQZRequestHandler>(created, IID_IQZRequestHandler);
        created->Release();
        IQZRequest* request = nullptr;
        CreateInstanceCCF(IID_IQZRequest, reinterpret_cast<void**>(&request), platform);
        request->SetURL(("file://" + path).c_str());
        handler->SetRequest(request);
        auto* reader = new LocalBenchReader;
        reader->AddRef();
        reader->file = file;
        reader->blockSize = static_cast<uint32_t>(state.range(0));
        // Init and the first Read are both asked before Pump; whether they were answered shows
        // only in the reader's fields, checked after it.
        file->Init(CSimpleFileObject::kDefaultMode, reader);
        file->Read(reader->blockSize);
        platform->Pump(0);
        if (!reader->opened || !reader->ended || reader->bytes != kLocalBenchBytes)
            state.SkipWithError("the file was not read whole");
        benchmark::DoNotOptimize(reader->checksum);
        file->Close();
        reader->Release();
        request->Release();
        handler->Release();
        file->Release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLocalBenchBytes));
    system->Release();
    platform->Close();
    platform->Release();
}
BENCHMARK(BM_LocalFileObjectSequential)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

void BM_PlainReadLoop(benchmark::State& state)
{
    const std::string& path = LocalBenchPath();
    std::vector<char> buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY);
        size_t total = 0;
        uint32_t checksum = 0;
        // Both 0 at the end of the file and -1 on an error leave the loop. A failed open ends here
        // too, with a total of 0 that the check below catches.
        for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0;) {
            total += static_cast<size_t>(got);
            checksum += static_cast<uint8_t>(buffer[0]);
        }
        close(fd);
        if (total != kLocalBenchBytes)
            state.SkipWithError("the file was not read whole");
        benchmark::DoNotOptimize(checksum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLocalBenchBytes));
}
BENCHMARK(BM_PlainReadLoop)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

}  // namespace
