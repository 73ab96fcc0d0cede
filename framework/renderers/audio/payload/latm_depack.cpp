/*
 * Gathers packet payloads into one element, parses it bit by bit and passes stream 0's payloads to
 * a callback. Init comes first, since it sets the callback and any out-of-band configuration.
 * OnPacket stages bytes until the marker; ProcessElement then applies an in-band configuration if
 * there is one and, for each sub-frame, reads all lengths into m_lengths before the payloads that
 * depend on them. Reads are preceded by a check of the bits left. A loss flag set by OnLoss stays
 * up until the next processed element has reported it.
 */
#include "framework/renderers/audio/payload/latm_depack.h"

#include <algorithm>

#include "framework/runtime/qz_log.h"

namespace {

constexpr uint32_t kLatmLogCategory = QZLogFuncArea("GENE");

// Checks the bits left before reading; on failure the reader does not move and ulValue keeps its
// old value, so callers must look at the result first.
bool LatmRead(Bitstream& bs, uint32_t ulBits, uint32_t& ulValue)
{
    if (bs.BitsLeft() < ulBits)
        return false;
    ulValue = bs.GetBits(ulBits);
    return true;
}

// The whole count is checked up front, so a failed skip consumes nothing. The skip then goes in
// steps of at most 32 bits: 70 bits are read as 32, 32 and 6.
bool LatmSkip(Bitstream& bs, uint64_t ulBits)
{
    if (bs.BitsLeft() < ulBits)
        return false;
    while (ulBits) {
        const auto n = uint32_t(std::min<uint64_t>(ulBits, 32));
        bs.GetBits(n);
        ulBits -= n;
    }
    return true;
}

// Bits consumed since the start of the buffer; two positions subtracted give the length of what
// was parsed between them.
uint32_t LatmPosition(const Bitstream& bs) { return bs.GetBufSize() * 8 - bs.BitsLeft(); }

// LatmGetValue: bytesForValue (2 bits), then bytesForValue + 1 bytes, big-endian.
bool LatmGetValue(Bitstream& bs, uint32_t& ulValue)
{
    uint32_t bytes = 0;
    if (!LatmRead(bs, 2, bytes))
        return false;
    ulValue = 0;
    for (uint32_t i = 0; i <= bytes; ++i) {
        uint32_t byte = 0;
        if (!LatmRead(bs, 8, byte))
            return false;
        // With a 2-bit count of 1, the bytes 0x01 and 0x2C give 1 * 256 + 44 = 300. The largest
        // count, 3, means four bytes, which just fill 32 bits.
        ulValue = ulValue << 8 | byte;
    }
    return true;
}

bool LatmObjectType(Bitstream& bs, uint32_t& ulType)
{
    bool ok = LatmRead(bs, 5, ulType);
    // 31 is the escape value: six more bits are added to 32, so the extended types run from 32 to
    // 95.
    if (ok && ulType == 31) {
        uint32_t extra = 0;
        ok = LatmRead(bs, 6, extra);
        ulType = 32 + extra;
    }
    if (!ok)
        QZLog1(kLatmLogCategory, "Failed GetAudioObjectType()");
    return ok;
}

// samplingFrequencyIndex, with the explicit 24-bit rate after the escape index 15.
bool LatmSkipFrequency(Bitstream& bs)
{
    uint32_t index = 0;
    return LatmRead(bs, 4, index) && (index != 15 || LatmSkip(bs, 24));
}

// program_config_element, field by field; byte alignment counts from the configuration's start.
bool LatmSkipPCE(Bitstream& bs, uint32_t ulConfigStart)
{
    uint32_t front = 0, side = 0, back = 0, lfe = 0, assoc = 0, cc = 0, flag = 0;
    if (!LatmSkip(bs, 4 + 2 + 4) || !LatmRead(bs, 4, front) || !LatmRead(bs, 4, side) || !LatmRead(bs, 4, back) ||
        !LatmRead(bs, 2, lfe) || !LatmRead(bs, 3, assoc) || !LatmRead(bs, 4, cc))
        return false;
    // Three optional mixdown fields, each a presence flag followed by 4, 4 or 3 bits when the flag
    // is set.
    for (uint32_t extra : {4u, 4u, 3u}) {
        if (!LatmRead(bs, 1, flag) || (flag && !LatmSkip(bs, extra)))
            return false;
    }
    // Front, side, back and coupling entries take 5 bits each, LFE and associated data entries 4.
    if (!LatmSkip(bs, uint64_t(front + side + back) * 5 + uint64_t(lfe + assoc) * 4 + uint64_t(cc) * 5))
        return false;
    // 13 bits after the start give 8 - 5 = 3 padding bits; 16 bits give 8, which the outer modulo
    // turns into 0.
    const uint32_t pad = (8 - (LatmPosition(bs) - ulConfigStart) % 8) % 8;
    uint32_t commentBytes = 0;
    return LatmSkip(bs, pad) && LatmRead(bs, 8, commentBytes) && LatmSkip(bs, uint64_t(commentBytes) * 8);
}

} // namespace

bool MP4AAudioSpec::Unpack(Bitstream& bs)
{
    bytes.clear();
    bitCount = 0;
    sbrSignalled = sbrPresent = false;
    // Parsing runs on a copy because the length is known only at the end. The caller's reader
    // moves just once, in the final copy, so a failure leaves it where it was.
    Bitstream probe = bs;
    const uint32_t start = LatmPosition(probe);
    uint32_t type = 0;
    uint32_t channels = 0;
    if (!LatmObjectType(probe, type) || !LatmSkipFrequency(probe) || !LatmRead(probe, 4, channels))
        return false;
    // Type 5 announces SBR explicitly: the extension's sampling rate comes next, then the object
    // type of the core, which replaces type for the checks below.
    if (type == 5) {
        sbrSignalled = sbrPresent = true;
        if (!LatmSkipFrequency(probe) || !LatmObjectType(probe, type))
            return false;
    }
    // The fields read below fit only these AAC types (Main, LC and LTP); another type has a layout
    // this parser does not follow, so its length could not be found.
    if (type != 1 && type != 2 && type != 4)
        return false;
    // GASpecificConfig of these types: frameLengthFlag, dependsOnCoreCoder (with its delay),
    // extensionFlag (with extensionFlag3 only).
    uint32_t flag = 0;
    // The variable flag first holds dependsOnCoreCoder and then extensionFlag. The second value
    // has to survive until after the program config element, which sits between extensionFlag and
    // extensionFlag3.
    if (!LatmSkip(probe, 1) || !LatmRead(probe, 1, flag) || (flag && !LatmSkip(probe, 14)) ||
        !LatmRead(probe, 1, flag))
        return false;
    // Channel configuration 0 means that the layout is spelled out in a program config element.
    if (channels == 0 && !LatmSkipPCE(probe, start))
        return false;
    if (flag && !LatmSkip(probe, 1))
        return false;
    // SBR may also be signalled after the core configuration, by an 11-bit sync word and a 5-bit
    // object type, hence the 16 bits. The peek is on another copy, so without the sync word those
    // bits stay unread for the next field.
    if (!sbrSignalled && probe.BitsLeft() >= 16) {
        Bitstream peek = probe;
        if (peek.GetBits(11) == 0x2B7) {
            probe = peek;
            uint32_t extension = 0;
            if (!LatmObjectType(probe, extension))
                return false;
            if (extension == 5) {
                uint32_t present = 0;
                if (!LatmRead(probe, 1, present) || (present && !LatmSkipFrequency(probe)))
                    return false;
                sbrPresent = present != 0;
            }
        }
    }
    bitCount = LatmPosition(probe) - start;
    // Rounds up to whole bytes: 37 bits need (37 + 7) / 8 = 5. The configuration may start in the
    // middle of a byte, so it is copied by bits and begins at bit 0 of the result.
    bytes.assign((bitCount + 7) / 8, 0);
    bs.GetBits(bitCount, bytes.data());
    return true;
}

// Entries of streamIndex are left as they are; they are reached only through numProgram and
// numLayer, which are now zero.
void MP4AMuxConfig::Clear()
{
    m_bTailCut = false;
    allStreamsSameTimeFraming = false;
    numSubFrames = numProgram = 0;
    std::fill(std::begin(numLayer), std::end(numLayer), 0u);
    streams.clear();
}

bool MP4AMuxConfig::Unpack(Bitstream& bs)
{
    Clear();
    uint32_t version = 0;
    uint32_t value = 0;
    bool ok = LatmRead(bs, 1, version);
    if (ok && version) {
        ok = LatmRead(bs, 1, value);
        // Succeeds with an empty configuration, for which ProcessElement delivers no payload.
        if (ok && value)
            return true;  // audioMuxVersionA 1: nothing this reader knows follows
        // The value is read only to move past it.
        ok = ok && LatmGetValue(bs, value);
    }
    ok = ok && LatmRead(bs, 1, value);
    allStreamsSameTimeFraming = value != 0;
    // The fields hold counts minus one: 6 bits give 1 to 64 sub-frames, and 4 bits give 1 to 16
    // programs, which fits kMaxPrograms. If a read failed, the increments do no harm, as Clear
    // zeroes the counts at the end.
    ok = ok && LatmRead(bs, 6, numSubFrames) && LatmRead(bs, 4, numProgram);
    ++numSubFrames;
    ++numProgram;
    ok = ok && UnpackStreams(bs, version);
    // Some servers' configuration text ends inside the last stream's buffer fullness (it
    // stops with the byte that holds the end of the audio specific configuration): the
    // other-data and CRC flags that are missing then read as absent.
    const bool cutShort = ok && bs.BitsLeft() == 0 && m_bTailCut;
    // otherDataPresent, then crcCheckPresent with its checksum.
    ok = ok && (cutShort ? (value = 0, true) : LatmRead(bs, 1, value));
    if (ok && value) {
        // Version 1 codes the length of the other data as one value; version 0 as a chain of 8-bit
        // pieces, each led by a bit that says whether another follows. The length is not kept,
        // since ProcessElement stops after the payloads.
        if (version) {
            ok = LatmGetValue(bs, value);
        } else {
            uint32_t escape = 1;
            while (ok && escape)
                ok = LatmRead(bs, 1, escape) && LatmSkip(bs, 8);
        }
    }
    ok = ok && (cutShort ? (value = 0, true) : LatmRead(bs, 1, value)) && (!value || LatmSkip(bs, 8));
    // A first stream that is not framed by lengths cannot be read: its payload size is unknown.
    ok = ok && (streams.empty() || streams[0].frameLengthType == 0);
    if (!ok)
        Clear();
    return ok;
}

bool MP4AMuxConfig::UnpackStreams(Bitstream& bs, uint32_t audioMuxVersion)
{
    // Streams are numbered in reading order across programs and layers, and streamIndex maps each
    // pair to its place in the vector. Each 3-bit layer count plus one is at most 8, which fits
    // kMaxLayers.
    for (uint32_t program = 0; program < numProgram; ++program) {
        if (!LatmRead(bs, 3, numLayer[program]))
            return false;
        ++numLayer[program];
        bool ok = true;
        for (uint32_t layer = 0; layer < numLayer[program]; ++layer) {
            MP4AStreamInfo stream;
            stream.program = program;
            stream.layer = layer;
            streamIndex[program][layer] = uint32_t(streams.size());
            uint32_t useSameConfig = 0;
            // The very first stream has no predecessor to share with, so it carries no such bit
            // and its configuration is always read.
            if ((program || layer) && !LatmRead(bs, 1, useSameConfig))
                return false;
            if (useSameConfig) {
                if (layer)
                    stream.audioSpecificConfig = streams[streamIndex[program][layer - 1]].audioSpecificConfig;
            } else {
                uint32_t ascLength = 0;
                if (audioMuxVersion && !LatmGetValue(bs, ascLength))
                    return false;
                MP4AAudioSpec spec;
                if (!spec.Unpack(bs))
                    return false;
                // The announced length may exceed what the parser consumed; the rest is fill. With
                // 40 announced and 37 parsed, 3 bits are skipped so that the next field starts in
                // the right place.
                if (audioMuxVersion && ascLength > spec.bitCount && !LatmSkip(bs, ascLength - spec.bitCount))
                    return false;
                stream.audioSpecificConfig = std::move(spec.bytes);
            }
            if (!LatmRead(bs, 3, stream.frameLengthType))
                return false;
            switch (stream.frameLengthType) {
            case 0: {
                // latmBufferFullness: only the last stream's may be cut short.
                const bool last = program + 1 == numProgram && layer + 1 == numLayer[program];
                // With 5 bits left in the last stream, those 5 are skipped and the flag is set;
                // Unpack then finds the reader empty and accepts the missing flags.
                m_bTailCut = last && bs.BitsLeft() < 8;
                if (m_bTailCut)
                    LatmSkip(bs, bs.BitsLeft());
                else if (!LatmSkip(bs, 8))
                    return false;
                break;
            }
            case 1:
                if (!LatmRead(bs, 9, stream.frameLength))
                    return false;
                break;
            case 2:
                ok = false;  // the program's other layers are still read
                break;
            case 3:
            case 4:
            case 5:
                if (!LatmRead(bs, 6, stream.celpFrameLengthTableIndex))
                    return false;
                break;
            default:
                if (!LatmRead(bs, 1, stream.hvxcFrameLengthTableIndex))
                    return false;
                break;
            }
            streams.push_back(std::move(stream));
        }
        if (!ok)
            return false;
    }
    return true;
}

// Starting sizes only: both buffers grow on demand and do not shrink.
MP4LATMDepack::MP4LATMDepack() : m_staging(1024), m_payload(1024) {}

bool MP4LATMDepack::Init(uint32_t, uint32_t, uint32_t, bool bConfigPresent, const uint8_t* pConfig,
                         uint32_t ulConfigLength, PayloadCallback callback, void* pUser)
{
    m_callback = callback;
    m_pUser = pUser;
    m_bConfigPresent = bConfigPresent;
    m_bConfigChanged = false;
    m_config.Clear();
    m_lengths.clear();
    // Clears the staging and loss state of an earlier session; the frame duration from
    // SetFrameDuration is kept.
    Reset();
    if (!callback)
        return false;
    // Having no configuration here is acceptable only if the stream carries it in band.
    if (!pConfig || ulConfigLength == 0)
        return bConfigPresent;
    Bitstream bs;
    bs.SetBuffer(pConfig, ulConfigLength);
    if (!m_config.Unpack(bs))
        return false;
    // One slot per stream, because ReadPayloadLengthInfo writes by stream index.
    m_lengths.assign(m_config.streams.size(), 0);
    return true;
}

bool MP4LATMDepack::OnPacket(uint32_t ulTime, const uint8_t* pPayload, uint32_t ulSize, bool bMarker)
{
    // What remains of a damaged element is dropped, including its marked packet; the packet after
    // that starts a new element.
    if (m_bSkipToMarker) {
        if (bMarker)
            m_bSkipToMarker = false;
        return true;
    }
    // The first packet's time becomes the base for all sub-frames of the element.
    if (m_bNewElement) {
        m_ulBaseTime = ulTime;
        m_bNewElement = false;
    }
    // An element that fits in one packet is parsed in place, without the copy.
    if (bMarker && m_ulStaged == 0)
        return ProcessElement(pPayload, ulSize);
    // The sum is taken in 64 bits so that it cannot wrap past the limit. OnLoss asks to skip to
    // the marker, but if this packet already has it, the element ends here and skipping would cost
    // the next one.
    if (uint64_t(m_ulStaged) + ulSize > kMaxElementBytes) {
        OnLoss(1);
        m_bSkipToMarker = !bMarker;
        return true;
    }
    if (m_ulStaged + ulSize > m_staging.size())
        m_staging.resize(m_ulStaged + ulSize);
    std::copy(pPayload, pPayload + ulSize, m_staging.begin() + m_ulStaged);
    m_ulStaged += ulSize;
    if (!bMarker)
        return true;
    return ProcessElement(m_staging.data(), m_ulStaged);
}

bool MP4LATMDepack::ProcessElement(const uint8_t* pData, uint32_t ulSize)
{
    Bitstream bs;
    bs.SetBuffer(pData, ulSize);
    bool ok = true;
    if (m_bConfigPresent) {
        uint32_t useSameStreamMux = 0;
        // A set bit keeps the current configuration; a clear one means that a new configuration
        // follows.
        ok = LatmRead(bs, 1, useSameStreamMux) && (useSameStreamMux || ApplyConfig(bs));
    }
    if (ok && m_config.allStreamsSameTimeFraming && !m_config.streams.empty()) {
        // Sub-frames are spaced by the frame duration: base 1000 and duration 1024 give 1000, 2024
        // and 3048. Payloads delivered before a failure stay delivered.
        for (uint32_t i = 0; ok && i < m_config.numSubFrames; ++i)
            ok = ReadPayloadLengthInfo(bs) && ReadPayloadMux(bs, m_ulBaseTime + i * m_ulFrameDuration);
    }
    // Runs on failure too, so a bad element does not leave bytes in front of the next one.
    ClearElement();
    return ok;
}

bool MP4LATMDepack::ApplyConfig(Bitstream& bs)
{
    const bool had = !m_config.streams.empty();
    // Copied before Unpack, which empties the configuration first. If parsing fails it stays
    // empty, so the next good one counts as changed even if its bytes are the same as before.
    const std::vector<uint8_t> before = had ? m_config.streams[0].audioSpecificConfig : std::vector<uint8_t>();
    const bool ok = m_config.Unpack(bs);
    m_lengths.assign(m_config.streams.size(), 0);
    if (ok && !m_config.streams.empty() && (!had || m_config.streams[0].audioSpecificConfig != before))
        m_bConfigChanged = true;
    return ok;
}

bool MP4LATMDepack::ReadPayloadLengthInfo(Bitstream& bs)
{
    for (uint32_t program = 0; program < m_config.numProgram; ++program) {
        for (uint32_t layer = 0; layer < m_config.numLayer[program]; ++layer) {
            const uint32_t index = m_config.streamIndex[program][layer];
            uint32_t length = 0;
            if (m_config.streams[index].frameLengthType == 0) {
                // Bytes are summed until one is not 255: 255, 255, 10 gives 520, and 255, 0 gives
                // exactly 255.
                uint32_t byte = 255;
                while (byte == 255) {
                    if (!LatmRead(bs, 8, byte))
                        return false;
                    length += byte;
                }
                if (uint64_t(length) * 8 > bs.BitsLeft())
                    return false;
            }
            m_lengths[index] = length;
        }
    }
    return true;
}

bool MP4LATMDepack::ReadPayloadMux(Bitstream& bs, uint32_t ulTime)
{
    for (uint32_t program = 0; program < m_config.numProgram; ++program) {
        for (uint32_t layer = 0; layer < m_config.numLayer[program]; ++layer) {
            const uint32_t index = m_config.streamIndex[program][layer];
            const uint32_t length = m_lengths[index];
            // Checked again because the length pass compared each stream alone with the bits left,
            // while here earlier payloads have already used some of them.
            if (uint64_t(length) * 8 > bs.BitsLeft())
                return false;
            if (length > m_payload.size())
                m_payload.resize(length);
            // Payloads need not start on a byte boundary, so they are copied by bits. Other
            // streams are read as well, to move the reader past them. The buffer is reused, so the
            // callback must take what it needs before it returns.
            bs.GetBits(length * 8, m_payload.data());
            if (index == 0)
                m_callback(m_pUser, ulTime, m_payload.data(), length, m_bLoss);
        }
    }
    return true;
}

void MP4LATMDepack::ClearElement()
{
    m_bLoss = false;
    m_ulStaged = 0;
    m_bNewElement = true;
}

bool MP4LATMDepack::OnLoss(uint32_t)
{
    m_bLoss = true;
    // The packets up to the next marker may belong to the element with the gap, so they are not
    // parsed. The loss flag outlives this skip and reaches the callback with the next element's
    // payloads.
    m_bSkipToMarker = true;
    m_ulStaged = 0;
    m_bNewElement = true;
    return true;
}

// Drops the partial element and the loss state but keeps the configuration, so decoding can resume
// with elements that do not repeat it.
void MP4LATMDepack::Reset()
{
    m_bNewElement = true;
    m_ulStaged = 0;
    m_bLoss = false;
    m_bSkipToMarker = false;
}

bool MP4LATMDepack::GetCodecConfig(const uint8_t*& pConfig, uint32_t& ulLength) const
{
    if (m_config.streams.empty())
        return false;
    const std::vector<uint8_t>& config = m_config.streams[0].audioSpecificConfig;
    // Points into the stored configuration, so it is valid only until Init or an in-band
    // configuration replaces that.
    pConfig = config.data();
    ulLength = uint32_t(config.size());
    return true;
}
