// The AudioSpecificConfig of MPEG-4 audio: object type, sampling rates (with SBR signalled explicitly
// or by the backward-compatible sync extension), the channel layout and the frame length. A
// configuration or program config that runs past its bytes fails.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/codecs/audio/mpeg4/bit_reader.h"
#include "framework/runtime/qz_result.h"

// program_config_element, or the element layout a channel configuration implies.
class CPCE {
public:
    QZRESULT Read(BITSTREAM& bs);
    // QZR_FAIL for a configuration above 7.
    QZRESULT SetChannelConfiguration(uint32_t configuration);
    uint32_t GetNChannels() const
    {
        return m_frontChannels + m_sideChannels + m_backChannels + num_lfe_channel_elements.value();
    }

    // Channels per position (front, side, back, LFE) for channel configurations 0 to 7.
    static const uint8_t channelMapping[8][4];

    CBitstreamInt element_instance_tag{4};
    CBitstreamInt object_type{2};
    CBitstreamInt sampling_frequency_index{4};
    CBitstreamInt num_front_channel_elements{4};
    CBitstreamInt num_side_channel_elements{4};
    CBitstreamInt num_back_channel_elements{4};
    CBitstreamInt num_lfe_channel_elements{2};
    CBitstreamInt num_assoc_data_elements{3};
    CBitstreamInt num_valid_cc_elements{4};
    CBitstreamInt mono_mixdown_present{1};
    CBitstreamInt mono_mixdown_element_number{4};
    CBitstreamInt stereo_mixdown_present{1};
    CBitstreamInt stereo_mixdown_element_number{4};
    CBitstreamInt matrix_mixdown_idx_present{1};
    CBitstreamInt matrix_mixdown_idx{2};
    CBitstreamInt pseudo_surround_enable{1};
    struct Element {
        CBitstreamInt isCpeOrIndSw{1};
        CBitstreamInt tag_select{4};
    };
    Element front[16];
    Element side[16];
    Element back[16];
    Element coupling[16];
    struct TagSelect {
        CBitstreamInt tag_select{4};
    };
    TagSelect lfe[4];
    TagSelect assoc_data[8];
    CBitstreamInt comment_field_bytes{8};
    std::unique_ptr<uint8_t[]> comment;

private:
    uint32_t m_frontChannels = 0;
    uint32_t m_sideChannels = 0;
    uint32_t m_backChannels = 0;
};

class CGASpecificConfig {
public:
    // The object type and the extra number are not used; the channel configuration picks the PCE or
    // the implied layout.
    QZRESULT Read(BITSTREAM& bs, uint32_t channelConfiguration, uint32_t objectType, uint32_t unused);
    uint32_t GetFrameLength() const { return m_frameLength; }
    const CPCE& GetPCE() const { return m_pce; }

    CBitstreamInt frameLengthFlag{1};
    CBitstreamInt dependsOnCoreCoder{1};
    CBitstreamInt coreCoderDelay{14};
    CBitstreamInt extensionFlag{1};

private:
    CPCE m_pce;
    uint32_t m_frameLength = 1024;
};

class CAudioSpecificConfig {
public:
    // 0, or QZR_FAIL for a reserved rate index, an object type other than 1, 2 and 4, a channel
    // configuration above 7 or a configuration running past its bytes.
    QZRESULT Read(BITSTREAM& bs);
    uint32_t GetObjectType() const { return audioObjectType; }
    uint32_t GetSampleRate() const { return outputSampleRate; }
    uint32_t GetCoreSampleRate() const { return coreSampleRate; }
    uint32_t GetChannelConfiguration() const { return channelConfiguration; }
    int GetSBRSignalling() const { return static_cast<int16_t>(sbrSignalling); }
    bool GetSBRPresent() const { return sbrPresent != 0; }
    const CGASpecificConfig& GetGASpecificConfig() const { return gaSpecificConfig; }

    // samplingFrequencyIndex to Hz; 0 for the reserved and escape entries 13 to 15.
    static const uint32_t aSampleRate[16];

    CBitstreamInt audioObjectType{5};
    CBitstreamInt samplingFrequencyIndex{4};
    CBitstreamInt coreSampleRate{24};
    CBitstreamInt extensionSamplingFrequencyIndex{4};
    CBitstreamInt outputSampleRate{24};
    CBitstreamInt channelConfiguration{4};
    CGASpecificConfig gaSpecificConfig;
    CBitstreamInt sbrPresent{32};
    CBitstreamInt sbrSignalling{16};

private:
    // Reads an extension rate index (and its explicit rate); false for a reserved index.
    bool readExtensionRate(BITSTREAM& bs);
};
