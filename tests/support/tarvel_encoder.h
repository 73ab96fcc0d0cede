// A Tarvel encoder for tests, for any flavour: the initialisation records, and frames made by a
// forward MLT (the transpose of the decoder's inverse), scripted gain records, the envelope,
// rate control, vector quantisation, signs, coupling, the key bytes and MSB-first packing, with
// the multichannel size bytes. It shares only the category choice (Categorize) and the table
// source with the decoder; it builds its codes and packs its bits itself. It keeps its quantised
// spectra and makes from them the PCM the decoder must give (double precision, the same dither
// sequence), aligned with the decoder's output after its one-frame lag and start delay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

using TarvelBytes = std::vector<uint8_t>;

// One initialisation record, written field by field (big-endian): 8 bytes for versions
// 0x01000001 and 0x01000002, 16 for 0x01000003, 20 for 0x02000000.
struct TarvelRecordFields {
    uint32_t version = 0x01000003;
    uint16_t samples = 2048;
    uint16_t regions = 37;
    uint32_t delay = 0;
    uint16_t cplStart = 2;
    uint16_t cplBits = 4;
    uint32_t channelMask = 3;
};
TarvelBytes TarvelRecord(const TarvelRecordFields& fields);
// The records of a flavour, one per unit, from the flavour and mode tables.
TarvelBytes TarvelFlavorOpaque(uint16_t flavor);

struct TarvelGainEntry {
    int location;
    int level;
};

class TarvelEncoder {
public:
    explicit TarvelEncoder(uint16_t flavor, const uint8_t* key = nullptr);
    ~TarvelEncoder();
    TarvelEncoder(const TarvelEncoder&) = delete;
    TarvelEncoder& operator=(const TarvelEncoder&) = delete;

    uint16_t Channels() const { return m_channels; }
    uint32_t SampleRate() const { return m_sampleRate; }
    // Samples per frame per channel.
    uint32_t Samples() const { return m_samples; }
    uint32_t FrameBytes() const { return m_frameBytes; }
    // The gain record frame k carries (for every unit); none by default.
    void ScriptGain(size_t frame, std::vector<TarvelGainEntry> entries) { m_gains[frame] = std::move(entries); }

    // Multichannel frames: the size bytes to write (unit k after the first gets 2 x size k - 1
    // bytes) in place of the shares of the units' modes.
    void ScriptSizeBytes(std::vector<uint8_t> sizes) { m_sizeBytes = std::move(sizes); }

    // Encodes interleaved samples (full scale ±32768) of the flavour's channels: enough frames
    // that the decoder, after its start delay, gives back every input sample.
    std::vector<TarvelBytes> Encode(const std::vector<double>& interleaved);
    // What the decoder gives for the frames of Encode, interleaved, from the first sample behind
    // the start delay, as many samples as were encoded.
    const std::vector<double>& Reconstruction() const { return m_reconstruction; }
    // Bytes each unit had in the last frame encoded (multichannel size bytes are 2 x size).
    const std::vector<uint32_t>& UnitBytes() const { return m_unitBytes; }

    struct Unit;

private:
    uint16_t m_flavor;
    uint16_t m_channels = 0;
    uint32_t m_sampleRate = 0;
    uint32_t m_samples = 0;
    uint32_t m_frameBytes = 0;
    bool m_multichannel = false;
    bool m_old = false;
    uint8_t m_key[4] = {};
    std::vector<Unit*> m_units;
    std::map<size_t, std::vector<TarvelGainEntry>> m_gains;
    std::vector<double> m_reconstruction;
    std::vector<uint32_t> m_unitBytes;
    std::vector<uint8_t> m_sizeBytes;
};

// Damage for tests: a frame cut to its first bytes, or bits flipped from a bit position on.
TarvelBytes TarvelTruncated(const TarvelBytes& frame, size_t bytes);
TarvelBytes TarvelFlipped(const TarvelBytes& frame, size_t fromBit, size_t everyBits);

// Sine test signals.
std::vector<double> TarvelSines(uint32_t sampleRate, uint16_t channels, size_t samplesPerChannel,
                                const std::vector<double>& frequencies, double amplitude);
