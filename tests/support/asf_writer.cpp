#include "tests/support/asf_writer.h"

#include <fstream>
#include <stdexcept>

AsfBytes& AsfBytes::U8(uint32_t v)
{
    m_bytes.push_back(uint8_t(v));
    return *this;
}

AsfBytes& AsfBytes::U16(uint32_t v)
{
    return U8(v).U8(v >> 8);
}

AsfBytes& AsfBytes::U32(uint32_t v)
{
    return U16(v).U16(v >> 16);
}

AsfBytes& AsfBytes::U64(uint64_t v)
{
    return U32(uint32_t(v)).U32(uint32_t(v >> 32));
}

AsfBytes& AsfBytes::Guid(const std::string& text)
{
    if (text.size() != 36)
        throw std::invalid_argument("GUID text: " + text);
    auto hex = [&](size_t at, size_t digits) { return std::stoull(text.substr(at, digits), nullptr, 16); };
    U32(uint32_t(hex(0, 8)));
    U16(uint32_t(hex(9, 4)));
    U16(uint32_t(hex(14, 4)));
    U8(uint32_t(hex(19, 2)));
    U8(uint32_t(hex(21, 2)));
    for (size_t i = 0; i < 6; ++i)
        U8(uint32_t(hex(24 + 2 * i, 2)));
    return *this;
}

AsfBytes& AsfBytes::Raw(const AsfByteVector& bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

AsfBytes& AsfBytes::Utf16(const std::string& text, bool terminated)
{
    for (unsigned char c : text)
        U16(c);
    if (terminated)
        U16(0);
    return *this;
}

AsfBytes& AsfBytes::Sized(uint32_t lengthType, uint32_t v)
{
    switch (lengthType) {
    case 0: return *this;
    case 1: return U8(v);
    case 2: return U16(v);
    default: return U32(v);
    }
}

uint16_t AsfUtf16Length(const std::string& text)
{
    return uint16_t(2 * (text.size() + 1));
}

AsfByteVector AsfObject(const std::string& guid, const AsfByteVector& body, std::optional<uint64_t> size)
{
    return AsfBytes().Guid(guid).U64(size.value_or(24 + body.size())).Raw(body).Bytes();
}

AsfByteVector AsfFilePropertiesBody(const AsfFilePropertiesFields& f)
{
    return AsfBytes()
        .Guid(asfguid::kFileId)
        .U64(f.fileSize)
        .U64(0)
        .U64(f.dataPackets)
        .U64(f.playDuration100ns)
        .U64(f.sendDuration100ns)
        .U64(f.prerollMs)
        .U32(f.flags)
        .U32(f.packetSize)
        .U32(f.packetSize)
        .U32(f.maxBitrate)
        .Bytes();
}

AsfByteVector AsfStreamPropertiesBody(const std::string& streamType, uint16_t flags, const AsfByteVector& typeSpecific,
                                      const AsfByteVector& errorCorrection, const std::string& errorCorrectionType)
{
    return AsfBytes()
        .Guid(streamType)
        .Guid(errorCorrectionType)
        .U64(0)
        .U32(uint32_t(typeSpecific.size()))
        .U32(uint32_t(errorCorrection.size()))
        .U16(flags)
        .U32(0)
        .Raw(typeSpecific)
        .Raw(errorCorrection)
        .Bytes();
}

AsfByteVector AsfWaveFormat(uint16_t formatTag, uint16_t channels, uint32_t rate, uint32_t avgBytes,
                            uint16_t blockAlign, uint16_t bits, const AsfByteVector& extra)
{
    return AsfBytes()
        .U16(formatTag)
        .U16(channels)
        .U32(rate)
        .U32(avgBytes)
        .U16(blockAlign)
        .U16(bits)
        .U16(uint32_t(extra.size()))
        .Raw(extra)
        .Bytes();
}

AsfByteVector AsfVideoTypeSpecific(uint32_t width, uint32_t height, const std::string& fourcc,
                                   const AsfByteVector& codecData)
{
    uint32_t compression = 0;
    for (size_t i = 0; i < 4 && i < fourcc.size(); ++i)
        compression |= uint32_t(uint8_t(fourcc[i])) << (8 * i);
    return AsfBytes()
        .U32(width)
        .U32(height)
        .U8(2)
        .U16(uint32_t(40 + codecData.size()))
        .U32(uint32_t(40 + codecData.size()))
        .U32(width)
        .U32(height)
        .U16(1)
        .U16(24)
        .U32(compression)
        .U32(width * height * 3)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(0)
        .Raw(codecData)
        .Bytes();
}

AsfByteVector AsfExtendedStreamPropertiesBody(const AsfExtendedStreamFields& f)
{
    AsfBytes b;
    b.U64(f.startTimeMs).U64(f.endTimeMs).U32(f.dataBitrate).U32(f.bufferSize).U32(f.initialBufferFullness);
    b.U32(f.dataBitrate).U32(f.bufferSize).U32(f.initialBufferFullness).U32(0).U32(0);
    b.U16(f.streamNumber).U16(0).U64(f.averageTimePerFrame100ns);
    b.U16(uint32_t(f.names.size())).U16(uint32_t(f.extensionDataSizes.size()));
    for (const std::string& name : f.names)
        b.U16(0).U16(uint32_t(2 * name.size())).Utf16(name, false);
    for (uint16_t size : f.extensionDataSizes)
        b.Guid(asfguid::kPayloadExtensionSampleDuration).U16(size).U32(0);
    b.Raw(f.trailing);
    return b.Bytes();
}

AsfByteVector AsfHeaderExtensionBody(const AsfByteVector& objects)
{
    return AsfBytes().Guid(asfguid::kReserved1).U16(6).U32(uint32_t(objects.size())).Raw(objects).Bytes();
}

AsfByteVector AsfReplicatedData(uint32_t objectSize, uint32_t presentationTime)
{
    return AsfBytes().U32(objectSize).U32(presentationTime).Bytes();
}

AsfByteVector AsfPacket(const AsfPacketPlan& s)
{
    AsfBytes payloads;
    if (s.multiple)
        payloads.U8(uint32_t(s.payloads.size()) | (s.payloadLengthType << 6));
    for (const AsfPayloadPlan& p : s.payloads) {
        payloads.U8(p.streamNumber | (p.keyFrame ? 0x80 : 0));
        payloads.Sized(s.objectNumberLengthType, p.mediaObjectNumber);
        payloads.Sized(s.offsetLengthType, p.offsetIntoMediaObject);
        if (p.compressed) {
            payloads.Sized(s.replicatedDataLengthType, 1).U8(p.presentationTimeDelta);
            AsfBytes sub;
            for (const AsfByteVector& one : p.subPayloads)
                sub.U8(uint32_t(one.size())).Raw(one);
            if (s.multiple)
                payloads.Sized(s.payloadLengthType, uint32_t(sub.Size()));
            payloads.Raw(sub.Bytes());
            continue;
        }
        payloads.Sized(s.replicatedDataLengthType, uint32_t(p.replicatedData.size())).Raw(p.replicatedData);
        if (s.multiple)
            payloads.Sized(s.payloadLengthType, uint32_t(p.data.size()));
        payloads.Raw(p.data);
    }

    auto header = [&](uint32_t padding) {
        AsfBytes h;
        if (s.errorCorrection)
            h.U8(0x82).U8(0).U8(0);
        h.U8((s.multiple ? 1 : 0) | (s.sequenceType << 1) | (s.paddingLengthType << 3) | (s.packetLengthType << 5));
        h.U8(s.replicatedDataLengthType | (s.offsetLengthType << 2) | (s.objectNumberLengthType << 4) | (1 << 6));
        h.Sized(s.packetLengthType, s.packetLength.value_or(s.packetSize));
        h.Sized(s.sequenceType, 0);
        h.Sized(s.paddingLengthType, padding);
        h.U32(s.sendTime).U16(s.duration);
        return h;
    };
    const size_t content = header(0).Size() + payloads.Size();
    const uint32_t padding = s.packetSize > content ? uint32_t(s.packetSize - content) : 0;
    AsfBytes packet = header(s.paddingLengthType ? padding : 0);
    packet.Raw(payloads.Bytes());
    packet.Raw(AsfByteVector(padding, 0));
    return packet.Bytes();
}

AsfByteVector AsfSimpleIndexBody(uint64_t interval100ns, uint32_t maxPacketCount,
                                 const std::vector<std::pair<uint32_t, uint16_t>>& entries,
                                 std::optional<uint32_t> announced)
{
    AsfBytes b;
    b.Guid(asfguid::kFileId).U64(interval100ns).U32(maxPacketCount).U32(announced.value_or(uint32_t(entries.size())));
    for (const auto& [packet, count] : entries)
        b.U32(packet).U16(count);
    return b.Bytes();
}

AsfByteVector AsfIndexBody(uint32_t intervalMs, const std::vector<std::pair<uint16_t, uint16_t>>& specifiers,
                           const std::vector<AsfIndexBlockPlan>& blocks, bool timecode)
{
    AsfBytes b;
    b.U32(intervalMs).U16(uint32_t(specifiers.size())).U32(uint32_t(blocks.size()));
    for (const auto& [stream, type] : specifiers)
        b.U16(stream).U16(type);
    for (const AsfIndexBlockPlan& block : blocks) {
        b.U32(uint32_t(block.offsets.size()));
        if (timecode)
            b.U16(block.timecodeRange);
        for (uint64_t position : block.positions)
            b.U64(position);
        for (size_t e = 0; e < block.offsets.size(); ++e) {
            if (timecode)
                b.U32(e < block.timecodes.size() ? block.timecodes[e] : 0);
            for (uint32_t offset : block.offsets[e])
                b.U32(offset);
        }
    }
    return b.Bytes();
}

namespace {

AsfByteVector AsfFileHeaderObject(const AsfFilePlan& plan, uint64_t fileSize)
{
    AsfFilePropertiesFields fields;
    fields.fileSize = fileSize;
    fields.dataPackets = plan.packets.size();
    fields.playDuration100ns = (plan.playDurationMs + plan.prerollMs) * 10000;
    fields.sendDuration100ns = plan.playDurationMs * 10000;
    fields.prerollMs = plan.prerollMs;
    fields.packetSize = plan.packetSize;
    fields.maxBitrate = 128000;
    AsfBytes children;
    children.Raw(AsfObject(asfguid::kFileProperties, AsfFilePropertiesBody(fields)));
    children.Raw(AsfObject(asfguid::kHeaderExtension, AsfHeaderExtensionBody({})));
    for (const AsfStreamPlan& stream : plan.streams)
        children.Raw(AsfObject(asfguid::kStreamProperties, AsfStreamPropertiesBody(stream.type, stream.number, stream.typeSpecific)));
    for (const AsfByteVector& object : plan.extraHeaderObjects)
        children.Raw(object);
    const uint32_t count = uint32_t(2 + plan.streams.size() + plan.extraHeaderObjects.size());
    return AsfObject(asfguid::kHeader, AsfBytes().U32(count).U8(1).U8(2).Raw(children.Bytes()).Bytes());
}

}  // namespace

uint64_t AsfFileDataStart(const AsfFilePlan& plan)
{
    return AsfFileHeaderObject(plan, 0).size() + 50;
}

AsfByteVector AsfFile(const AsfFilePlan& plan)
{
    AsfBytes packets;
    for (AsfPacketPlan packet : plan.packets) {
        packet.packetSize = plan.packetSize;
        packets.Raw(AsfPacket(packet));
    }
    AsfBytes data;
    data.Guid(asfguid::kFileId).U64(plan.packets.size()).U16(0x0101).Raw(packets.Bytes());
    AsfByteVector dataObject = AsfObject(asfguid::kData, data.Bytes());
    uint64_t size = AsfFileHeaderObject(plan, 0).size() + dataObject.size();
    for (const AsfByteVector& object : plan.trailingObjects)
        size += object.size();
    AsfBytes file;
    file.Raw(AsfFileHeaderObject(plan, size)).Raw(dataObject);
    for (const AsfByteVector& object : plan.trailingObjects)
        file.Raw(object);
    return file.Bytes();
}

bool AsfWriteFile(const std::string& path, const AsfByteVector& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}
