// The Vistrel codec families TW30 and TW40 on the codec interface: the codec object checks
// formats and opens streams; the stream object binds one of the decoder's builds, turns each
// input frame into decoder calls, rebuilds lost segments from parity, steers the decoder's
// quality switches, rescales pictures when asked and hands every picture to the data callback.
// The two families are twins that differ only in the points of TWFamily.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/codecs/interface/codec_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/video/vistrel/cpu_scalability.h"
#include "framework/video/vistrel/decoder_builds.h"

struct TWFamily {
    uint32_t tag;
    const char* name;
    VistrelBuild build;
    // (version word & 0xF00000FF) must equal this.
    uint32_t versionCheck;
    // Top four bits of the decoder's bitstream kind that the family takes.
    uint32_t nestraKinds[2];
    // First-byte bits that mark a non-reference frame.
    uint8_t nonReferenceBits;
    uint8_t parityMarker;
    bool tw30;
};

extern const TWFamily kTW30Family;
extern const TWFamily kTW40Family;

// Largest picture a stream accepts, each way.
inline constexpr uint32_t kTWMaxPictureSide = 4096;

class CTWCodec : public IQJCodecObject {
public:
    explicit CTWCodec(const TWFamily& family) : m_family(family) {}
    CTWCodec(const CTWCodec&) = delete;
    CTWCodec& operator=(const CTWCodec&) = delete;

    QZRESULT QueryInterface(uint32_t number, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT QJCodec_Close() override;
    QZRESULT QJCodec_GetUIName(char* buffer) override;
    QZRESULT QJCodec_GetVersion(uint32_t* version) override;
    QZRESULT QJCodec_QueryMediaFormat(QZ_MOF*, QZ_MOF*, uint16_t) override { return QZR_FAIL; }
    QZRESULT QJCodec_PreferredMediaFormat(QZ_MOF*, QZ_MOF*, uint16_t) override { return QZR_FAIL; }
    QZRESULT QJCodec_GetMediaFormats(uint16_t, QJMediaFormatCallback, void*) override { return QZR_FAIL; }
    QZRESULT QJCodec_StreamOpen(void** stream, QZCODEC_INIT* init) override;
    QZRESULT QJCodec_Input(QZCODEC_DATA*) override { return QZR_FAIL; }
    IQZUnknown* QJCodec_GetIQJUnknown() override;

    int QZCodec_ResizeYUV420(const unsigned char* src, unsigned char* dst, uint32_t srcWidth, uint32_t srcHeight,
                             uint32_t dstWidth, uint32_t dstHeight, uint32_t flag);
    const TWFamily& Family() const { return m_family; }

protected:
    virtual ~CTWCodec() = default;

private:
    const TWFamily& m_family;
    std::vector<int> m_resizeScratch;
};

class CTW30Codec : public CTWCodec {
public:
    CTW30Codec() : CTWCodec(kTW30Family) {}
};

class CTW40Codec : public CTWCodec {
public:
    CTW40Codec() : CTWCodec(kTW40Family) {}
};

// Makes the family's codec for its tag, with the caller's reference; QZR_FAIL for another tag.
QZRESULT TW30CreateInstance(IQZUnknown* context, uint32_t tag, void** out);
QZRESULT TW40CreateInstance(IQZUnknown* context, uint32_t tag, void** out);
