// The handle objects of the class build: the Nestra base with its live marker and frame rate,
// and the Vistrel decoder handle that owns its decoder. The module load counter lives here.
#pragma once

#include <cstdint>

#include "framework/codecs/video/entry/pia_decoder.h"

namespace vistrel {

class CTW89Decoder;

inline constexpr uint32_t kNestraLiveMarker = 0xAEBFC0D1;

class Nestra {
public:
    Nestra() { PIA_Identify_CPU(m_cpu); }
    virtual ~Nestra() { m_liveMarker = 0; }
    Nestra(const Nestra&) = delete;
    Nestra& operator=(const Nestra&) = delete;

    virtual int Supports_Multiple_Encoder_Output_Images() { return 0; }
    virtual int Supports_Multiple_Decoder_Output_Images() { return 0; }

    bool isAlive() const { return m_liveMarker == kNestraLiveMarker; }
    double frameRate() const { return m_frameRate; }
    void setFrameRate(double rate) { m_frameRate = rate; }

    // Process-wide load counter: the first load builds the shared tables (status 0 or 1);
    // Unload answers 0 (nothing was loaded) or the shutdown's status.
    static int Load();
    static int Unload();
    static uint32_t loadCount();

private:
    PIA_CPU_Information m_cpu;
    uint32_t m_liveMarker = kNestraLiveMarker;
    double m_frameRate = 29.97;
};

class Vistrel_Nestra : public Nestra {};

class Vistrel_Decoder_Nestra : public Vistrel_Nestra {
public:
    // procedural: the handle of the procedural build, whose decoder is a DecoderContext.
    Vistrel_Decoder_Nestra(uint32_t width, uint32_t height, PIA_FID inputFid, bool procedural = false)
        : m_width(width), m_height(height), m_inputFid(inputFid), m_procedural(procedural)
    {
    }
    ~Vistrel_Decoder_Nestra() override { delete m_decoder; }

    int Supports_Multiple_Decoder_Output_Images() override { return 1; }

    PIA_Decoder* decoder() const { return m_decoder; }
    void setDecoder(PIA_Decoder* decoder) { m_decoder = decoder; }
    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }
    PIA_FID inputFid() const { return m_inputFid; }
    bool procedural() const { return m_procedural; }

    // The procedural build's relay to its decoding pool, or null on one thread (freed by the
    // Free entry before the decoder).
    CTW89Decoder* poolRelay = nullptr;

private:
    PIA_Decoder* m_decoder = nullptr;
    uint32_t m_width;
    uint32_t m_height;
    PIA_FID m_inputFid;
    bool m_procedural;
};

}  // namespace vistrel
