// The interleave buffers with every de-interleaver over arbitrary packet runs: the first bytes
// choose the interleaver and the geometry, the rest is a run of packets (sequence step, length,
// lost and flag bits, payload), with de-interleaves and block reads between them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/renderers/audio/interleave_bufs.h"

namespace {

// Input cursor that yields 0 once the bytes run out, so the setup below can read a short input
// without length checks. Since reads past the end don't fail, a loop over the input has to test
// Empty() to finish.
class FuzzInput {
public:
    FuzzInput(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}
    bool Empty() const { return m_at >= m_n; }
    uint8_t U8() { return m_at < m_n ? m_p[m_at++] : 0; }
    uint16_t U16() { return uint16_t((U8() << 8) | U8()); }

private:
    const uint8_t* m_p;
    size_t m_n;
    size_t m_at = 0;
};

// The selector is taken modulo 7, the length of this table; a new entry is reachable only if that
// number changes too.
const char* const kInterleavers[] = {"Int0", "Int4", "Int5", "sipr", "genr", "vbrs", "vbrf"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p, size_t n)
{
    FuzzInput in(p, n);
    CStreamParam param;
    param.interleaverId = kInterleavers[in.U8() % 7];
    param.usFlavorIndex = in.U8() % 5;
    // The + 1 keeps these geometry values above zero; the codec frame size divides the block size
    // below.
    param.usInterleaveFactor = uint16_t(in.U8() % 16 + 1);
    param.usInterleaveBlockSize = uint16_t(in.U8() % 64 + 1);
    param.usCodecFrameSize = uint16_t(in.U8() % 16 + 1);
    param.ulBytesPerMinute = in.U16();
    param.ulSampleRate = 8000;
    param.usNumChannels = 1;
    param.usBitsPerSample = 16;
    if (in.U8() & 1) {
        const uint32_t count = (param.usInterleaveBlockSize / param.usCodecFrameSize) * param.usInterleaveFactor;
        // The modulus is count + 1, so an entry can equal count, one past the last index.
        for (uint32_t i = 0; i < count; ++i)
            param.interleavePattern.push_back(uint16_t(in.U8() % (count + 1)));
        param.ucIsInterleavePatternPresent = 1;
    }
    CInterleaveBufs bufs(&param, 0);
    bufs.SetSamplesPerBlock(in.U16());
    bufs.SetVBR(param.interleaverId[0] == 'v');
    if (QZ_FAILED(bufs.InitDeinterleaver()) || QZ_FAILED(bufs.AllocIBufs()))
        return 0;
    uint16_t sequence = in.U16();
    uint32_t time = in.U16();
    std::vector<uint8_t> payload;
    while (!in.Empty()) {
        const uint8_t op = in.U8();
        // A step of 0 repeats the sequence number, 1 follows on and 2 to 7 leave a gap; the cast
        // wraps at 65536.
        sequence = uint16_t(sequence + op % 8);
        time += op;
        const uint32_t length = (op & 0x80) ? in.U16() % 3000 : param.usInterleaveBlockSize;
        payload.resize(length);
        for (uint8_t& b : payload)
            b = in.U8();
        bufs.OnPacket(payload.data(), length, sequence, time, (op & 0x40) != 0, (op & 0x20) ? 0x0002 : 0);
        if (op & 0x10)
            bufs.OnEndofPackets();
        if (bufs.IsISuperBlockFilled() && bufs.IsDSuperBlockEmpty())
            bufs.DeInterleaveData();
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        uint32_t flags = 0;
        uint32_t blockTime = 0;
        while (bufs.GetBlock(data, size, flags, blockTime) == QZR_OK) {
            // The volatile read keeps the compiler from dropping the access to the block's last
            // byte; an empty block must not index size - 1.
            volatile uint8_t sink = size ? data[size - 1] : 0;
            (void)sink;
            bufs.NumDecodedBytes(size);
            bufs.NextBlock();
        }
        // These four bits include the step bits, so a seek here follows a step of 7.
        if ((op & 0x0F) == 0x0F)
            bufs.OnSeek();
    }
    return 0;
}
