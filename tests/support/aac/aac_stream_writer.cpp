/*
 * Builds and reshapes small AAC streams for tests. One group of functions cuts ADTS streams into
 * frames and rebuilds or patches their headers, working on copies; whenever the size changes, the
 * frame-length field is set again. The other group writes syntax field by field through the bit
 * writer, then puts an ADTS or ADIF header in front of the raw blocks. Apart from the splitter,
 * the ADTS functions take their input as whole frames and do not check its length.
 */
#include "tests/support/aac/aac_stream_writer.h"

#include <cstring>
#include <fstream>
#include <iterator>

// Writes the low `bits` bits of value, highest first; bits above them are dropped. A new zero byte
// is added only when the count stands on a byte boundary, so only ones need setting: put(5, 3) on
// an empty writer gives 0xa0.
void AACTestBitWriter::put(uint32_t value, int bits)
{
    for (int i = bits - 1; i >= 0; i--) {
        if (m_bits % 8 == 0)
            m_bytes.push_back(0);
        if ((value >> i) & 1)
            m_bytes.back() |= static_cast<uint8_t>(0x80 >> (m_bits % 8));
        m_bits++;
    }
}

void AACTestBitWriter::alignToByte()
{
    // The last byte's unused bits are already zero, so moving the count is enough: after 13 bits
    // there are two bytes and the count becomes 16. Alignment is relative to the writer's own
    // start.
    m_bits = static_cast<int>(m_bytes.size()) * 8;
}

std::vector<uint8_t> readAACTestFile(const std::string& path)
{
    // A file that cannot be opened reads as empty.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

namespace {

int adtsFrameLength(const uint8_t* header)
{
    // The 13-bit length covers header and data and is spread over three bytes as 2, 8 and 3 bits.
    // A length of 300 is stored as 0, 37 and 4: 37 * 8 + 4.
    return ((header[3] & 0x03) << 11) | (header[4] << 3) | (header[5] >> 5);
}

void setADTSFrameLength(std::vector<uint8_t>& frame, int length)
{
    // The masks keep the neighbouring fields that share bytes 3 and 5. Lengths above 8191 do not
    // fit.
    frame[3] = static_cast<uint8_t>((frame[3] & 0xfc) | ((length >> 11) & 0x03));
    frame[4] = static_cast<uint8_t>((length >> 3) & 0xff);
    frame[5] = static_cast<uint8_t>((frame[5] & 0x1f) | ((length & 0x07) << 5));
}

}  // namespace

std::vector<std::vector<uint8_t>> splitADTSFrames(const std::vector<uint8_t>& stream)
{
    std::vector<std::vector<uint8_t>> frames;
    size_t at = 0;
    while (at + 7 <= stream.size()) {
        const int length = adtsFrameLength(stream.data() + at);
        // A length below 7 could not cover its own header, and 0 would never advance the loop. A
        // frame cut off at the end is dropped. The sync word is not looked at, so the stream must
        // start on a frame.
        if (length < 7 || at + static_cast<size_t>(length) > stream.size())
            break;
        frames.emplace_back(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + length));
        at += static_cast<size_t>(length);
    }
    return frames;
}

int adtsHeaderLength(const std::vector<uint8_t>& frame)
{
    // The lowest bit of byte 1 set means that no CRC follows the header.
    return (frame[1] & 0x01) ? 7 : 9;
}

std::vector<uint8_t> adtsRawBlock(const std::vector<uint8_t>& frame)
{
    return {frame.begin() + adtsHeaderLength(frame), frame.end()};
}

std::vector<uint8_t> joinADTSFrames(const std::vector<std::vector<uint8_t>>& frames)
{
    // Needs at least one frame. Only the 7 fixed bytes are taken and the CRC words are left out,
    // so the no-CRC bit has to be set next.
    std::vector<uint8_t> joined(frames.front().begin(), frames.front().begin() + 7);
    joined[1] |= 0x01;
    for (const auto& frame : frames) {
        const std::vector<uint8_t> block = adtsRawBlock(frame);
        joined.insert(joined.end(), block.begin(), block.end());
    }
    setADTSFrameLength(joined, static_cast<int>(joined.size()));
    // The field holds the number of blocks minus one in two bits: four frames give 3, and a fifth
    // would wrap to 0.
    joined[6] = static_cast<uint8_t>((joined[6] & 0xfc) | ((frames.size() - 1) & 0x03));
    return joined;
}

std::vector<uint8_t> withADTSCRC(const std::vector<uint8_t>& frame)
{
    std::vector<uint8_t> result(frame.begin(), frame.begin() + 7);
    result[1] &= 0xfe;
    // A fixed pattern, not a checksum of the frame, so it suits only readers that skip the CRC. A
    // CRC the frame already had is replaced, since adtsRawBlock leaves it out.
    result.push_back(0x5a);
    result.push_back(0xa5);
    const std::vector<uint8_t> block = adtsRawBlock(frame);
    result.insert(result.end(), block.begin(), block.end());
    setADTSFrameLength(result, static_cast<int>(result.size()));
    return result;
}

std::vector<uint8_t> withADTSFields(const std::vector<uint8_t>& frame, int profile, int channelConfiguration)
{
    std::vector<uint8_t> result = frame;
    if (profile >= 0)
        result[2] = static_cast<uint8_t>((result[2] & 0x3f) | (profile << 6));
    if (channelConfiguration >= 0) {
        // The three bits straddle two bytes: configuration 6 puts 1 in the lowest bit of byte 2
        // and 2 in the top two bits of byte 3.
        result[2] = static_cast<uint8_t>((result[2] & 0xfe) | ((channelConfiguration >> 2) & 1));
        result[3] = static_cast<uint8_t>((result[3] & 0x3f) | ((channelConfiguration & 3) << 6));
    }
    return result;
}

void writeAACTestProgram(AACTestBitWriter& writer, const AACTestProgram& program)
{
    writer.put(0, 4);  // instance tag
    writer.put(static_cast<uint32_t>(program.profile), 2);
    writer.put(static_cast<uint32_t>(program.samplingIndex), 4);
    writer.put(static_cast<uint32_t>(program.frontIsPair.size()), 4);
    writer.put(0, 4);  // side
    writer.put(0, 4);  // back
    writer.put(static_cast<uint32_t>(program.lfeElements), 2);
    writer.put(0, 3);  // data
    writer.put(static_cast<uint32_t>(program.couplingElements), 4);
    writer.put(0, 3);  // no mono, stereo or matrix mixdown
    for (size_t i = 0; i < program.frontIsPair.size(); i++) {
        writer.put(program.frontIsPair[i] ? 1 : 0, 1);
        writer.put(static_cast<uint32_t>(i), 4);
    }
    for (int i = 0; i < program.lfeElements; i++)
        writer.put(static_cast<uint32_t>(i), 4);
    // Five bits each: a zero flag bit, then the four-bit tag.
    for (int i = 0; i < program.couplingElements; i++)
        writer.put(static_cast<uint32_t>(i), 5);
    // The comment length must start on a byte boundary, so the writer's first bit has to be
    // byte-aligned in the final stream too.
    writer.alignToByte();
    writer.put(3, 8);  // comment of three bytes
    writer.put('p', 8);
    writer.put('c', 8);
    writer.put('e', 8);
}

std::vector<uint8_t> writeADIFStream(const AACTestADIFOptions& options, const std::vector<std::vector<uint8_t>>& blocks)
{
    AACTestBitWriter writer;
    for (int i = 0; i < 4; i++)
        writer.put(static_cast<uint8_t>(options.magic[i]), 8);
    writer.put(options.copyrightId ? 1 : 0, 1);
    if (options.copyrightId) {
        for (int i = 0; i < 9; i++)
            writer.put(static_cast<uint32_t>('a' + i), 8);
    }
    writer.put(0, 1);  // original/copy
    writer.put(0, 1);  // home
    writer.put(options.variableRate ? 1 : 0, 1);
    writer.put(128000, 23);
    // Stored as the count minus one, so programs must not be empty.
    writer.put(static_cast<uint32_t>(options.programs.size() - 1), 4);
    for (const AACTestProgram& program : options.programs) {
        if (!options.variableRate)
            writer.put(0x12345, 20);
        writeAACTestProgram(writer, program);
    }
    writer.alignToByte();
    std::vector<uint8_t> stream = writer.bytes();
    for (const auto& block : blocks)
        stream.insert(stream.end(), block.begin(), block.end());
    return stream;
}

std::vector<uint8_t> withADTSHeader(const std::vector<uint8_t>& rawBlock, int samplingIndex, int channelConfiguration)
{
    AACTestBitWriter writer;
    writer.put(0xfff, 12);
    writer.put(0, 1);  // MPEG-4
    writer.put(0, 2);  // layer
    writer.put(1, 1);  // no CRC
    writer.put(1, 2);  // Low Complexity
    writer.put(static_cast<uint32_t>(samplingIndex), 4);
    writer.put(0, 1);
    writer.put(static_cast<uint32_t>(channelConfiguration), 3);
    writer.put(0, 4);
    // The fields add up to 56 bits, hence the 7 bytes added to the block's size.
    writer.put(static_cast<uint32_t>(rawBlock.size() + 7), 13);
    // All ones in the buffer fullness field marks a variable rate.
    writer.put(0x7ff, 11);
    writer.put(0, 2);
    std::vector<uint8_t> frame = writer.bytes();
    frame.insert(frame.end(), rawBlock.begin(), rawBlock.end());
    return frame;
}

std::vector<uint8_t> writeSingleBandADTSFrame(int codebook, int globalGain, AACTestBits scaleFactorCode,
                                              const std::vector<AACTestBits>& spectralBits)
{
    AACTestBitWriter writer;
    writer.put(0, 3);    // single channel element
    writer.put(0, 4);    // tag
    writer.put(static_cast<uint32_t>(globalGain), 8);
    writer.put(0, 1);    // reserved
    writer.put(0, 2);    // only long
    writer.put(0, 1);    // sine window
    writer.put(1, 6);    // one band
    writer.put(0, 1);    // no prediction
    writer.put(static_cast<uint32_t>(codebook), 4);
    // The section length field has five bits in long windows; it must match the one band announced
    // above.
    writer.put(1, 5);  // section of one band
    writer.put(scaleFactorCode.value, scaleFactorCode.bits);
    writer.put(0, 3);  // no pulse, noise shaping or gain control
    for (const AACTestBits& field : spectralBits)
        writer.put(field.value, field.bits);
    writer.put(7, 3);  // end
    writer.alignToByte();
    // Sampling index 4 is 44.1 kHz and configuration 1 is mono.
    return withADTSHeader(writer.bytes(), 4, 1);
}

std::vector<uint8_t> readEsdsPayload(const std::string& path)
{
    const std::vector<uint8_t> file = readAACTestFile(path);
    const uint8_t name[] = {'e', 's', 'd', 's'};
    // Scans for the name instead of walking the boxes. Starting at 4 keeps the size field in front
    // of the name readable.
    for (size_t i = 4; i + 8 <= file.size(); ++i) {
        if (std::memcmp(&file[i], name, 4) != 0)
            continue;
        const uint32_t size = static_cast<uint32_t>(file[i - 4]) << 24 | file[i - 3] << 16 | file[i - 2] << 8 | file[i - 1];
        // The size counts from its own first byte: 4 for size, 4 for name, 4 for version and
        // flags, so 12 is the least. A chance match whose size does not fit the file is passed
        // over. A box of 51 bytes yields 39.
        if (size < 12 || i - 4 + size > file.size())
            continue;
        return std::vector<uint8_t>(file.begin() + static_cast<long>(i + 8), file.begin() + static_cast<long>(i - 4 + size));
    }
    return {};
}
