#include "tests/support/kaldor_writer.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "tests/support/auvela_writer.h"

KaldorBytes& KaldorBytes::U8(uint32_t v)
{
    m_bytes.push_back(uint8_t(v));
    return *this;
}

KaldorBytes& KaldorBytes::U16(uint32_t v)
{
    return U8(v >> 8).U8(v);
}

KaldorBytes& KaldorBytes::U32(uint32_t v)
{
    return U16(v >> 16).U16(v);
}

KaldorBytes& KaldorBytes::U32LE(uint32_t v)
{
    return U8(v).U8(v >> 8).U8(v >> 16).U8(v >> 24);
}

KaldorBytes& KaldorBytes::Tag(const char* fourcc)
{
    for (int i = 0; i < 4; ++i)
        U8(uint8_t(fourcc[i]));
    return *this;
}

KaldorBytes& KaldorBytes::Raw(const KaldorByteVector& bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

KaldorBytes& KaldorBytes::Raw(const std::string& text)
{
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    return *this;
}

KaldorBytes& KaldorBytes::Text8(const std::string& text)
{
    return U8(uint32_t(text.size())).Raw(text);
}

KaldorBytes& KaldorBytes::Text16(const std::string& text)
{
    return U16(uint32_t(text.size())).Raw(text);
}

KaldorBytes& KaldorBytes::Block32(const KaldorByteVector& bytes)
{
    return U32(uint32_t(bytes.size())).Raw(bytes);
}

void KaldorBytes::Patch32(size_t offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        m_bytes[offset + i] = uint8_t(v >> (24 - 8 * i));
}

KaldorByteVector KaldorChunk(const char* id, const KaldorByteVector& body, std::optional<uint32_t> size)
{
    return KaldorBytes().Tag(id).U32(size.value_or(uint32_t(body.size() + 8))).Raw(body).Bytes();
}

KaldorByteVector KaldorFileHeaderChunk(const char* id, uint16_t objectVersion, uint32_t fileVersion)
{
    // Object and file version, then a header count that readers pass over.
    return KaldorChunk(id, KaldorBytes().U16(objectVersion).U32(fileVersion).U32(0).Bytes());
}

KaldorByteVector KaldorPropChunk(const KaldorPropFields& f)
{
    KaldorBytes body;
    body.U16(f.objectVersion);
    for (uint32_t v : f.uninterpreted)
        body.U32(v);
    body.U32(f.duration).U32(f.uninterpreted2).U32(f.indexOffset).U32(f.dataOffset).U16(f.streamCount).U16(f.flags);
    return KaldorChunk("PROP", body.Bytes());
}

KaldorByteVector KaldorContChunk(const std::string& title, const std::string& author, const std::string& copyright,
                                 const std::string& comment, uint16_t objectVersion)
{
    return KaldorChunk(
        "CONT", KaldorBytes().U16(objectVersion).Text16(title).Text16(author).Text16(copyright).Text16(comment).Bytes());
}

KaldorByteVector KaldorMdprChunk(const KaldorMdprFields& f)
{
    KaldorBytes body;
    body.U16(f.objectVersion).U16(f.streamNumber).U32(f.maxBitRate).U32(f.avgBitRate).U32(f.maxPacketSize);
    body.U32(f.avgPacketSize).U32(f.startTime).U32(f.preroll).U32(f.duration);
    body.Text8(f.name).Text8(f.mimeType).Block32(f.typeSpecific);
    return KaldorChunk("MDPR", body.Bytes());
}

KaldorByteVector KaldorVideoHeader(const KaldorVideoHeaderFields& f)
{
    const uint32_t length = (f.privateData ? 34 : 26) + uint32_t(f.moreCodecData.size());
    KaldorBytes b;
    b.U32(length).Tag(f.tag.c_str()).Tag(f.codec.c_str()).U16(f.width).U16(f.height);
    for (uint16_t v : f.pictureFields)
        b.U16(v);
    b.U32(f.framesPerSecond);
    if (f.privateData)
        b.U32(f.privateData->first).U32(f.privateData->second);
    KaldorByteVector bytes = b.Bytes();
    bytes.insert(bytes.end(), f.moreCodecData.begin(), f.moreCodecData.end());
    return bytes;
}

KaldorByteVector KaldorAuvelaV4Header(const KaldorAuvelaV4Fields& f)
{
    AuvelaV4Fields a;
    a.flavor = f.flavor;
    a.granularity = f.codecValue;
    a.totalBytes = f.dataLength;
    a.bytesPerMinute = f.bytesPerMinute;
    a.interleaveFactor = f.interleaveFactor;
    a.blockSize = f.blockSize;
    a.userData = f.codecValue2;
    a.sampleRate = f.sampleRate;
    a.bitsPerSample = f.bitsPerSample;
    a.channels = f.channels;
    a.interleaverId = f.interleaverId;
    a.codecId = f.codecId;
    a.interleaved = f.interleavingFlag;
    a.flag2 = f.codecFlags[0];
    a.streamType = f.codecFlags[1];
    for (int i = 0; i < 4; ++i)
        a.texts[i] = f.texts[i];
    return AuvelaHeaderV4(a);
}

KaldorByteVector KaldorMultiStreamHeader(const std::vector<uint16_t>& ruleToHeader,
                                         const std::vector<KaldorByteVector>& subHeaders)
{
    KaldorBytes b;
    b.Tag("MLTI").U16(uint32_t(ruleToHeader.size()));
    for (uint16_t header : ruleToHeader)
        b.U16(header);
    b.U16(uint32_t(subHeaders.size()));
    for (const KaldorByteVector& header : subHeaders)
        b.Block32(header);
    return b.Bytes();
}

KaldorNameValue KaldorIntegerProperty(const std::string& name, uint32_t value, int width)
{
    KaldorBytes b;
    if (width == 1)
        b.U8(value);
    else if (width == 2)
        b.U16(value);
    else
        b.U32(value);
    return {name, 0, b.Bytes()};
}

KaldorNameValue KaldorStringProperty(const std::string& name, const std::string& text)
{
    KaldorByteVector value(text.begin(), text.end());
    value.push_back(0);
    return {name, 2, value};
}

KaldorByteVector KaldorNameValueRecord(const KaldorNameValue& p)
{
    KaldorBytes b;
    if (p.objectVersion != 0)
        return b.U32(6).U16(p.objectVersion).Bytes();
    b.U32(uint32_t(13 + p.name.size() + p.value.size())).U16(0).Text8(p.name).U32(p.type);
    return b.U16(uint32_t(p.value.size())).Raw(p.value).Bytes();
}

KaldorByteVector KaldorLogicalStreamRecord(const KaldorLogicalStreamFields& f)
{
    KaldorBytes body;
    body.U16(f.objectVersion);
    if (f.objectVersion == 0) {
        body.U16(uint32_t(f.physicalStreams.size()));
        for (uint16_t number : f.physicalStreams)
            body.U16(number);
        for (size_t i = 0; i < f.physicalStreams.size(); ++i)
            body.U32(i < f.dataOffsets.size() ? f.dataOffsets[i] : 0);
        body.U16(uint32_t(f.ruleToPhysical.size()));
        for (uint16_t number : f.ruleToPhysical)
            body.U16(number);
        body.U16(uint32_t(f.properties.size()));
        for (const KaldorNameValue& property : f.properties)
            body.Raw(KaldorNameValueRecord(property));
    }
    return KaldorBytes().U32(uint32_t(body.Size() + 4)).Raw(body.Bytes()).Bytes();
}

KaldorPacket KaldorPacketOf(uint16_t stream, uint32_t time, uint8_t flags, uint16_t rule, KaldorByteVector payload,
                            uint16_t version)
{
    KaldorPacket packet;
    packet.stream = stream;
    packet.time = time;
    packet.flags = flags;
    packet.rule = rule;
    packet.payload = std::move(payload);
    packet.version = version;
    return packet;
}

KaldorByteVector KaldorPacketBytes(const KaldorPacket& p)
{
    const size_t headerSize = p.version == 1 ? 13 : 12;
    // A payload above what the reader takes would make a file the reader calls damaged, and one
    // the 16-bit length cannot count would be written with a wrapped length. Such data is split by
    // its own format before it is packed.
    if (!p.lengthOverride && p.payload.size() > kKaldorLargestPayload)
        throw std::length_error("a Kaldor packet of " + std::to_string(p.payload.size()) +
                                " payload bytes is over the reader's largest of " +
                                std::to_string(kKaldorLargestPayload));
    KaldorBytes b;
    b.U16(p.version).U16(p.lengthOverride.value_or(uint16_t(headerSize + p.payload.size()))).U16(p.stream);
    b.U32(p.time);
    if (p.version == 1)
        b.U16(p.rule);
    else
        b.U8(p.rule);
    return b.U8(p.flags).Raw(p.payload).Bytes();
}

KaldorByteVector KaldorIndexChunk(uint16_t stream, const std::vector<KaldorIndexEntry>& entries, uint32_t nextOffset,
                                  uint16_t objectVersion)
{
    KaldorBytes body;
    body.U16(objectVersion).U32(uint32_t(entries.size())).U16(stream).U32(nextOffset);
    for (const KaldorIndexEntry& e : entries)
        body.U16(e.version).U32(e.time).U32(e.offset).U32(e.packetCount);
    return KaldorChunk("INDX", body.Bytes());
}

KaldorByteVector KaldorFileWriter::Write()
{
    KaldorBytes file;
    file.Raw(KaldorFileHeaderChunk(fileType.c_str(), objectVersion, fileVersion));
    KaldorPropFields fields = prop;
    fields.streamCount = streamCountOverride.value_or(uint16_t(streams.size()));
    const size_t propAt = file.Size();
    file.Raw(KaldorPropChunk(fields));
    if (content) {
        const std::vector<std::string>& c = *content;
        file.Raw(KaldorContChunk(c.size() > 0 ? c[0] : "", c.size() > 1 ? c[1] : "", c.size() > 2 ? c[2] : "",
                                 c.size() > 3 ? c[3] : ""));
    }
    for (const Stream& stream : streams) {
        KaldorMdprFields mdpr = stream.mdpr;
        if (declareTrueRates) {
            uint64_t bytes = 0;
            uint32_t count = 0;
            uint32_t largest = 0;
            for (const KaldorPacket& packet : packets) {
                if (packet.stream != mdpr.streamNumber)
                    continue;
                const uint32_t size = uint32_t(KaldorPacketBytes(packet).size());
                bytes += size;
                largest = std::max(largest, size);
                ++count;
            }
            const uint32_t duration = mdpr.duration ? mdpr.duration : prop.duration;
            mdpr.avgBitRate = mdpr.maxBitRate = duration ? uint32_t(bytes * 8 * 1000 / duration) : 0;
            mdpr.maxPacketSize = largest;
            mdpr.avgPacketSize = count ? uint32_t(bytes / count) : 0;
        }
        file.Raw(KaldorMdprChunk(mdpr));
    }

    dataOffset = uint32_t(file.Size());
    packetOffsets.assign(packets.size(), 0);
    streamDataOffsets.clear();
    // One DATA chunk for all packets, or one per stream (in the order of the streams).
    std::vector<std::optional<uint16_t>> chunkStreams;
    if (dataPerStream)
        for (const Stream& stream : streams)
            chunkStreams.emplace_back(stream.mdpr.streamNumber);
    else
        chunkStreams.emplace_back();
    for (const std::optional<uint16_t>& only : chunkStreams) {
        const uint32_t chunkAt = uint32_t(file.Size());
        if (only)
            streamDataOffsets[*only] = chunkAt;
        uint32_t count = 0;
        for (const KaldorPacket& packet : packets)
            count += !only || packet.stream == *only;
        KaldorBytes data;
        data.U16(0).U32(count).U32(0);
        for (size_t i = 0; i < packets.size(); ++i) {
            if (only && packets[i].stream != *only)
                continue;
            packetOffsets[i] = uint32_t(chunkAt + 8 + data.Size());
            data.Raw(KaldorPacketBytes(packets[i]));
        }
        file.Raw(KaldorChunk("DATA", data.Bytes()));
    }
    file.Raw(afterData);

    indexChunks.clear();
    uint32_t indexOffset = 0;
    if (writeIndex) {
        std::vector<std::pair<uint16_t, std::vector<KaldorIndexEntry>>> chains;
        for (const Stream& stream : streams) {
            if (!stream.indexed)
                continue;
            std::vector<KaldorIndexEntry> entries;
            for (size_t i = 0; i < packets.size(); ++i)
                if (packets[i].stream == stream.mdpr.streamNumber && (packets[i].flags & 0x02))
                    entries.push_back({packets[i].time, packetOffsets[i], 1, 0});
            chains.emplace_back(stream.mdpr.streamNumber, entries);
        }
        uint32_t at = uint32_t(file.Size());
        indexOffset = chains.empty() ? 0 : at;
        for (size_t i = 0; i < chains.size(); ++i) {
            const uint32_t size = uint32_t(20 + 14 * chains[i].second.size());
            const uint32_t next = i + 1 < chains.size() ? at + size : 0;
            indexChunks.emplace_back(chains[i].first, at);
            file.Raw(KaldorIndexChunk(chains[i].first, chains[i].second, next));
            at += size;
        }
    }
    // PROP holds the index offset at byte 38 and the data offset at byte 42.
    if (!prop.indexOffset)
        file.Patch32(propAt + 8 + 30, indexOffset);
    if (!prop.dataOffset)
        file.Patch32(propAt + 8 + 34, dataOffset);
    return file.Bytes();
}

KaldorMdprFields KaldorVideoStream(uint16_t number, uint32_t duration, uint32_t preroll, uint32_t bitRate)
{
    KaldorMdprFields f;
    f.streamNumber = number;
    f.maxBitRate = f.avgBitRate = bitRate;
    f.maxPacketSize = f.avgPacketSize = 500;
    f.preroll = preroll;
    f.duration = duration;
    f.name = "Video Stream";
    f.mimeType = "video/x-qj-vistrel";
    f.typeSpecific = KaldorVideoHeader({});
    return f;
}

KaldorMdprFields KaldorAudioStream(uint16_t number, uint32_t duration, uint32_t preroll, uint32_t bitRate)
{
    KaldorMdprFields f;
    f.streamNumber = number;
    f.maxBitRate = f.avgBitRate = bitRate;
    f.maxPacketSize = f.avgPacketSize = 240;
    f.preroll = preroll;
    f.duration = duration;
    f.name = "Audio Stream";
    f.mimeType = "audio/x-qj-auvela";
    f.typeSpecific = KaldorAuvelaV4Header({});
    return f;
}

KaldorByteVector KaldorTruncated(const KaldorByteVector& bytes, size_t length)
{
    return KaldorByteVector(bytes.begin(), bytes.begin() + std::min(length, bytes.size()));
}

void KaldorSetNextIndex(KaldorByteVector& file, uint32_t chunkOffset, uint32_t nextOffset)
{
    for (int i = 0; i < 4; ++i)
        file[chunkOffset + 16 + i] = uint8_t(nextOffset >> (24 - 8 * i));
}

namespace {

KaldorByteVector KaldorChunkedFile(const char* outer, const std::string& formType,
                                   const std::vector<KaldorRiffChunk>& chunks, bool littleEndian)
{
    KaldorBytes inner;
    inner.Tag(formType.c_str());
    for (const KaldorRiffChunk& chunk : chunks) {
        KaldorByteVector body = chunk.body;
        if (!chunk.listType.empty())
            body.insert(body.begin(), chunk.listType.begin(), chunk.listType.begin() + 4);
        inner.Tag(chunk.id.c_str());
        littleEndian ? inner.U32LE(uint32_t(body.size())) : inner.U32(uint32_t(body.size()));
        inner.Raw(body);
        if (body.size() % 2)
            inner.U8(0);
    }
    KaldorBytes file;
    file.Tag(outer);
    littleEndian ? file.U32LE(uint32_t(inner.Size())) : file.U32(uint32_t(inner.Size()));
    return file.Raw(inner.Bytes()).Bytes();
}

}  // namespace

KaldorByteVector KaldorRiffFile(const std::string& formType, const std::vector<KaldorRiffChunk>& chunks)
{
    return KaldorChunkedFile("RIFF", formType, chunks, true);
}

KaldorByteVector KaldorFormFile(const std::string& formType, const std::vector<KaldorRiffChunk>& chunks)
{
    return KaldorChunkedFile("FORM", formType, chunks, false);
}

KaldorByteVector KaldorImageMapPacket(uint16_t sequence, uint32_t start, uint32_t end, const uint16_t rect[4],
                                      const std::vector<KaldorImageMapRegion>& regions)
{
    KaldorBytes b;
    b.U16(sequence).U16(uint32_t(regions.size())).U32(start).U32(end);
    for (int i = 0; i < 4; ++i)
        b.U16(rect[i]);
    for (const KaldorImageMapRegion& r : regions) {
        b.U32(r.start).U32(r.end).U16(r.shape).U16(uint32_t(r.coords.size()));
        for (uint16_t coord : r.coords)
            b.U16(coord);
        b.U16(r.action).U32(r.seekTime).Text16(r.url).Text16(r.status);
    }
    return b.Bytes();
}

KaldorByteVector KaldorEventPacket(uint16_t sequence, uint32_t start, uint32_t end, uint16_t type,
                                   const KaldorByteVector& payload)
{
    return KaldorBytes().U16(sequence).U32(start).U32(end).U16(uint32_t(payload.size() + 2)).U16(type).Raw(payload).Bytes();
}

KaldorByteVector KaldorPlainAuvelaV3(uint16_t flavor, uint32_t codecValue, uint32_t bytesPerMinute,
                                     const KaldorByteVector& audio, const std::string (&texts)[4])
{
    KaldorBytes rest;
    rest.U16(flavor).U32(codecValue).U32(bytesPerMinute).U32(uint32_t(audio.size()));
    for (const std::string& text : texts)
        rest.Text8(text);
    return KaldorBytes().U32(0x2E6577FD).U16(3).U16(uint32_t(rest.Size())).Raw(rest.Bytes()).Raw(audio).Bytes();
}

KaldorByteVector KaldorPlainAuvelaV4(const KaldorAuvelaV4Fields& fields, const KaldorByteVector& audio,
                                     const std::vector<KaldorTaggedBlock>& blocksBefore)
{
    KaldorAuvelaV4Fields f = fields;
    f.dataLength = uint32_t(audio.size());
    const KaldorByteVector header = KaldorAuvelaV4Header(f);
    KaldorBytes b;
    b.Raw(KaldorByteVector(header.begin(), header.begin() + 8));
    for (const KaldorTaggedBlock& block : blocksBefore)
        b.Tag(block.tag.c_str()).U32(block.rawLength ? *block.rawLength : uint32_t(block.body.size())).Raw(block.body);
    return b.Raw(KaldorByteVector(header.begin() + 8, header.end())).Raw(audio).Bytes();
}

KaldorByteVector KaldorCompanionFile(const std::vector<KaldorCompanionEvent>& events, uint16_t version)
{
    KaldorBytes b;
    b.Raw(std::string(".ewe")).U8(0xFD).U16(version);
    for (const KaldorCompanionEvent& e : events)
        b.U32(e.start).U32(e.end).U16(uint32_t(e.payload.size())).Raw(e.payload);
    return b.Bytes();
}

std::map<std::string, KaldorByteVector> KaldorBandwidthDirectory(const std::string& name,
                                                                 const std::map<uint32_t, KaldorByteVector>& variants)
{
    std::map<std::string, KaldorByteVector> files;
    for (const auto& [rate, bytes] : variants) {
        std::string digits = std::to_string(rate);
        if (digits.size() < 3)
            digits.insert(0, 3 - digits.size(), '0');
        files[name + "." + digits] = bytes;
    }
    return files;
}
