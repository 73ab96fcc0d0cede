#include "tests/support/amr_payload_writer.h"

#include <fstream>

namespace {

class AmrTestBits {
public:
    void Put(uint32_t value, uint32_t bits)
    {
        for (uint32_t i = bits; i-- > 0; ++m_bits) {
            if (m_bits % 8 == 0)
                m_bytes.push_back(0);
            if ((value >> i) & 1)
                m_bytes.back() |= uint8_t(0x80 >> (m_bits % 8));
        }
    }
    void PutSpeech(const AmrTestFrame& frame, uint32_t bits)
    {
        for (uint32_t i = 0; i < bits; ++i)
            Put((frame.speech[i / 8] >> (7 - i % 8)) & 1, 1);
    }
    void Align() { m_bits = uint32_t(m_bytes.size()) * 8; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_bits = 0;
};

// The CRC octets are skipped by the reader unchecked: any value stands in for them.
uint8_t AmrTestCrc(const AmrTestFrame& frame) { return frame.speech.empty() ? 0 : uint8_t(frame.speech[0] ^ 0x5A); }

} // namespace

uint32_t amrTestSpeechBits(bool wideBand, uint8_t type)
{
    static const uint32_t narrow[16] = {95, 103, 118, 134, 148, 159, 204, 244, 39, 43, 38, 37, 0, 0, 0, 0};
    static const uint32_t wide[16] = {132, 177, 253, 285, 317, 365, 397, 461, 477, 40, 0, 0, 0, 0, 0, 0};
    return (wideBand ? wide : narrow)[type & 15];
}

AmrTestFrame amrTestFrame(bool wideBand, uint8_t type, uint32_t seed)
{
    AmrTestFrame frame;
    frame.type = type;
    const uint32_t bits = amrTestSpeechBits(wideBand, type);
    frame.speech.resize((bits + 7) / 8);
    uint32_t state = seed * 2654435761u + 12345u;
    for (uint8_t& byte : frame.speech) {
        state = state * 1103515245u + 12345u;
        byte = uint8_t(state >> 16);
    }
    if (bits % 8)
        frame.speech.back() &= uint8_t(0xFF << (8 - bits % 8));
    return frame;
}

std::vector<uint8_t> amrStorageFrame(const AmrTestFrame& frame)
{
    std::vector<uint8_t> out{uint8_t(frame.type << 3 | frame.quality << 2)};
    out.insert(out.end(), frame.speech.begin(), frame.speech.end());
    return out;
}

std::vector<uint8_t> amrRtpPayload(const std::vector<AmrTestFrame>& frames, const AmrPayloadLayout& layout)
{
    const bool octet = layout.octetAligned || layout.crc || layout.robustSorting || layout.interleaved;
    AmrTestBits w;
    w.Put(layout.cmr, 4);
    if (octet)
        w.Put(0, 4);
    if (layout.interleaved) {
        w.Put(layout.ill, 4);
        w.Put(layout.ilp, 4);
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        w.Put(i + 1 < frames.size() ? 1 : 0, 1);
        w.Put(frames[i].type, 4);
        w.Put(frames[i].quality, 1);
        if (octet)
            w.Put(0, 2);
    }
    if (layout.crc) {
        for (const AmrTestFrame& frame : frames)
            if (frame.type <= 13)
                w.Put(AmrTestCrc(frame), 8);
    }
    if (layout.robustSorting) {
        for (size_t round = 0;; ++round) {
            bool any = false;
            for (const AmrTestFrame& frame : frames) {
                if (round < frame.speech.size()) {
                    w.Put(frame.speech[round], 8);
                    any = true;
                }
            }
            if (!any)
                break;
        }
        return w.Bytes();
    }
    for (const AmrTestFrame& frame : frames) {
        w.PutSpeech(frame, amrTestSpeechBits(layout.wideBand, frame.type));
        if (octet)
            w.Align();
    }
    return w.Bytes();
}

bool writeAmrStorageFile(const std::string& path, bool wideBand, const std::vector<AmrTestFrame>& frames)
{
    std::ofstream file(path, std::ios::binary);
    const std::string magic = wideBand ? "#!AMR-WB\n" : "#!AMR\n";
    file.write(magic.data(), std::streamsize(magic.size()));
    for (const AmrTestFrame& frame : frames) {
        const std::vector<uint8_t> bytes = amrStorageFrame(frame);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return bool(file);
}
