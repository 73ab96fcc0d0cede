#pragma once

#include <cstdint>
#include <string>
#include <vector>

// MSB-first bit writer for hand-made AAC syntax.
class AACTestBitWriter {
public:
    void put(uint32_t value, int bits);
    void alignToByte();
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    int bitCount() const { return m_bits; }

private:
    std::vector<uint8_t> m_bytes;
    int m_bits = 0;
};

std::vector<uint8_t> readAACTestFile(const std::string& path);
// The esds box payload of an MP4 file's first audio sample entry, after its version and flags
// (empty without one).
std::vector<uint8_t> readEsdsPayload(const std::string& path);

// The frames of an ADTS stream, split by their frame-length fields.
std::vector<std::vector<uint8_t>> splitADTSFrames(const std::vector<uint8_t>& stream);
// Header length of an ADTS frame: 7, or 9 with a CRC.
int adtsHeaderLength(const std::vector<uint8_t>& frame);
// The raw data block of a single-block ADTS frame.
std::vector<uint8_t> adtsRawBlock(const std::vector<uint8_t>& frame);
// One ADTS frame holding the raw data blocks of the given frames (1 to 4) under the first one's header.
std::vector<uint8_t> joinADTSFrames(const std::vector<std::vector<uint8_t>>& frames);
// The frame with a CRC word after its header.
std::vector<uint8_t> withADTSCRC(const std::vector<uint8_t>& frame);
// The frame with header fields replaced (-1 keeps a field).
std::vector<uint8_t> withADTSFields(const std::vector<uint8_t>& frame, int profile, int channelConfiguration);

// A program config for ADIF headers and PCE elements.
struct AACTestProgram {
    int profile = 1;
    int samplingIndex = 4;
    std::vector<bool> frontIsPair = {true};  // one front element per entry
    int lfeElements = 0;
    int couplingElements = 0;
};
void writeAACTestProgram(AACTestBitWriter& writer, const AACTestProgram& program);

struct AACTestADIFOptions {
    const char* magic = "ADIF";
    bool copyrightId = false;
    bool variableRate = false;  // bitstream type 1: no buffer fullness per program
    std::vector<AACTestProgram> programs = {AACTestProgram{}};
};
// An ADIF header followed by the blocks.
std::vector<uint8_t> writeADIFStream(const AACTestADIFOptions& options, const std::vector<std::vector<uint8_t>>& blocks);

// A bit field of hand-written spectral data.
struct AACTestBits {
    uint32_t value;
    int bits;
};
// An ADTS frame (mono, 44.1 kHz, one long window) whose single coded band (coefficients 0 to 3) uses the
// codebook, with the given scale-factor code (the band's difference to the global gain) and spectral data.
std::vector<uint8_t> writeSingleBandADTSFrame(int codebook, int globalGain, AACTestBits scaleFactorCode,
                                              const std::vector<AACTestBits>& spectralBits);
// An ADTS header for a raw data block.
std::vector<uint8_t> withADTSHeader(const std::vector<uint8_t>& rawBlock, int samplingIndex, int channelConfiguration);
