/*
 * Parses an MPEG-4 AudioSpecificConfig into fields that carry their own bit widths.
 * CAudioSpecificConfig::Read takes the object type, rates and channel configuration, then passes
 * the same reader to CGASpecificConfig, which reads a CPCE from the stream or fills one from
 * channelMapping. Bits past the end read as zero, so truncation shows only as a negative count of
 * bits left. Assigning a plain number to a field sets its width to 0 and a later Read of it takes
 * no bits, so a parse needs a fresh object.
 */
#include "framework/codecs/audio/mpeg4/audio_specific_config.h"

#include <new>

const uint32_t CAudioSpecificConfig::aSampleRate[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                                        16000, 12000, 11025, 8000,  7350,  0,     0,     0};

const uint8_t CPCE::channelMapping[8][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0},
                                            {3, 0, 1, 0}, {3, 0, 2, 0}, {3, 0, 2, 1}, {5, 0, 2, 1}};

namespace {

constexpr uint32_t kSyncExtensionType = 0x2B7;
constexpr uint32_t kObjectTypeSBR = 5;

// The flag is the element's channel count less one: 0 for a single, 1 for a pair. A 4-bit count
// reaches 15 at most, within the arrays of 16.
uint32_t readElements(BITSTREAM& bs, CPCE::Element* elements, uint32_t count)
{
    uint32_t channels = 0;
    for (uint32_t i = 0; i < count; ++i) {
        channels += elements[i].isCpeOrIndSw.Read(bs) + 1;
        elements[i].tag_select.Read(bs);
    }
    return channels;
}

void setElements(CPCE::Element* elements, CBitstreamInt& count, uint32_t channels)
{
    // Rounds up, with the odd channel as a single in front: 3 channels give n = 2, a single and a
    // pair. Zero channels give no elements.
    const uint32_t n = (channels + 1) / 2;
    count = n;
    for (uint32_t i = 0; i < n; ++i)
        elements[i].isCpeOrIndSw = (i == 0 && channels % 2) ? 0u : 1u;
}

}  // namespace

QZRESULT CPCE::Read(BITSTREAM& bs)
{
    m_frontChannels = m_sideChannels = m_backChannels = 0;
    element_instance_tag.Read(bs);
    object_type.Read(bs);
    sampling_frequency_index.Read(bs);
    num_front_channel_elements.Read(bs);
    num_side_channel_elements.Read(bs);
    num_back_channel_elements.Read(bs);
    num_lfe_channel_elements.Read(bs);
    num_assoc_data_elements.Read(bs);
    num_valid_cc_elements.Read(bs);
    if (mono_mixdown_present.Read(bs))
        mono_mixdown_element_number.Read(bs);
    if (stereo_mixdown_present.Read(bs))
        stereo_mixdown_element_number.Read(bs);
    if (matrix_mixdown_idx_present.Read(bs)) {
        matrix_mixdown_idx.Read(bs);
        pseudo_surround_enable.Read(bs);
    }
    m_frontChannels = readElements(bs, front, num_front_channel_elements);
    m_sideChannels = readElements(bs, side, num_side_channel_elements);
    m_backChannels = readElements(bs, back, num_back_channel_elements);
    for (uint32_t i = 0; i < num_lfe_channel_elements; ++i)
        lfe[i].tag_select.Read(bs);
    for (uint32_t i = 0; i < num_assoc_data_elements; ++i)
        assoc_data[i].tag_select.Read(bs);
    // Coupling elements are read only to move past them; the sum is dropped so that they do not
    // enter the channel count.
    readElements(bs, coupling, num_valid_cc_elements);
    byteAlign(&bs);
    // A length byte past the end reads as 0, but the bits left are then negative and still fail
    // the test below.
    const uint32_t commentBytes = comment_field_bytes.Read(bs);
    // The comment must lie within the configuration's bytes; nothing is copied otherwise.
    if (bitsLeftInBitstream(&bs) < static_cast<int>(8 * commentBytes))
        return QZR_FAIL;
    // One byte more than the comment, for the terminating zero.
    comment.reset(new (std::nothrow) uint8_t[commentBytes + 1]);
    if (!comment)
        return QZR_OUTOFMEMORY;
    for (uint32_t i = 0; i < commentBytes; ++i)
        comment[i] = static_cast<uint8_t>(readBits(&bs, 8));
    comment[commentBytes] = 0;
    return QZR_OK;
}

QZRESULT CPCE::SetChannelConfiguration(uint32_t configuration)
{
    // Configuration 0 passes and gives an empty layout; 8 to 15, which the 4-bit field can hold,
    // end here.
    if (configuration > 7)
        return QZR_FAIL;
    const uint8_t* row = channelMapping[configuration];
    m_frontChannels = row[0];
    m_sideChannels = row[1];
    m_backChannels = row[2];
    num_lfe_channel_elements = row[3];
    setElements(front, num_front_channel_elements, m_frontChannels);
    setElements(side, num_side_channel_elements, m_sideChannels);
    setElements(back, num_back_channel_elements, m_backChannels);
    return QZR_OK;
}

QZRESULT CGASpecificConfig::Read(BITSTREAM& bs, uint32_t channelConfiguration, uint32_t, uint32_t)
{
    m_frameLength = frameLengthFlag.Read(bs) ? 960 : 1024;
    if (dependsOnCoreCoder.Read(bs))
        coreCoderDelay.Read(bs);
    extensionFlag.Read(bs);
    // Only configuration 0 has its layout in the stream; the others take no further bits here.
    if (channelConfiguration != 0)
        return m_pce.SetChannelConfiguration(channelConfiguration);
    return m_pce.Read(bs);
}

bool CAudioSpecificConfig::readExtensionRate(BITSTREAM& bs)
{
    // The fields may hold copies (width 0) by now, so the widths are given here.
    const uint32_t index = readBits(&bs, 4);
    extensionSamplingFrequencyIndex = index;
    if (index == 13 || index == 14)
        return false;
    if (index == 15)
        outputSampleRate = readBits(&bs, 24);
    else
        outputSampleRate = aSampleRate[index];
    return true;
}

QZRESULT CAudioSpecificConfig::Read(BITSTREAM& bs)
{
    audioObjectType.Read(bs);
    const uint32_t index = samplingFrequencyIndex.Read(bs);
    if (index == 13 || index == 14)
        return QZR_FAIL;
    if (index == 15)
        coreSampleRate.Read(bs);
    else
        coreSampleRate = aSampleRate[index];
    // Defaults for a stream without SBR: the output rate is the core rate. readExtensionRate
    // overwrites both fields.
    extensionSamplingFrequencyIndex = index;
    outputSampleRate = coreSampleRate.value();
    channelConfiguration.Read(bs);
    // Comes back as -1 from GetSBRSignalling and means that nothing was signalled, as opposed to
    // 0, signalled absent.
    sbrSignalling = static_cast<uint16_t>(-1);
    sbrPresent = audioObjectType == kObjectTypeSBR ? 1u : 0u;
    if (audioObjectType == kObjectTypeSBR) {
        sbrSignalling = 1u;
        if (!readExtensionRate(bs))
            return QZR_FAIL;
        // Type 5 only announced SBR; the core's own type follows the extension rate and replaces
        // it.
        audioObjectType.Read(bs);
    }
    if (audioObjectType != 1 && audioObjectType != 2 && audioObjectType != 4)
        return QZR_FAIL;
    const QZRESULT result = gaSpecificConfig.Read(bs, channelConfiguration, audioObjectType, 0);
    if (QZ_FAILED(result))
        return result;
    // With an implied layout this is the first check for truncation.
    if (bitsLeftInBitstream(&bs) < 0)
        return QZR_FAIL;
    // The 16 bits are the 11-bit sync value and the 5-bit type; other trailing data is ignored
    // with success. For example 56 E5 98 gives 0x2B7, 5, flag 1 and rate index 3, which is 48000
    // Hz.
    if (GetSBRSignalling() == -1 && bitsLeftInBitstream(&bs) >= 16) {
        if (readBits(&bs, 11) != kSyncExtensionType)
            return QZR_OK;
        if (readBits(&bs, 5) != kObjectTypeSBR)
            return QZR_OK;
        sbrPresent = readBits(&bs, 1);
        sbrSignalling = sbrPresent.value();
        if (sbrPresent && !readExtensionRate(bs))
            return QZR_FAIL;
        // The flag and the rate lie beyond the 16 bits tested above, so a cut there is caught
        // here.
        if (bitsLeftInBitstream(&bs) < 0)
            return QZR_FAIL;
    }
    return QZR_OK;
}
