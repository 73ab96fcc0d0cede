#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes AAC bitstreams of silence for tests: ADTS frames whose raw data block holds channel elements with
// every band in the zero codebook (so no Huffman-coded data), optionally an SBR fill element after them.
// Options other than the defaults must go together with the ones the comments name.
struct ADTSFrameOptions {
    int objectType = 2;            // written as the header's profile, the object type less 1 (1 to 4)
    int samplingIndex = 6;         // of the core: 6 is 24 kHz
    int channelConfiguration = 1;  // 1: one single channel element; 2: one channel pair element
    bool sbr = false;              // an SBR fill element after the channel element
    bool crc = false;              // a CRC field after the header
    bool shortWindows = false;     // eight short windows in five groups instead of one long window
    bool tns = false;              // a temporal noise shaping filter in each channel
    bool commonWindow = false;     // with channel configuration 2: one window shared, with an M/S mask
    int programConfigs = 0;        // with channel configuration 0: program configuration elements before
                                   // the channels, the first of one single channel, the others of a pair
};

// One ADTS frame.
std::vector<std::uint8_t> writeSilentADTSFrame(const ADTSFrameOptions& options);
// A stream of `frames` such frames written to `path`; false when the file cannot be written.
bool writeSilentADTSFile(const std::string& path, const ADTSFrameOptions& options, int frames);
// A two- or three-byte AudioSpecificConfig (object types from 31 up use the escape) without extensions.
std::vector<std::uint8_t> writeAudioSpecificConfig(int objectType, int samplingIndex, int channelConfiguration);
