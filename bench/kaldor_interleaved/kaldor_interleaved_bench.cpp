// Packets per second that the interleaved reader delivers from a two-stream file of 64 MiB in
// memory, against a plain loop over the same bytes that parses each packet header and copies
// its payload into a new buffer; and the three ways of seeking (scan, index chain, table).
#include <benchmark/benchmark.h>

#include <memory>

#include "framework/formats/kaldor/kaldor_test_fakes.h"
#include "framework/runtime/async_file_object_test_fake.h"
#include "framework/runtime/qz_buffer.h"

namespace {

constexpr size_t kKaldorBenchBytes = 64u << 20;

KaldorFileWriter KaldorBenchWriter(bool bIndex)
{
    KaldorFileWriter w;
    const uint32_t steps = uint32_t(kKaldorBenchBytes / (4000 + 500 + 24));
    w.prop.duration = steps * 40;
    w.streams.push_back({KaldorVideoStream(0, w.prop.duration), true});
    w.streams.push_back({KaldorAudioStream(1, w.prop.duration), true});
    w.writeIndex = bIndex;
    for (uint32_t i = 0; i < steps; ++i) {
        w.packets.push_back(KaldorPacketOf(0, i * 40, i % 25 == 0 ? 0x02 : 0, 0, KaldorByteVector(4000, uint8_t(i))));
        w.packets.push_back(KaldorPacketOf(1, i * 40, 0x02, 0, KaldorByteVector(500, uint8_t(i))));
    }
    return w;
}

struct KaldorBenchFile {
    KaldorByteVector bytes;
    uint32_t dataOffset = 0;
    uint32_t duration = 0;
};

KaldorBenchFile KaldorBenchMake(bool bIndex)
{
    KaldorFileWriter w = KaldorBenchWriter(bIndex);
    KaldorBenchFile f;
    f.bytes = w.Write();
    f.dataOffset = w.dataOffset;
    f.duration = w.prop.duration;
    return f;
}

const KaldorBenchFile& KaldorBenchIndexed(bool bIndex)
{
    static const KaldorBenchFile files[2] = {KaldorBenchMake(false), KaldorBenchMake(true)};
    return files[bIndex ? 1 : 0];
}

// An opened file with a consumer that asks each stream again as soon as it is answered.
class KaldorBenchSession : public KaldorTestResponse {
public:
    explicit KaldorBenchSession(const KaldorByteVector& bytes)
    {
        m_pContext = new KaldorTestContext;
        m_pContext->AddRef();
        m_pFile = FakeAsyncFileObject::Make("bench.kd", bytes);
        IUnknown* pUnknown = nullptr;
        KDFF_QZCREATEINSTANCE(&pUnknown);
        m_pFormat = static_cast<CKaldorFileFormat*>(static_cast<IQZPlugin*>(pUnknown));
        m_pFormat->InitPlugin(static_cast<IQZErrorMessages*>(m_pContext));
        m_pFormat->InitFileFormat(nullptr, this, m_pFile);
    }
    ~KaldorBenchSession()
    {
        m_pFormat->Close();
        static_cast<IQZPlugin*>(m_pFormat)->Release();
        m_pFile->Release();
        m_pContext->Release();
    }
    KaldorBenchSession(const KaldorBenchSession&) = delete;
    KaldorBenchSession& operator=(const KaldorBenchSession&) = delete;

    QZRESULT PacketReady(QZRESULT, IQZPacket* pPacket) override
    {
        ++m_packets;
        m_asked[pPacket->GetStreamNumber()] = false;
        return QZR_OK;
    }
    QZRESULT StreamDone(uint16_t unStream) override
    {
        m_done[unStream] = true;
        m_asked[unStream] = false;
        return QZR_OK;
    }
    // Reads until every stream is done or the count is reached; the packets read.
    size_t Read(size_t limit)
    {
        const size_t start = m_packets;
        CInterleavedStreams* pStreams = m_pFormat->InterleavedStreams();
        for (bool asked = true; asked && m_packets - start < limit;) {
            asked = false;
            for (uint16_t s = 0; s < 2; ++s)
                if (!m_done[s] && !m_asked[s]) {
                    m_asked[s] = asked = true;
                    pStreams->GetPacket(s);
                }
        }
        return m_packets - start;
    }
    void Seek(uint32_t ulTime)
    {
        m_asked[0] = m_asked[1] = m_done[0] = m_done[1] = false;
        m_pFormat->InterleavedStreams()->Seek(0, ulTime);
    }

private:
    KaldorTestContext* m_pContext;
    FakeAsyncFileObject* m_pFile;
    CKaldorFileFormat* m_pFormat;
    size_t m_packets = 0;
    bool m_asked[2] = {false, false};
    bool m_done[2] = {false, false};
};

void BM_KaldorPlainPacketLoop(benchmark::State& state)
{
    const KaldorBenchFile& file = KaldorBenchIndexed(true);
    size_t packets = 0;
    for (auto _ : state) {
        const uint8_t* p = file.bytes.data() + file.dataOffset + 18;
        const uint8_t* end = file.bytes.data() + file.bytes.size();
        while (end - p >= 12 && p[0] == 0 && p[1] == 0) {
            const uint32_t length = uint32_t(p[2]) << 8 | p[3];
            if (length < 12 || uint32_t(end - p) < length)
                break;
            auto* pBuffer = new CQZBuffer(const_cast<uint8_t*>(p + 12), length - 12, false);
            pBuffer->AddRef();
            benchmark::DoNotOptimize(pBuffer->GetBuffer());
            pBuffer->Release();
            p += length;
            ++packets;
        }
    }
    state.SetItemsProcessed(int64_t(packets));
}
BENCHMARK(BM_KaldorPlainPacketLoop)->Unit(benchmark::kMillisecond);

void BM_KaldorInterleavedRead(benchmark::State& state)
{
    const KaldorBenchFile& file = KaldorBenchIndexed(true);
    size_t packets = 0;
    for (auto _ : state) {
        // Copying the 64 MiB into the file object and opening it are not part of the delivery.
        state.PauseTiming();
        auto session = std::make_unique<KaldorBenchSession>(file.bytes);
        state.ResumeTiming();
        packets += session->Read(SIZE_MAX);
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(packets));
}
BENCHMARK(BM_KaldorInterleavedRead)->Unit(benchmark::kMillisecond);

// Each seek goes to the middle of a freshly opened file, then reads one packet of each stream:
// by a scan of the data (argument 0) or by the index chain (argument 1).
void BM_KaldorSeekFresh(benchmark::State& state)
{
    const KaldorBenchFile& file = KaldorBenchIndexed(state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        KaldorBenchSession session(file.bytes);
        state.ResumeTiming();
        session.Seek(file.duration / 2);
        session.Read(2);
    }
}
BENCHMARK(BM_KaldorSeekFresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_KaldorSeekByTable(benchmark::State& state)
{
    const KaldorBenchFile& file = KaldorBenchIndexed(false);
    KaldorBenchSession session(file.bytes);
    session.Seek(file.duration - 1000);
    session.Read(2);
    uint32_t ulTime = file.duration / 2;
    for (auto _ : state) {
        session.Seek(ulTime);
        session.Read(2);
        ulTime = ulTime == file.duration / 2 ? file.duration / 3 : file.duration / 2;
    }
}
BENCHMARK(BM_KaldorSeekByTable)->Unit(benchmark::kMicrosecond);

}  // namespace
