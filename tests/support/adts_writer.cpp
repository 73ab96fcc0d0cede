#include "tests/support/adts_writer.h"

#include <fstream>

namespace {

class BitWriter {
public:
    void bits(std::uint64_t value, int count) {  // up to 64 bits
        for (int i = count - 1; i >= 0; --i) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (used_ % 8));
            ++used_;
        }
    }
    void align() {
        while (used_ % 8) bits(0, 1);
    }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    int used_ = 0;
};

// One channel stream whose bands form sections of the zero codebook: ten bands of a long window, or eight
// bands of each of five groups of short windows.
void writeChannelStreamInfo(BitWriter& w, const ADTSFrameOptions& options) {
    w.bits(0, 1);  // reserved
    if (options.shortWindows) {
        w.bits(2, 2);          // eight short sequence
        w.bits(0, 1);          // window shape
        w.bits(8, 4);          // max bands
        w.bits(0b1011000, 7);  // grouping: five groups
    } else {
        w.bits(0, 2);   // only long sequence
        w.bits(0, 1);   // window shape
        w.bits(10, 6);  // max bands
        w.bits(0, 1);   // no predictor data
    }
}

void writeSilentChannelStream(BitWriter& w, const ADTSFrameOptions& options, bool withInfo) {
    w.bits(100, 8);  // global gain
    if (withInfo) writeChannelStreamInfo(w, options);
    if (options.shortWindows) {
        for (int group = 0; group < 5; ++group) {
            w.bits(0, 4);  // zero codebook
            w.bits(7, 3);  // escaped section length: 7 + 1
            w.bits(1, 3);
        }
    } else {
        w.bits(0, 4);   // zero codebook
        w.bits(10, 5);  // section length
    }
    w.bits(0, 1);  // no pulse data
    w.bits(options.tns ? 1 : 0, 1);
    if (options.tns) {
        const bool shortWindows = options.shortWindows;
        for (int window = 0; window < (shortWindows ? 8 : 1); ++window) {
            w.bits(1, shortWindows ? 1 : 2);  // one filter
            w.bits(1, 1);                     // coefficient resolution
            w.bits(4, shortWindows ? 4 : 6);  // length
            w.bits(3, shortWindows ? 3 : 5);  // order
            w.bits(0, 1);                     // direction
            w.bits(1, 1);                     // compressed: three bits a coefficient
            w.bits(0, 9);
        }
    }
    w.bits(0, 1);  // no gain control data
}

void writeProgramConfig(BitWriter& w, int samplingIndex, bool pair) {
    w.bits(5, 3);  // program configuration element
    w.bits(0, 4);  // tag
    w.bits(1, 2);  // LC
    w.bits(static_cast<std::uint32_t>(samplingIndex), 4);
    w.bits(1, 4);   // one front element
    w.bits(0, 4 + 4 + 2 + 3 + 4);  // no side, back, LFE, data or coupling elements
    w.bits(0, 3);   // no mixdowns
    w.bits(pair ? 1 : 0, 1);
    w.bits(0, 4);
    w.align();
    w.bits(0, 8);  // no comment
}

void writeSBRFill(BitWriter& w) {
    constexpr int kBytes = 10;
    w.bits(6, 3);  // fill element
    w.bits(kBytes, 4);
    w.bits(13, 4);  // SBR extension
    // SBR header: amplitude resolution, start and stop frequencies, crossover band, reserved, no extras.
    w.bits(1, 1);
    w.bits(1, 1);
    w.bits(5, 4);
    w.bits(9, 4);
    w.bits(0, 3);
    w.bits(0, 2);
    w.bits(0, 2);
    w.bits(0, kBytes * 8 - 4 - 17);
}

}  // namespace

std::vector<std::uint8_t> writeSilentADTSFrame(const ADTSFrameOptions& options) {
    BitWriter block;
    for (int i = 0; i < options.programConfigs; ++i) writeProgramConfig(block, options.samplingIndex, i > 0);
    if (options.channelConfiguration == 2) {
        block.bits(1, 3);  // channel pair
        block.bits(0, 4);
        block.bits(options.commonWindow ? 1 : 0, 1);
        if (options.commonWindow) {
            writeChannelStreamInfo(block, options);
            block.bits(1, 2);  // an M/S mask of one bit a band
            block.bits(0, options.shortWindows ? 5 * 8 : 10);
        }
        writeSilentChannelStream(block, options, !options.commonWindow);
        writeSilentChannelStream(block, options, !options.commonWindow);
    } else {
        block.bits(0, 3);  // single channel
        block.bits(0, 4);
        writeSilentChannelStream(block, options, true);
    }
    if (options.sbr) writeSBRFill(block);
    block.bits(7, 3);  // end
    block.align();
    const int headerBytes = options.crc ? 9 : 7;
    const int frameLength = headerBytes + static_cast<int>(block.bytes().size());
    BitWriter frame;
    frame.bits(0xFFF, 12);
    frame.bits(0, 1);  // MPEG-4
    frame.bits(0, 2);  // layer
    frame.bits(options.crc ? 0 : 1, 1);
    frame.bits(static_cast<std::uint32_t>(options.objectType - 1), 2);
    frame.bits(static_cast<std::uint32_t>(options.samplingIndex), 4);
    frame.bits(0, 1);
    frame.bits(static_cast<std::uint32_t>(options.channelConfiguration), 3);
    frame.bits(0, 4);
    frame.bits(static_cast<std::uint32_t>(frameLength), 13);
    frame.bits(0x7FF, 11);  // variable rate
    frame.bits(0, 2);       // one raw data block
    if (options.crc) frame.bits(0, 16);
    std::vector<std::uint8_t> bytes = std::move(frame.bytes());
    bytes.insert(bytes.end(), block.bytes().begin(), block.bytes().end());
    return bytes;
}

bool writeSilentADTSFile(const std::string& path, const ADTSFrameOptions& options, int frames) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::vector<std::uint8_t> frame = writeSilentADTSFrame(options);
    for (int i = 0; i < frames; ++i)
        out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    return static_cast<bool>(out);
}

std::vector<std::uint8_t> writeAudioSpecificConfig(int objectType, int samplingIndex, int channelConfiguration) {
    BitWriter w;
    if (objectType >= 31) {
        w.bits(31, 5);
        w.bits(static_cast<std::uint32_t>(objectType - 32), 6);
    } else {
        w.bits(static_cast<std::uint32_t>(objectType), 5);
    }
    w.bits(static_cast<std::uint32_t>(samplingIndex), 4);
    w.bits(static_cast<std::uint32_t>(channelConfiguration), 4);
    w.bits(0, 3);  // 1,024-sample frames, no core coder, no extension
    w.align();
    return w.bytes();
}
