// 64 KiB reads through MemoryMapDataFile over a 256 MiB file in the page cache against pread
// of the same blocks into a buffer. The mapped reads hand out buffers pointing into the
// mapping; the "Touched" variants also read one byte of every page, as a consumer would. The
// "ServerMode" variants run the manager in server mode, where mappings outlive their buffers.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/runtime/client_registry.h"
#include "framework/runtime/memory_map_data_file.h"
#include "framework/runtime/mini_ccf.h"
#include "tests/support/process_temporary_paths.h"

namespace {

// Walks one file front to back in 64 KiB steps, over and over, by two routes: MappedReads through
// a MemoryMapDataFile and its manager, PlainReads through a descriptor. Whichever benchmark runs
// first makes the file through BenchFile, and the others share it. The BM_ functions only pick
// touching and server mode. Setup and teardown stay outside the timed loops; in the mapped route
// the bench gives up the file first, then the manager, then the optional ServerContext.
constexpr uint64_t kFileSize = uint64_t(256) << 20;
// The file is a whole number of blocks, 4096 of them, so the offset lands on kFileSize exactly and
// the loops can test for the end with ==.
constexpr uint32_t kBlock = 65536;

const std::string& BenchFile()
{
    // A static initialiser runs once, so only the first caller pays for writing and reading the
    // file. Callers must therefore fetch the path before their timed loop.
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp ? tmp : "/tmp") + "/mirovo_mmdf_bench.bin";
        int fd = open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        removeAtProcessExit(name);
        std::vector<uint8_t> block(kBlock);
        for (uint64_t written = 0; written < kFileSize; written += kBlock) {
            // One byte in each 4096 gets the block number modulo 256: block 257 stores 1. The
            // bytes between stay 0.
            for (uint32_t i = 0; i < kBlock; i += 4096)
                block[i] = uint8_t(written >> 16);
            // A failed open ends here as well, since write returns -1 for descriptor -1.
            if (write(fd, block.data(), block.size()) != ssize_t(block.size()))
                std::abort();
        }
        // Reads it once so that it sits in the page cache.
        for (uint64_t offset = 0; offset < kFileSize; offset += kBlock)
            if (pread(fd, block.data(), kBlock, off_t(offset)) != ssize_t(kBlock))
                std::abort();
        close(fd);
        return name;
    }();
    return path;
}

uint32_t TouchPages(const uint8_t* data, uint32_t size)
{
    // A 64 KiB block costs 16 loads. The sum is returned so that the caller can hand it to
    // DoNotOptimize; otherwise the compiler could drop the loads.
    uint32_t sum = 0;
    for (uint32_t i = 0; i < size; i += 4096)
        sum += data[i];
    return sum;
}

// A context whose registry holds "server.version", which puts the memory-map manager in
// server mode.
class ServerContext final : public IUnknown {
public:
    ServerContext()
    {
        m_factory->AddRef();
        m_registry->AddRef();
        m_registry->Init(this);
        m_registry->AddInt("server.version", 1);
    }
    ~ServerContext()
    {
        m_registry->Release();
        m_factory->Release();
    }
    // An unknown id leaves null in out along with QZR_NOINTERFACE. On success the reference is
    // added to the object handed out, so for the registry or the factory it is that object's count
    // that rises, not the context's.
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        IUnknown* found = nullptr;
        if (IsEqualGUID(iid, IID_IUnknown))
            found = this;
        else if (IsEqualGUID(iid, IID_IQZRegistry))
            found = m_registry;
        else if (IsEqualGUID(iid, IID_IQZCommonClassFactory))
            found = m_factory;
        *out = found;
        if (!found)
            return QZR_NOINTERFACE;
        found->AddRef();
        return QZR_OK;
    }
    QZ_REFCOUNT_IMPL
    void Close() { m_registry->Close(); }

private:
    CQZMiniCCF* m_factory = new CQZMiniCCF;
    QZClientRegistry* m_registry = new QZClientRegistry;
};

void MappedReads(benchmark::State& state, bool touch, bool serverMode = false)
{
    ServerContext* context = nullptr;
    // The mode belongs to the process, so it is reset here and again at the end to keep one
    // variant's mode from reaching the next.
    MemoryMapManager::ResetProcessMode();
    if (serverMode) {
        context = new ServerContext;
        context->AddRef();
    }
    MemoryMapManager* manager = nullptr;
    // Without server mode the context is null. The manager pointer is filled in through its
    // address and is used after the file has gone, so the bench releases it itself.
    auto* file = new MemoryMapDataFile(context, &manager, false, 0, false);
    file->AddRef();
    file->Bind(BenchFile().c_str());
    // An open file that is not mapped counts as a failure too, since its reads would not measure
    // the mapping.
    if (file->Open(IQZDataFile::kRead) != QZR_OK || !file->IsMapped()) {
        state.SkipWithError("cannot map the file");
        return;
    }
    uint64_t offset = 0;
    for (auto _ : state) {
        // After 4096 reads the file's own position is at the end, so it must be moved back along
        // with the local offset.
        if (offset == kFileSize) {
            file->Seek(0, IQZDataFile::kFromStart);
            offset = 0;
        }
        IQZBuffer* buffer = nullptr;
        uint32_t got = file->Read(&buffer, kBlock);
        if (got != kBlock || !buffer) {
            state.SkipWithError("short read");
            break;
        }
        if (touch)
            benchmark::DoNotOptimize(TouchPages(buffer->GetBuffer(), got));
        benchmark::DoNotOptimize(buffer->GetBuffer());
        // Every read hands over a reference, which is dropped only after the bytes have been
        // touched.
        buffer->Release();
        offset += kBlock;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
    file->Release();
    // Ages every mapping out.
    for (uint32_t i = 0; i < MemoryMapManager::kReapBuckets; ++i)
        manager->ProcessIdle();
    manager->Release();
    if (context) {
        context->Close();
        context->Release();
    }
    MemoryMapManager::ResetProcessMode();
}

void PlainReads(benchmark::State& state, bool touch)
{
    int fd = open(BenchFile().c_str(), O_RDONLY);
    std::vector<uint8_t> buffer(kBlock);
    uint64_t offset = 0;
    for (auto _ : state) {
        if (offset == kFileSize)
            offset = 0;
        // pread takes the offset as an argument, so wrapping round needs no seek. A failed open
        // shows up here as a short read.
        if (pread(fd, buffer.data(), kBlock, off_t(offset)) != ssize_t(kBlock)) {
            state.SkipWithError("short read");
            break;
        }
        if (touch)
            benchmark::DoNotOptimize(TouchPages(buffer.data(), kBlock));
        benchmark::ClobberMemory();
        offset += kBlock;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
    close(fd);
}

void BM_MemoryMapDataFileGetBlock(benchmark::State& state)
{
    MappedReads(state, false);
}
void BM_PreadBlock(benchmark::State& state)
{
    PlainReads(state, false);
}
void BM_MemoryMapDataFileGetBlockTouched(benchmark::State& state)
{
    MappedReads(state, true);
}
void BM_PreadBlockTouched(benchmark::State& state)
{
    PlainReads(state, true);
}

void BM_MemoryMapDataFileGetBlockServerMode(benchmark::State& state)
{
    MappedReads(state, false, true);
}
void BM_MemoryMapDataFileGetBlockTouchedServerMode(benchmark::State& state)
{
    MappedReads(state, true, true);
}

BENCHMARK(BM_MemoryMapDataFileGetBlock);
BENCHMARK(BM_MemoryMapDataFileGetBlockServerMode);
BENCHMARK(BM_PreadBlock);
BENCHMARK(BM_MemoryMapDataFileGetBlockTouched);
BENCHMARK(BM_MemoryMapDataFileGetBlockTouchedServerMode);
BENCHMARK(BM_PreadBlockTouched);

} // namespace
