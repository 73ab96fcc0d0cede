/*
 * Turns packets of MPEG-4 audio streams into media packets for a decoder, along with the
 * configuration header the decoder starts from. SetStreamHeader picks a kind from the MIME type
 * and fills m_header and m_ucBitstreamType; it has to come before packets, as SetPacket and
 * CreateMediaPacket branch on that kind. Raw access unit and ADTS packets wait in m_input and are
 * cut up when a media packet is asked for. LATM packets go straight through the depacketizer,
 * whose callback fills m_output. Losses and configuration changes travel as flags on the media
 * packets.
 */
#include "framework/renderers/audio/payload/mp4a_latm_payload_format.h"

#include <strings.h>

#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "framework/codecs/audio/mpeg4/audio_specific_config.h"
#include "framework/codecs/audio/mpeg4/mp4_descriptors.h"

namespace {

// The header's MIME types and the kinds they are read as.
struct Mp4aKindOfType {
    const char* mime;
    uint32_t kind;
};
// Compared without regard to case. An entry here does not mean support: audio/mpeg4-simple-A2 is
// recognized, but SetAssemblerHeader answers it with QZR_NOTIMPL.
constexpr Mp4aKindOfType kMp4aKinds[] = {
    {"audio/X-TQ-MP4-RAWAU", MP4APayloadFormat::kRawAUMP4},  {"audio/X-TQ-QT-RAWAU", MP4APayloadFormat::kRawAUQuickTime},
    {"audio/mpeg4-simple-A2", MP4APayloadFormat::kSimpleA2}, {"audio/MP4A-LATM", MP4APayloadFormat::kLATM},
    {"audio/X-QZ-AAC-GENERIC", MP4APayloadFormat::kAACGeneric}, {"audio/X-QZ-AAC-ADTS", MP4APayloadFormat::kADTS},
    {"audio/X-QZ-3GPP-QCELP", MP4APayloadFormat::kQCELP},
};

// Channels of channelConfiguration 0 to 7.
constexpr uint32_t kMp4aConfigChannels[8] = {0, 1, 2, 3, 4, 5, 6, 8};

constexpr uint32_t kAdtsASMConfigFlag = 0x10;

std::string Mp4aTrim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The value of one "name=value" parameter of format parameter text.
bool Mp4aFindParameter(const std::string& parameters, const char* pszName, std::string& value)
{
    size_t start = 0;
    // The start may equal the size, which gives one last empty item; the step to end + 1 then ends
    // the loop. In "object=2; config=1210" the second item is " config=1210", and trimming its
    // name lets it match "config".
    while (start <= parameters.size()) {
        size_t end = parameters.find(';', start);
        if (end == std::string::npos)
            end = parameters.size();
        const std::string item = parameters.substr(start, end - start);
        // Only the first equals sign splits the item, so a value may contain others.
        const size_t equals = item.find('=');
        if (equals != std::string::npos && strcasecmp(Mp4aTrim(item.substr(0, equals)).c_str(), pszName) == 0) {
            value = Mp4aTrim(item.substr(equals + 1));
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The parameter from "PayloadParameters", else from the "a=fmtp:" line of "SDPData".
bool Mp4aFmtpParameter(IQZValues* pHeader, const char* pszName, std::string& value)
{
    bool found = false;
    const std::string parameters = PayloadHeaderText(pHeader, "PayloadParameters", found);
    if (found && Mp4aFindParameter(parameters, pszName, value))
        return true;
    const std::string sdp = PayloadHeaderText(pHeader, "SDPData", found);
    const size_t line = found ? sdp.find("a=fmtp:") : std::string::npos;
    if (line == std::string::npos)
        return false;
    // The first space ends the payload number: in "a=fmtp:96 config=1210" the parameters start at
    // "config". A space found only after the line's end belongs to another line, so it is refused.
    const size_t space = sdp.find(' ', line);
    const size_t end = sdp.find_first_of("\r\n", line);
    if (space == std::string::npos || space > end)
        return false;
    return Mp4aFindParameter(sdp.substr(space + 1, end == std::string::npos ? std::string::npos : end - space - 1),
                             pszName, value);
}

// Whether an AudioSpecificConfig names this rate and channel count.
bool Mp4aConfigMatches(const uint8_t* pConfig, uint32_t ulSize, uint32_t ulRate, uint32_t ulChannels)
{
    Bitstream bs;
    bs.SetBuffer(pConfig, ulSize);
    if (bs.BitsLeft() < 5)
        return false;
    uint32_t type = bs.GetBits(5);
    // Type 31 is an escape: the real type is 32 plus the next 6 bits.
    if (type == 31 && bs.BitsLeft() >= 6)
        type = 32 + bs.GetBits(6);
    if (bs.BitsLeft() < 4)
        return false;
    const uint32_t index = bs.GetBits(4);
    uint32_t rate = CAudioSpecificConfig::aSampleRate[index];
    // Index 15 means the rate itself follows in 24 bits instead of being taken from the table.
    if (index == 15) {
        if (bs.BitsLeft() < 24)
            return false;
        rate = bs.GetBits(24);
    }
    if (bs.BitsLeft() < 4)
        return false;
    const uint32_t configuration = bs.GetBits(4);
    // The bytes 12 10 (hex) read as type 2, index 4 and configuration 2, so they match 44100 Hz
    // with 2 channels. Configurations above 7 are refused before the table is indexed;
    // configuration 7 stands for 8 channels.
    return configuration < 8 && rate == ulRate && kMp4aConfigChannels[configuration] == ulChannels;
}

} // namespace

QZRESULT CQZMP4PayloadUtil::GetFMTPConfig(IQZValues* pHeader, std::vector<uint8_t>& out)
{
    out.clear();
    if (!pHeader)
        return QZR_POINTER;
    bool found = false;
    std::string text = PayloadHeaderText(pHeader, "FMTPconfig", found);
    if (!found) {
        uint32_t number = 0;
        // With no text form, the property must at least exist as a number; if it does not, its
        // error is returned and the format parameters are not searched.
        const QZRESULT res = pHeader->GetPropertyULONG32("FMTPconfig", number);
        if (QZ_FAILED(res))
            return res;
        // A number cannot keep leading zeros, so the parameter's original text is preferred and
        // the number's decimal digits are the fallback.
        if (!Mp4aFmtpParameter(pHeader, "config", text))
            text = std::to_string(number);
    }
    return FmtpConfigBytes(std::move(text), out);
}

QZRESULT MP4APayloadFormat::Build(IMP4APayloadFormat*& pOut) { return BuildPayloadFormat<MP4APayloadFormat>(pOut); }

QZRESULT MP4APayloadFormat::Reset()
{
    FreeHeldPackets();
    m_bFlushed = false;
    m_bFollowsLoss = false;
    // The offset belongs to the packet at the front of m_input, so it must go back to zero when
    // the held packets are freed.
    m_ulReadOffset = 0;
    if (m_pDepack)
        m_pDepack->Reset();
    m_converter.setAnchor(0, 0);
    return QZR_OK;
}

QZRESULT MP4APayloadFormat::SetStreamHeader(IQZValues* pHeader)
{
    const QZRESULT kept = KeepStreamHeader(pHeader);
    // A packetizer needs only the kept header; the kind and decoder configuration below are for
    // assembling.
    if (QZ_FAILED(kept) || m_bPacketizer)
        return kept;
    bool found = false;
    const std::string mime = PayloadHeaderText(pHeader, "MimeType", found);
    for (const Mp4aKindOfType& entry : kMp4aKinds) {
        if (found && strcasecmp(mime.c_str(), entry.mime) == 0) {
            const QZRESULT res = SetAssemblerHeader(pHeader, entry.kind);
            if (QZ_FAILED(res))
                return res;
            // Set only once the header has been accepted, so a refused header does not switch the
            // kind.
            m_ulKind = entry.kind;
            m_ulTimeBase = 0;
            m_ulPacketClock = PayloadHeaderNumber(pHeader, "SamplesPerSecond");
            return QZR_OK;
        }
    }
    return QZR_FAIL;
}

QZRESULT MP4APayloadFormat::SetAssemblerHeader(IQZValues* pHeader, uint32_t ulKind)
{
    m_header.clear();
    // Type 2 goes with an AudioSpecificConfig in m_header. The ADTS and generic AAC paths may
    // replace it.
    m_ucBitstreamType = 2;
    switch (ulKind) {
    case kRawAUMP4:
    case kRawAUQuickTime:
        return SetRawAUHeader(pHeader);
    case kLATM:
        return SetLATMHeader(pHeader);
    case kAACGeneric:
        return SetAACGenericHeader(pHeader);
    case kADTS:
        return SetADTSHeader(pHeader);
    case kQCELP:
        return QZR_OK;
    default:
        return QZR_NOTIMPL;
    }
}

QZRESULT MP4APayloadFormat::SetRawAUHeader(IQZValues* pHeader)
{
    IQZBuffer* opaque = nullptr;
    QZRESULT res = pHeader->GetPropertyBuffer("OpaqueData", opaque);
    if (QZ_FAILED(res))
        return res;
    if (!opaque)
        return QZR_INVALID_PARAMETER;
    ES_Descriptor descriptor;
    const uint8_t* cursor = opaque->GetBuffer();
    uint32_t remaining = opaque->GetSize();
    res = descriptor.Unpack(cursor, remaining, 0);
    // Released before the result is looked at, so the failing paths below do not keep the buffer.
    opaque->Release();
    if (QZ_FAILED(res))
        return res;
    if (!descriptor.decoderConfig)
        return QZR_FAIL;
    m_ucObjectProfile = descriptor.decoderConfig->objectTypeIndication;
    const auto& info = descriptor.decoderConfig->decoderSpecificInfo;
    // The decoder specific info is optional: without it the header stays empty and the call still
    // succeeds.
    if (info && info->bytes)
        m_header.assign(info->bytes.get(), info->bytes.get() + info->length);
    return QZR_OK;
}

QZRESULT MP4APayloadFormat::SetLATMHeader(IQZValues* pHeader)
{
    std::vector<uint8_t> config;
    const QZRESULT res = CQZMP4PayloadUtil::GetFMTPConfig(pHeader, config);
    if (QZ_FAILED(res))
        return res;
    uint32_t present = 1;
    // In-band configuration is assumed unless the property is there and zero.
    const bool inBand = QZ_FAILED(pHeader->GetPropertyULONG32("FMTPcpresent", present)) || present != 0;
    m_pDepack = std::make_unique<MP4LATMDepack>();
    if (!m_pDepack->Init(PayloadHeaderNumber(pHeader, "FMTPprofile-level-id"), PayloadHeaderNumber(pHeader, "FMTPobject"),
                         PayloadHeaderNumber(pHeader, "FMTPbitrate"), inBand, config.data(), uint32_t(config.size()),
                         &MP4APayloadFormat::OnLATMPayload, this)) {
        // Leaves no half-made depacketizer behind, so the null tests in Reset, Flush and
        // SetAUDuration hold.
        m_pDepack.reset();
        return QZR_FAIL;
    }
    const uint8_t* streamConfig = nullptr;
    uint32_t length = 0;
    // With in-band signalling there may be no configuration yet; m_header then stays empty until
    // OnLATMPayload fills it from the stream.
    if (m_pDepack->GetCodecConfig(streamConfig, length))
        m_header.assign(streamConfig, streamConfig + length);
    return QZR_OK;
}

QZRESULT MP4APayloadFormat::SetAACGenericHeader(IQZValues* pHeader)
{
    uint32_t rate = 0;
    if (QZ_FAILED(pHeader->GetPropertyULONG32("SamplesPerSecond", rate)))
        return QZR_FAIL;
    uint32_t channels = PayloadHeaderNumber(pHeader, "Channels");
    if (channels == 0)
        channels = 2;
    IQZBuffer* opaque = nullptr;
    if (QZ_SUCCEEDED(pHeader->GetPropertyBuffer("OpaqueData", opaque)) && opaque) {
        // The first byte is the bitstream type; the configuration follows it.
        const uint8_t* data = opaque->GetBuffer();
        const uint32_t size = opaque->GetSize();
        // The opaque data is used only if its configuration agrees with the header's rate and
        // channel count; otherwise a configuration is built from those two numbers below.
        const bool valid = size >= 2 && Mp4aConfigMatches(data + 1, size - 1, rate, channels);
        if (valid) {
            m_ucBitstreamType = data[0];
            m_header.assign(data + 1, data + size);
        }
        opaque->Release();
        if (valid)
            return QZR_OK;
    }
    uint32_t index = 0;
    for (uint32_t i = 0; i < 13; ++i) {
        if (CAudioSpecificConfig::aSampleRate[i] == rate) {
            index = i;
            break;
        }
    }
    // AAC LC, all GASpecificConfig bits zero.
    m_header = {uint8_t(0x10 | index >> 1), uint8_t((index & 1) << 7 | (channels & 0xF) << 3)};
    return QZR_OK;
}

QZRESULT MP4APayloadFormat::SetADTSHeader(IQZValues* pHeader)
{
    IQZBuffer* opaque = nullptr;
    const QZRESULT res = pHeader->GetPropertyBuffer("OpaqueData", opaque);
    if (QZ_FAILED(res))
        return res;
    if (!opaque)
        return QZR_INVALID_PARAMETER;
    // Type 1 announces a header taken from the opaque data; with empty data the type is 0 and
    // m_header stays empty.
    if (opaque->GetSize()) {
        m_header.assign(opaque->GetBuffer(), opaque->GetBuffer() + opaque->GetSize());
        m_ucBitstreamType = 1;
    } else {
        m_ucBitstreamType = 0;
    }
    opaque->Release();
    return QZR_OK;
}

QZRESULT MP4APayloadFormat::SetPacket(IQZPacket* pPacket)
{
    if (!pPacket)
        return QZR_POINTER;
    NoteFirstPacket(pPacket);
    switch (m_ulKind) {
    case kRawAUMP4:
    case kRawAUQuickTime:
    case kAACGeneric:
    case kADTS:
        // The queue holds its own reference. It is released when the packet is used up or dropped,
        // or passes to the caller in GetPacket. Lost packets are queued too, so that the loss is
        // noticed at its place in the order.
        pPacket->AddRef();
        m_input.push_back(pPacket);
        return QZR_OK;
    case kQCELP:
        // Nothing is made of these packets: they are let go at once.
        return QZR_OK;
    case kLATM: {
        // A loss has to reach the depacketizer in sequence, because it spoils the element being
        // gathered and flags the next one.
        if (pPacket->IsLost()) {
            m_pDepack->OnLoss(1);
            return QZR_OK;
        }
        IQZBuffer* buffer = pPacket->GetBuffer();
        if (!buffer)
            return QZR_FAIL;
        const uint32_t time = PacketTime(pPacket);
        // Finished payloads arrive in m_output through OnLATMPayload during this call. An odd rule
        // number is passed as the marker, which ends an element.
        const bool ok =
            m_pDepack->OnPacket(time, buffer->GetBuffer(), buffer->GetSize(), (pPacket->GetASMRuleNumber() & 1) != 0);
        buffer->Release();
        return ok ? QZR_OK : QZR_FAIL;
    }
    default:
        return QZR_NOTIMPL;
    }
}

QZRESULT MP4APayloadFormat::GetPacket(IQZPacket*& pPacket)
{
    pPacket = nullptr;
    if (!m_bPacketizer)
        return QZR_NOTIMPL;
    if (m_input.empty())
        return NothingToGive();
    // The queue's reference goes to the caller, so there is no Release here.
    pPacket = m_input.front();
    m_input.pop_front();
    return QZR_OK;
}

QZRESULT MP4APayloadFormat::Flush()
{
    m_bFlushed = true;
    if (m_pDepack)
        m_pDepack->Flush();
    return QZR_OK;
}

CMediaPacket* MP4APayloadFormat::CopyPacket(const uint8_t* pData, uint32_t ulSize, uint32_t ulTime, uint32_t ulFlags)
{
    auto* packet = new (std::nothrow) CMediaPacket;
    // Three spare bytes past the data, as the decoders may read a little ahead.
    auto* bytes = new (std::nothrow) uint8_t[size_t(ulSize) + 3]();
    // Either allocation may have failed alone; deleting the null one does nothing.
    if (!packet || !bytes) {
        delete packet;
        delete[] bytes;
        return nullptr;
    }
    if (ulSize)
        std::memcpy(bytes, pData, ulSize);
    // The buffer's size counts the three zeroed spare bytes, while the data size does not.
    packet->SetBuffer(bytes, bytes, ulSize + 3, ulSize, 0);
    packet->time = ulTime;
    packet->flags = ulFlags;
    return packet;
}

void MP4APayloadFormat::OnLATMPayload(void* pUser, uint32_t ulTime, const uint8_t* pPayload, uint32_t ulLength,
                                      bool bFollowsLoss)
{
    auto* self = static_cast<MP4APayloadFormat*>(pUser);
    // Empty payloads make no packet. Returning before the configuration test leaves a pending
    // change for the next payload that has data.
    if (ulLength == 0)
        return;
    uint32_t flags = bFollowsLoss ? MP4A_FOLLOWS_LOSS : 0;
    if (self->m_pDepack->ConfigChanged()) {
        // A new in-band configuration of the first stream: the decoder starts again from it.
        const uint8_t* config = nullptr;
        uint32_t length = 0;
        if (self->m_pDepack->GetCodecConfig(config, length))
            self->m_header.assign(config, config + length);
        self->m_ucBitstreamType = 2;
        // Without this, each later payload would be flagged as a configuration change too.
        self->m_pDepack->AcknowledgeConfig();
        flags |= MP4A_CONFIG_CHANGED;
    }
    if (CMediaPacket* packet = CopyPacket(pPayload, ulLength, ulTime, flags))
        self->m_output.push_back(packet);
}

QZRESULT MP4APayloadFormat::CreateMediaPacket(CMediaPacket*& pOut)
{
    pOut = nullptr;
    switch (m_ulKind) {
    case kRawAUMP4:
    case kRawAUQuickTime:
    case kAACGeneric:
        return CreateRawAUPacket(pOut);
    case kLATM:
        // Elements were taken apart in SetPacket, so only finished packets are handed out here.
        if (m_output.empty())
            return NothingToGive();
        pOut = m_output.front();
        m_output.pop_front();
        return QZR_OK;
    case kADTS:
        return CreateADTSPacket(pOut);
    default:
        return QZR_NOTIMPL;
    }
}

// Drops the front packet whole, with any ADTS frames not yet read from it, so m_input must not be
// empty. The loss mark stays until a media packet is made, and the next call goes on with the
// following packet.
QZRESULT MP4APayloadFormat::DropDamagedPacket()
{
    m_input.front()->Release();
    m_input.pop_front();
    m_ulReadOffset = 0;
    m_bFollowsLoss = true;
    return QZR_INCOMPLETE;
}

QZRESULT MP4APayloadFormat::CreateRawAUPacket(CMediaPacket*& pOut)
{
    if (m_input.empty())
        return NothingToGive();
    IQZPacket* packet = m_input.front();
    IQZBuffer* buffer = packet->IsLost() ? nullptr : packet->GetBuffer();
    if (!buffer)
        return DropDamagedPacket();
    pOut = CopyPacket(buffer->GetBuffer(), buffer->GetSize(), PacketTime(packet),
                      m_bFollowsLoss ? MP4A_FOLLOWS_LOSS : 0);
    buffer->Release();
    // The input packet and the loss mark are still in place here, so a later call can try the same
    // packet again.
    if (!pOut)
        return QZR_OUTOFMEMORY;
    m_bFollowsLoss = false;
    m_input.pop_front();
    packet->Release();
    return QZR_OK;
}

// Gives one frame per call. m_ulReadOffset remembers where the next frame starts in the front
// packet, which stays queued until its last frame is out.
QZRESULT MP4APayloadFormat::CreateADTSPacket(CMediaPacket*& pOut)
{
    if (m_input.empty())
        return NothingToGive();
    IQZPacket* packet = m_input.front();
    IQZBuffer* buffer = packet->IsLost() ? nullptr : packet->GetBuffer();
    if (!buffer)
        return DropDamagedPacket();
    const uint8_t* data = buffer->GetBuffer();
    const uint32_t size = buffer->GetSize();
    buffer->Release();
    const uint32_t offset = m_ulReadOffset;
    const uint8_t* h = data + offset;
    // The size is compared with the offset first, as the unsigned subtraction would otherwise
    // wrap. Seven bytes are the shortest ADTS header, and a header must begin with twelve set
    // bits.
    if (!data || size < offset || size - offset < 7 || h[0] != 0xFF || (h[1] & 0xF0) != 0xF0)
        return DropDamagedPacket();
    const auto profile = uint16_t(h[2] >> 6);
    const auto index = uint16_t((h[2] >> 2) & 0xF);
    const auto channels = uint16_t((h[2] & 1) << 2 | h[3] >> 6);
    // A clear lowest bit in the second byte means a two-byte CRC follows the seven fixed bytes.
    const uint32_t headerSize = (h[1] & 1) ? 7 : 9;
    // The 13-bit length is spread over three bytes and includes the header. With h[3] & 3 = 0,
    // h[4] = 0x2E and h[5] = 0x60 it is 368 + 3 = 371, so a 7-byte header leaves 364 bytes of
    // data.
    const uint32_t frameLength = uint32_t(h[3] & 3) << 11 | uint32_t(h[4]) << 3 | h[5] >> 5;
    // A frame must hold its own header and fit in what is left of the packet.
    if (frameLength < headerSize || frameLength > size - offset)
        return DropDamagedPacket();
    uint32_t flags = m_bFollowsLoss ? MP4A_FOLLOWS_LOSS : 0;
    // The first header only sets the values to compare with. Later differences count as a change
    // only on packets whose ASM flags carry kAdtsASMConfigFlag.
    if (m_bFirstADTSHeader) {
        m_bFirstADTSHeader = false;
        m_unProfile = profile;
        m_unFrequencyIndex = index;
        m_unChannelConfiguration = channels;
    } else if ((packet->GetASMFlags() & kAdtsASMConfigFlag) &&
               (profile != m_unProfile || index != m_unFrequencyIndex || channels != m_unChannelConfiguration)) {
        m_unProfile = profile;
        m_unFrequencyIndex = index;
        m_unChannelConfiguration = channels;
        m_header.assign(data, data + size);
        m_ucBitstreamType = 1;
        flags |= MP4A_CONFIG_CHANGED;
    }
    pOut = CopyPacket(h + headerSize, frameLength - headerSize, PacketTime(packet), flags);
    if (!pOut)
        return QZR_OUTOFMEMORY;
    m_bFollowsLoss = false;
    // With two 200-byte frames in a 400-byte packet, the first call stores offset 200 and keeps
    // the packet; the second reaches 400 and releases it. Trailing bytes that do not form a frame
    // make the next call drop the packet as damaged.
    if (offset + frameLength < size) {
        m_ulReadOffset = offset + frameLength;
    } else {
        m_ulReadOffset = 0;
        m_input.pop_front();
        packet->Release();
    }
    return QZR_OK;
}

QZRESULT MP4APayloadFormat::SetSamplingRate(uint32_t ulRate)
{
    // Once a packet has been seen the new rate is ignored, yet the call still succeeds, unlike
    // SetAUDuration.
    if (!m_bFirstPacketSeen)
        m_ulTimeBase = ulRate;
    return QZR_OK;
}

QZRESULT MP4APayloadFormat::SetAUDuration(uint32_t ulDuration)
{
    // The duration spaces the sub-frames of a LATM element, so it has to be set after
    // SetStreamHeader has made the depacketizer and before the first packet.
    if (m_bFirstPacketSeen)
        return QZR_UNEXPECTED;
    if (m_ulKind != kLATM)
        return QZR_NOTIMPL;
    if (!m_pDepack)
        return QZR_FAIL;
    m_pDepack->SetFrameDuration(ulDuration);
    return QZR_OK;
}
