#pragma once

// The segmenter's own MPEG transport stream writer: one programme with an H.264, AAC or MP3 stream per
// elementary PID, PAT, PMT and SDT tables, one PES per access unit (AUDs before H.264 access units, ADTS
// headers before raw AAC frames), PCR on the first stream, 188-byte packets and 90 kHz timestamps copied
// through modulo 2^33. Everything that decides the bytes of later packets (continuity counters, table
// and PCR timing) lives in `KZMpegTSWriterState`, so a copy of it reproduces a segment exactly; a fresh
// state starts every counter at 0 and marks each PID's first packet as a discontinuity.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/HLSProxy/KZADTSHeader.h"

enum class KZMpegTSStreamKind { H264, AAC, MP3 };

struct KZMpegTSStreamConfig {
    KZMpegTSStreamKind kind = KZMpegTSStreamKind::H264;
    // For AAC: the AudioSpecificConfig of raw frames; empty when the frames carry ADTS headers already.
    std::vector<std::uint8_t> audioSpecificConfig;
};

struct KZMpegTSWriterState {
    std::uint8_t patCC = 0;
    std::uint8_t pmtCC = 0;
    std::uint8_t sdtCC = 0;
    std::vector<std::uint8_t> streamCC;
    // PIDs not written since the state was made: their first packet carries the discontinuity
    // indicator, so that a reader of the segment before takes the counters starting again at 0.
    bool patFresh = true;
    bool pmtFresh = true;
    bool sdtFresh = true;
    std::vector<bool> streamFresh;
    // DTS (90 kHz) at which the tables and the PCR went out last; nullopt: not yet.
    std::optional<std::int64_t> lastPATDTS;
    std::optional<std::int64_t> lastSDTDTS;
    std::optional<std::int64_t> lastPCRDTS;
    std::optional<std::int64_t> firstPCR;
    // PAT and PMT (and, with sdtDue, the SDT) go out before the next packet.
    bool resendTables = true;
    bool sdtDue = true;

    bool operator==(const KZMpegTSWriterState&) const = default;
};

class KZMpegTSWriter {
public:
    using Output = std::function<void(const std::uint8_t* bytes, std::size_t size)>;

    static constexpr std::size_t kPacketSize = 188;
    static constexpr std::uint16_t kPMTPID = 0x1000;
    static constexpr std::uint16_t kFirstStreamPID = 0x100;
    static constexpr std::uint16_t kSDTPID = 0x11;
    // Table periods in 90 kHz ticks of the packets' DTS: PAT and PMT every 100 ms, SDT every 500 ms.
    static constexpr std::int64_t kPATPeriod = 9000;
    static constexpr std::int64_t kSDTPeriod = 45000;
    // PCR at most every 20 ms, and behind the DTS by the usual 0.7 s muxing delay.
    static constexpr std::int64_t kPCRPeriod = 1800;
    static constexpr std::int64_t kPCRDelay = 63000;

    // False (with the reason) when a stream's configuration cannot be written (an AudioSpecificConfig
    // ADTS cannot express).
    bool open(std::vector<KZMpegTSStreamConfig> streams, std::string* error);
    std::size_t streamCount() const { return streams_.size(); }

    // Every packet goes to the output; without one the bytes are dropped.
    void setOutput(Output output) { output_ = std::move(output); }

    // The tables go out before the next packet; with `sdt` the SDT too.
    void resendTables(bool sdt);

    // One access unit: Annex B H.264, a raw or ADTS AAC frame, an MP3 frame. pts and dts in 90 kHz
    // (dts may equal pts). False with the reason when the unit cannot be written.
    bool writeAccessUnit(std::size_t streamIndex, const std::uint8_t* data, std::size_t size, std::int64_t pts,
                         std::int64_t dts, bool keyFrame, std::string* error);

    const KZMpegTSWriterState& state() const { return state_; }
    // False when the state belongs to another stream layout.
    bool applyState(const KZMpegTSWriterState& state);

    std::string serviceName = "Mirovo";
    std::string serviceProvider = "Tessolan";

private:
    struct Stream {
        KZMpegTSStreamConfig config;
        std::uint8_t streamType = 0;
        std::uint8_t streamID = 0;
        std::optional<KZADTSHeader> adts;
    };

    void writeTables(std::int64_t dts);
    void writeSection(std::uint16_t pid, std::uint8_t& cc, bool& fresh, const std::vector<std::uint8_t>& section);
    void writePES(std::size_t streamIndex, const std::vector<std::uint8_t>& pes, std::optional<std::int64_t> pcr,
                  bool keyFrame);
    void emit(const std::uint8_t* packet);
    std::vector<std::uint8_t> patSection() const;
    std::vector<std::uint8_t> pmtSection() const;
    std::vector<std::uint8_t> sdtSection() const;

    std::vector<Stream> streams_;
    KZMpegTSWriterState state_;
    Output output_;
};
