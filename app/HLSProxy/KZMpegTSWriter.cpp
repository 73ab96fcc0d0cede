/*
 * Packs access units into 188-byte transport stream packets and hands each packet to the output
 * callback. open fixes the streams and resets the state, so it comes before any write.
 * writeAccessUnit then prefixes the payload where needed, builds the PES header, lets writeTables
 * send tables that are due, decides on a PCR and has writePES cut the result into packets. Table
 * sections take the same way out through writeSection and emit. The continuity counters, the
 * pending table requests and the last table and PCR times sit in state_, which both packet writers
 * advance.
 */
#include "app/HLSProxy/KZMpegTSWriter.h"

#include <algorithm>
#include <array>

namespace {

// Timestamps have 33 bits, which at 90 kHz wrap after about 26.5 hours. Masking also maps a
// negative value into range: -1 becomes 2^33 - 1.
constexpr std::int64_t kTimestampMask = (std::int64_t{1} << 33) - 1;
constexpr std::uint16_t kTransportStreamID = 1;
// Written in the PAT entry, as the id of the PMT section and in the SDT entry. The three must
// agree, or a reader cannot tie the service name to the programme.
constexpr std::uint16_t kServiceID = 1;
constexpr std::uint16_t kOriginalNetworkID = 0xff01;

// CRC-32 of MPEG-2 sections: polynomial 0x04C11DB7, initial value all ones, no reflection.
std::uint32_t sectionCRC(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        // The byte enters at the top of the register because bits are taken most significant
        // first; the loop then shifts it out bit by bit.
        crc ^= static_cast<std::uint32_t>(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// High byte first, as transport stream fields are. Bits above the low 16 are dropped by the casts.
void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// A long-form section: table id, syntax flag and length, `idField`, version 0 current, section 0 of 0,
// the body and the CRC.
std::vector<std::uint8_t> longSection(std::uint8_t tableID, std::uint16_t idField, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> section{tableID};
    // The length counts what follows it: five header bytes, the body and four CRC bytes. A PAT
    // body of 4 bytes gives 13, written as 0xb00d, and a section of 16 bytes in all.
    put16(section, 0xb000 | static_cast<std::uint32_t>(5 + body.size() + 4));
    put16(section, idField);
    section.push_back(0xc1);  // version 0, current
    section.push_back(0);
    section.push_back(0);
    section.insert(section.end(), body.begin(), body.end());
    // Taken over everything from the table id on and before the CRC itself is appended, high byte
    // first.
    const std::uint32_t crc = sectionCRC(section.data(), section.size());
    for (int shift = 24; shift >= 0; shift -= 8) section.push_back(static_cast<std::uint8_t>(crc >> shift));
    return section;
}

// Spreads the 33 bits over five bytes as 3, 15 and 15 bits, each group closed by a marker bit of
// 1. With prefix 2, the value 90000 becomes 21 00 05 bf 21 in hex.
void putTimestamp(std::vector<std::uint8_t>& out, std::uint8_t prefix, std::int64_t value) {
    const std::uint64_t ts = static_cast<std::uint64_t>(value & kTimestampMask);
    out.push_back(static_cast<std::uint8_t>((prefix << 4) | (((ts >> 30) & 7) << 1) | 1));
    put16(out, static_cast<std::uint32_t>((((ts >> 15) & 0x7fff) << 1) | 1));
    put16(out, static_cast<std::uint32_t>(((ts & 0x7fff) << 1) | 1));
}

// Looks only at the first NAL unit, after a four-byte or three-byte start code. Type 9, in the low
// five bits, is the delimiter. Data that ends with the start code or has none gives false.
bool startsWithAUD(const std::uint8_t* data, std::size_t size) {
    const auto nalAfter = [&](std::size_t codeSize) {
        return size > codeSize && (data[codeSize] & 0x1f) == 9;
    };
    if (size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1) return nalAfter(4);
    if (size >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) return nalAfter(3);
    return false;
}

}  // namespace

bool KZMpegTSWriter::open(std::vector<KZMpegTSStreamConfig> streams, std::string* error) {
    streams_.clear();
    // Ids count up separately for video and audio: one H.264 and two audio streams get 0xe0, 0xc0
    // and 0xc1.
    std::uint8_t nextVideoID = 0xe0, nextAudioID = 0xc0;
    for (KZMpegTSStreamConfig& config : streams) {
        Stream stream;
        switch (config.kind) {
        case KZMpegTSStreamKind::H264: stream.streamType = 0x1b; stream.streamID = nextVideoID++; break;
        case KZMpegTSStreamKind::AAC: stream.streamType = 0x0f; stream.streamID = nextAudioID++; break;
        case KZMpegTSStreamKind::MP3: stream.streamType = 0x03; stream.streamID = nextAudioID++; break;
        }
        // Without a config, adts stays empty and writeAccessUnit passes the frames through as they
        // come.
        if (config.kind == KZMpegTSStreamKind::AAC && !config.audioSpecificConfig.empty()) {
            stream.adts = KZADTSHeader::fromAudioSpecificConfig(config.audioSpecificConfig.data(),
                                                                 config.audioSpecificConfig.size(), error);
            if (!stream.adts) {
                // After a failure no stream is left, so writeAccessUnit refuses any index until
                // open succeeds.
                streams_.clear();
                return false;
            }
        }
        stream.config = std::move(config);
        streams_.push_back(std::move(stream));
    }
    // The new state asks for all tables, so they precede the first access unit. Both vectors need
    // one entry per stream because writePES indexes them by stream.
    state_ = KZMpegTSWriterState{};
    state_.streamCC.assign(streams_.size(), 0);
    state_.streamFresh.assign(streams_.size(), true);
    return true;
}

void KZMpegTSWriter::resendTables(bool sdt) {
    state_.resendTables = true;
    // Combined with the old value so that a call without the SDT does not cancel an SDT request
    // still waiting.
    state_.sdtDue = state_.sdtDue || sdt;
}

bool KZMpegTSWriter::applyState(const KZMpegTSWriterState& state) {
    // Both vectors must match the number of open streams, since writePES indexes them unchecked.
    // On a mismatch the current state stays as it was.
    if (state.streamCC.size() != streams_.size() || state.streamFresh.size() != streams_.size()) return false;
    state_ = state;
    return true;
}

void KZMpegTSWriter::emit(const std::uint8_t* packet) {
    if (output_) output_(packet, kPacketSize);
}

std::vector<std::uint8_t> KZMpegTSWriter::patSection() const {
    std::vector<std::uint8_t> body;
    put16(body, kServiceID);
    // The PID takes the low 13 bits; 0xe000 sets the three reserved bits above it.
    put16(body, 0xe000 | kPMTPID);
    return longSection(0x00, kTransportStreamID, body);
}

std::vector<std::uint8_t> KZMpegTSWriter::pmtSection() const {
    std::vector<std::uint8_t> body;
    put16(body, 0xe000 | kFirstStreamPID);  // PCR on the first stream
    put16(body, 0xf000);                    // no programme descriptors
    for (std::size_t i = 0; i < streams_.size(); ++i) {
        body.push_back(streams_[i].streamType);
        // The same sum as in writePES, so the table names the PID the packets really carry. A
        // second stream of type MP3 is listed as 03 e1 01 f0 00.
        put16(body, 0xe000 | static_cast<std::uint32_t>(kFirstStreamPID + i));
        put16(body, 0xf000);
    }
    return longSection(0x02, kServiceID, body);
}

std::vector<std::uint8_t> KZMpegTSWriter::sdtSection() const {
    const std::size_t providerSize = std::min<std::size_t>(serviceProvider.size(), 100);
    const std::size_t nameSize = std::min<std::size_t>(serviceName.size(), 100);
    // The descriptor length leaves out its own tag and length bytes. The 3 covers the service type
    // and the two string lengths, so an 8-byte provider and a 6-byte name give 17.
    std::vector<std::uint8_t> descriptor{0x48, static_cast<std::uint8_t>(3 + providerSize + nameSize), 0x01,
                                         static_cast<std::uint8_t>(providerSize)};
    descriptor.insert(descriptor.end(), serviceProvider.begin(), serviceProvider.begin() + providerSize);
    descriptor.push_back(static_cast<std::uint8_t>(nameSize));
    descriptor.insert(descriptor.end(), serviceName.begin(), serviceName.begin() + nameSize);
    std::vector<std::uint8_t> body;
    put16(body, kOriginalNetworkID);
    body.push_back(0xff);
    put16(body, kServiceID);
    body.push_back(0xfc);  // no EIT
    put16(body, 0x8000 | static_cast<std::uint32_t>(descriptor.size()));  // running, not scrambled
    body.insert(body.end(), descriptor.begin(), descriptor.end());
    return longSection(0x42, kTransportStreamID, body);
}

// Sends one section as one packet. cc and fresh are references into state_, so the counter and the
// discontinuity mark move on for that PID alone.
void KZMpegTSWriter::writeSection(std::uint16_t pid, std::uint8_t& cc, bool& fresh, const std::vector<std::uint8_t>& section) {
    // Sections of this writer always fit one packet with the pointer field and a discontinuity's
    // two-byte adaptation field.
    std::array<std::uint8_t, kPacketSize> packet;
    // Whatever the section does not cover stays 0xff, the stuffing a reader expects after the last
    // section.
    packet.fill(0xff);
    packet[0] = 0x47;
    packet[1] = static_cast<std::uint8_t>(0x40 | (pid >> 8));
    packet[2] = static_cast<std::uint8_t>(pid);
    // 0x30 announces an adaptation field before the payload, 0x10 a payload alone. The low four
    // bits are the counter, which wraps from 15 to 0.
    packet[3] = static_cast<std::uint8_t>((fresh ? 0x30 : 0x10) | cc);
    cc = (cc + 1) & 0x0f;
    std::size_t at = 4;
    if (fresh) {
        // One byte of adaptation data follows: the flags, with only the discontinuity bit set.
        packet[at++] = 1;
        packet[at++] = 0x80;
        fresh = false;
    }
    // The pointer field: 0 means that the section starts at the very next byte.
    packet[at++] = 0;
    std::copy(section.begin(), section.end(), packet.begin() + static_cast<std::ptrdiff_t>(at));
    emit(packet.data());
}

void KZMpegTSWriter::writeTables(std::int64_t dts) {
    // The order of the tests matters: the last DTS is read only once it is known to exist. A DTS
    // behind the last one counts as due, since the difference would otherwise stay negative until
    // the clock caught up.
    const bool sdt = state_.sdtDue || !state_.lastSDTDTS || dts - *state_.lastSDTDTS >= kSDTPeriod ||
                     dts < *state_.lastSDTDTS;
    // An SDT brings the PAT and PMT with it. By period alone, tables sent at DTS 0 go out again
    // with the first unit at 9000 or later.
    const bool pat = sdt || state_.resendTables || !state_.lastPATDTS || dts - *state_.lastPATDTS >= kPATPeriod ||
                     dts < *state_.lastPATDTS;
    if (sdt) {
        writeSection(kSDTPID, state_.sdtCC, state_.sdtFresh, sdtSection());
        state_.lastSDTDTS = dts;
        state_.sdtDue = false;
    }
    if (pat) {
        writeSection(0, state_.patCC, state_.patFresh, patSection());
        writeSection(kPMTPID, state_.pmtCC, state_.pmtFresh, pmtSection());
        state_.lastPATDTS = dts;
        state_.resendTables = false;
    }
}

// Cuts one PES into packets of one PID. A PES of 314 bytes without PCR or flags gives 184 bytes,
// then 130 bytes behind 54 bytes of adaptation field.
void KZMpegTSWriter::writePES(std::size_t streamIndex, const std::vector<std::uint8_t>& pes,
                              std::optional<std::int64_t> pcr, bool keyFrame) {
    const std::uint16_t pid = static_cast<std::uint16_t>(kFirstStreamPID + streamIndex);
    std::uint8_t& cc = state_.streamCC[streamIndex];
    std::size_t offset = 0;
    bool first = true;
    while (offset < pes.size()) {
        std::array<std::uint8_t, kPacketSize> packet;
        packet[0] = 0x47;
        packet[1] = static_cast<std::uint8_t>((first ? 0x40 : 0) | (pid >> 8));
        packet[2] = static_cast<std::uint8_t>(pid);
        // Adaptation field: the discontinuity of a fresh PID, the PCR and random access flag on the
        // first packet, stuffing on the last.
        std::vector<std::uint8_t> adaptation;
        const bool fresh = first && state_.streamFresh[streamIndex];
        if (first && (pcr || keyFrame || fresh)) {
            adaptation.push_back(
                static_cast<std::uint8_t>((fresh ? 0x80 : 0) | (keyFrame ? 0x40 : 0) | (pcr ? 0x10 : 0)));
            state_.streamFresh[streamIndex] = false;
            if (pcr) {
                // The 33-bit base fills four bytes and the top bit of the fifth. 0x7e sets the six
                // reserved bits, and the nine extension bits stay 0, so the PCR has 90 kHz
                // precision.
                const std::uint64_t base = static_cast<std::uint64_t>(*pcr & kTimestampMask);
                adaptation.push_back(static_cast<std::uint8_t>(base >> 25));
                adaptation.push_back(static_cast<std::uint8_t>(base >> 17));
                adaptation.push_back(static_cast<std::uint8_t>(base >> 9));
                adaptation.push_back(static_cast<std::uint8_t>(base >> 1));
                adaptation.push_back(static_cast<std::uint8_t>(((base & 1) << 7) | 0x7e));
                adaptation.push_back(0);
            }
        }
        bool hasAdaptation = !adaptation.empty();
        const std::size_t remaining = pes.size() - offset;
        // 184 bytes without an adaptation field. With a PCR the field takes its length byte, the
        // flags and six PCR bytes, which leaves 176.
        std::size_t room = kPacketSize - 4 - (hasAdaptation ? 1 + adaptation.size() : 0);
        if (remaining < room) {
            // Stuff with the adaptation field up to the packet's end; a field of length 0 fills one byte.
            const std::size_t stuffing = room - remaining;
            // A new field needs a flags byte after its length byte. With 180 bytes left the gap is
            // 4: length 3, flags 0 and two fill bytes. With 183 left only the length byte fits, so
            // the field stays empty.
            if (!hasAdaptation && stuffing >= 2) adaptation.push_back(0);
            if (hasAdaptation) adaptation.insert(adaptation.end(), stuffing, 0xff);
            else if (stuffing >= 2) adaptation.insert(adaptation.end(), stuffing - 2, 0xff);
            hasAdaptation = true;
            room = remaining;
        }
        // Set only now, because stuffing may have added an adaptation field since the packet was
        // begun.
        packet[3] = static_cast<std::uint8_t>((hasAdaptation ? 0x30 : 0x10) | cc);
        cc = (cc + 1) & 0x0f;
        std::size_t at = 4;
        if (hasAdaptation) {
            packet[at++] = static_cast<std::uint8_t>(adaptation.size());
            std::copy(adaptation.begin(), adaptation.end(), packet.begin() + at);
            at += adaptation.size();
        }
        std::copy(pes.begin() + offset, pes.begin() + offset + room, packet.begin() + at);
        offset += room;
        emit(packet.data());
        first = false;
    }
}

bool KZMpegTSWriter::writeAccessUnit(std::size_t streamIndex, const std::uint8_t* data, std::size_t size,
                                     std::int64_t pts, std::int64_t dts, bool keyFrame, std::string* error) {
    // All refusals come before writeTables, so a rejected unit sends no packet and leaves counters
    // and table times unchanged.
    if (streamIndex >= streams_.size()) {
        if (error) *error = "no such transport stream";
        return false;
    }
    if (!data || size == 0) {
        if (error) *error = "empty access unit";
        return false;
    }
    const Stream& stream = streams_[streamIndex];
    std::vector<std::uint8_t> payload;
    if (stream.config.kind == KZMpegTSStreamKind::H264 && !startsWithAUD(data, size)) {
        payload = {0, 0, 0, 1, 0x09, 0xf0};
    } else if (stream.adts && !(size >= 2 && data[0] == 0xff && (data[1] & 0xf0) == 0xf0)) {
        if (size > KZADTSHeader::kMaxPayload) {
            if (error) *error = "AAC frame too large for ADTS";
            return false;
        }
        const auto header = stream.adts->headerForPayload(size);
        payload.assign(header.begin(), header.end());
    }
    payload.insert(payload.end(), data, data + size);

    const bool video = stream.config.kind == KZMpegTSStreamKind::H264;
    // Compared after masking, since only the low 33 bits are written. Equal values save the five
    // bytes of the DTS.
    const bool withDTS = (dts & kTimestampMask) != (pts & kTimestampMask);
    const std::size_t headerData = withDTS ? 10 : 5;
    // Counts what follows the length field: two flag bytes, the header length byte, the timestamps
    // and the payload. A 300-byte MP3 frame with a PTS alone gives 3 + 5 + 300 = 308.
    const std::size_t pesLength = 3 + headerData + payload.size();
    std::vector<std::uint8_t> pes{0, 0, 1, stream.streamID};
    // Video PES of any size carry length 0 (unbounded); audio ones their length.
    put16(pes, video || pesLength > 0xffff ? 0 : static_cast<std::uint32_t>(pesLength));
    pes.push_back(video ? 0x84 : 0x80);  // data alignment for video access units
    pes.push_back(withDTS ? 0xc0 : 0x80);
    pes.push_back(static_cast<std::uint8_t>(headerData));
    putTimestamp(pes, withDTS ? 3 : 2, pts);
    if (withDTS) putTimestamp(pes, 1, dts);
    pes.insert(pes.end(), payload.begin(), payload.end());

    // Goes first so that a reader starting here learns the PIDs before the data that uses them.
    writeTables(dts);
    std::optional<std::int64_t> pcr;
    // Only stream 0 carries the clock, as the PMT announces. A key frame gets a PCR whatever the
    // period says, so that decoding can start there.
    if (streamIndex == 0 && (!state_.lastPCRDTS || dts - *state_.lastPCRDTS >= kPCRPeriod || dts < *state_.lastPCRDTS ||
                             keyFrame)) {
        // Held at 0 while the DTS is smaller than the delay: a DTS of 9000 gives 0, one of 90000
        // gives 27000.
        pcr = std::max<std::int64_t>(dts - kPCRDelay, 0);
        state_.lastPCRDTS = dts;
        if (!state_.firstPCR) state_.firstPCR = *pcr;
    }
    // The random access flag is limited to video, where a key frame is a real entry point; audio
    // units may all be passed as key frames.
    writePES(streamIndex, pes, pcr, keyFrame && video);
    return true;
}
