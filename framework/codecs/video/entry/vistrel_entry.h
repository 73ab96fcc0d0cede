// The Vistrel video decoder's entry points, as the renderer's codec wrappers call them through
// function pointers: Init with the init record, NestraMessage and CustomMessage between calls,
// one Transform per compressed frame (repeated with input flag 0x1 while output flag 0x1 comes
// back), Free at the end. Every entry answers a framework result code.
#pragma once

#include <cstdint>

#include "framework/codecs/video/bitstream/vistrel_bs.h"
#include "framework/runtime/qz_result.h"

using vistrel::ILVC_Segment_Info;

struct DecoderInitRecord {
    uint16_t outputType = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t padWidth = 0;
    uint16_t padHeight = 0;
    uint16_t reserved = 0;
    // Bit 12 asks for the B-picture output delay; the whole word goes to custom message 26.
    uint32_t streamFlags = 0;
    uint32_t packetization = 0;
    // Major version in bits 28-31, minor in bits 20-27: 4/0 and 3/2 (TW8) are decoded.
    uint32_t versionWord = 0;
};

// Input flags of a Transform call.
inline constexpr uint32_t kTransformNextPending = 0x1;
inline constexpr uint32_t kTransformNoOutput = 0x2;
inline constexpr uint32_t kTransformFlush = 0x200;

struct H263DecoderInParams {
    uint32_t dataLength = 0;
    uint32_t interpolate = 0;
    uint32_t numSegmentsMinus1 = 0;
    const ILVC_Segment_Info* segments = nullptr;
    uint32_t flags = 0;
    uint32_t timestamp = 0;
};

struct DecoderOutputParams {
    uint32_t numFrames = 0;
    // Output flags: 0x1 another picture pending, 0x2 none this call, 0x4 key picture, 0x8 B
    // picture, 0x20 interpolated picture.
    uint32_t notes = 0;
    uint32_t timestamp = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

using VistrelDecoderHandle = void*;

// The five entry points of one build.
struct VistrelDecoderEntryPoints {
    QZRESULT (*init)(const DecoderInitRecord* record, VistrelDecoderHandle* handle);
    QZRESULT (*transform)(const uint8_t* input, uint8_t* output, const H263DecoderInParams* in,
                          DecoderOutputParams* out, VistrelDecoderHandle handle);
    QZRESULT (*free)(VistrelDecoderHandle handle);
    QZRESULT (*nestraMessage)(uint32_t* message, VistrelDecoderHandle handle);
    QZRESULT (*customMessage)(uint32_t* message, VistrelDecoderHandle handle);
};

// The class build (sub-codec "tw30").
QZRESULT NONOPT_DTWC_TW40toYUV420Init(const DecoderInitRecord* record, VistrelDecoderHandle* handle);
QZRESULT NONOPT_DTWC_TW40toYUV420Transform(const uint8_t* input, uint8_t* output, const H263DecoderInParams* in,
                                            DecoderOutputParams* out, VistrelDecoderHandle handle);
QZRESULT NONOPT_DTWC_TW40toYUV420Free(VistrelDecoderHandle handle);
QZRESULT NONOPT_DTWC_TW40toYUV420NestraMessage(uint32_t* message, VistrelDecoderHandle handle);
QZRESULT NONOPT_DTWC_TW40toYUV420CustomMessage(uint32_t* message, VistrelDecoderHandle handle);

inline constexpr VistrelDecoderEntryPoints kVistrelClassBuildEntryPoints = {
    NONOPT_DTWC_TW40toYUV420Init, NONOPT_DTWC_TW40toYUV420Transform, NONOPT_DTWC_TW40toYUV420Free,
    NONOPT_DTWC_TW40toYUV420NestraMessage, NONOPT_DTWC_TW40toYUV420CustomMessage,
};

// The procedural build (sub-codec "tw40"): also the start-code form (minor version 128); no
// frame-rate upsampler; answers the capability query with 0x30000000 for TW9/10.
QZRESULT OPT_DTWC_TW40toYUV420Init(const DecoderInitRecord* record, VistrelDecoderHandle* handle);
QZRESULT OPT_DTWC_TW40toYUV420Transform(const uint8_t* input, uint8_t* output, const H263DecoderInParams* in,
                                        DecoderOutputParams* out, VistrelDecoderHandle handle);
QZRESULT OPT_DTWC_TW40toYUV420Free(VistrelDecoderHandle handle);
QZRESULT OPT_DTWC_TW40toYUV420NestraMessage(uint32_t* message, VistrelDecoderHandle handle);
QZRESULT OPT_DTWC_TW40toYUV420CustomMessage(uint32_t* message, VistrelDecoderHandle handle);

inline constexpr VistrelDecoderEntryPoints kVistrelProceduralBuildEntryPoints = {
    OPT_DTWC_TW40toYUV420Init, OPT_DTWC_TW40toYUV420Transform, OPT_DTWC_TW40toYUV420Free,
    OPT_DTWC_TW40toYUV420NestraMessage, OPT_DTWC_TW40toYUV420CustomMessage,
};
