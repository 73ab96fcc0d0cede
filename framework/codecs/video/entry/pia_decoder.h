// The decoder interface of the class build: formats, sequence start, one Decode per compressed
// frame and the custom messages, behind which the Vistrel Decoder works.
#pragma once

#include <cstdint>

#include "framework/codecs/video/entry/pia_image.h"

namespace vistrel {

class Nestra;

class PIA_I_CPU_Scalability {
public:
    virtual ~PIA_I_CPU_Scalability() = default;
    virtual int Get_CPU_Scalability_Setting(uint32_t& value) = 0;
    virtual int Get_Default_CPU_Scalability_Setting(uint32_t& value) = 0;
    virtual int Set_CPU_Scalability_Setting(uint32_t value) = 0;
};

class PIA_Decoder {
public:
    PIA_Decoder(Nestra* owner, PIA_FID fid) : m_owner(owner), m_fid(fid) {}
    virtual ~PIA_Decoder() = default;
    PIA_Decoder(const PIA_Decoder&) = delete;
    PIA_Decoder& operator=(const PIA_Decoder&) = delete;

    virtual int Propose_Format(uint32_t flags, const PIA_Image_Format& input, PIA_Image_Format& output) = 0;
    virtual int CheckInput(const PIA_Image_Format& input) = 0;
    virtual int CheckTransform(const PIA_Image_Format& input, const PIA_Image_Format& output) = 0;
    virtual int Get_Palette() { return PIA_NOT_IMPLEMENTED; }
    virtual int Start_Sequence(const PIA_Image_Format& input, const PIA_Image_Format& output) = 0;
    virtual int Change_Output_Format(const PIA_Image_Format&) { return PIA_NOT_IMPLEMENTED; }
    virtual int End_Sequence() { return PIA_OK; }
    virtual int Decode(PIA_Image& input, PIA_Image& output, uint32_t decodeFlags, uint32_t& outFlags,
                       int32_t& timestampAdjust) = 0;
    // A message of 32-bit words: word 0 the id, then its values.
    virtual int Custom_Message(uint32_t*) { return PIA_NOT_IMPLEMENTED; }
    virtual int as_PIA_I_CPU_Scalability(PIA_I_CPU_Scalability** out)
    {
        *out = nullptr;
        return PIA_NOT_IMPLEMENTED;
    }

    // Formats 19 and 23 only; status 8 otherwise, 2 when the decoder cannot be made.
    static PIA_Decoder* CreateDecoder(PIA_FID fid, Nestra* owner, int& status);
    static int Startup();
    static int Shutdown() { return PIA_OK; }

    Nestra* owner() const { return m_owner; }
    PIA_FID fid() const { return m_fid; }
    const PIA_Image_Format& inputFormat() const { return m_inputFormat; }
    const PIA_Image_Format& outputFormat() const { return m_outputFormat; }

protected:
    Nestra* m_owner;
    PIA_FID m_fid;
    PIA_Image_Format m_inputFormat;
    PIA_Image_Format m_outputFormat;
};

}  // namespace vistrel
