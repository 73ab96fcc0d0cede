/*
 * Shifts Vistrel stream packets in time, both the packet time and the times inside the payload,
 * and hands the results to a response object. Init comes first: it stores the response, the class
 * factory and, per stream number, a header and a count of packets sent. HandlePacket then picks
 * the video, event or image map path from the header's MIME type, and SetTimeOffset sets the one
 * offset that the streams share. Payloads that fail their checks are delivered unchanged. The
 * timestamp routines are also offered to the Kaldor code through a table of functions.
 */
#include "framework/video/vistrel/packet_time_offset.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "framework/formats/kaldor/internal_timestamps.h"
#include "framework/formats/kaldor/kaldor_records.h"
#include "framework/runtime/big_endian.h"
#include "framework/runtime/qz_guids.h"
#include "framework/video/vistrel/tw_frame_header.h"

namespace {

enum class StreamFamily { kNone, kVideo, kEvent, kImageMap };

// The whole string must match, ignoring letter case, so a type with parameters appended belongs to
// no family. Encrypted types share the family of their plain form.
StreamFamily FamilyOf(const char* mimeType)
{
    static const char* const kVideo[] = {"video/x-qj-vistrel", "video/x-qj-vistrel-encrypted"};
    static const char* const kEvent[] = {"syncMM/x-qj-vistrel", "syncMM/x-qj-vistrel-encrypted",
                                         "application/x-qj-tallivo", "application/x-qj-tallivo-encrypted"};
    static const char* const kImageMap[] = {"image_map/x-qj-vistrel", "image_map/x-qj-vistrel-encrypted",
                                            "application/x-qj-imagemap", "application/x-qj-imagemap-encrypted"};
    if (!mimeType)
        return StreamFamily::kNone;
    for (const char* type : kVideo)
        if (strcasecmp(type, mimeType) == 0)
            return StreamFamily::kVideo;
    for (const char* type : kEvent)
        if (strcasecmp(type, mimeType) == 0)
            return StreamFamily::kEvent;
    for (const char* type : kImageMap)
        if (strcasecmp(type, mimeType) == 0)
            return StreamFamily::kImageMap;
    return StreamFamily::kNone;
}

// The family of a header's "MimeType".
StreamFamily HeaderFamily(IQZValues* header)
{
    IQZBuffer* text = nullptr;
    if (!header || QZ_FAILED(header->GetPropertyCString("MimeType", text)) || !text)
        return StreamFamily::kNone;
    // The text up to its terminating zero, or all of it when it has none.
    const char* chars = reinterpret_cast<const char*>(text->GetBuffer());
    const std::string mimeType = chars ? std::string(chars, strnlen(chars, text->GetSize())) : std::string();
    // Released only after the text has been copied, since chars points into this buffer.
    text->Release();
    return FamilyOf(mimeType.c_str());
}

void PutBig32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Event records: sequence (2), start (4), end (4), n (2), then n bytes (two attribute bytes
// and the event data).
constexpr uint32_t kEventHeaderSize = 12;

bool ReadFrameHeader(CTWFrameHeader& header, const uint8_t* data, uint32_t size, uint32_t baseTime,
                     uint32_t& headerLength)
{
    // Both fields have to be set before ReadBytes, which uses them to turn the short time on the
    // wire into a full one. A length of 0 means that no header could be read.
    header.resolveTimes = true;
    header.baseTime = baseTime;
    headerLength = header.ReadBytes(data, size, false, 0);
    return headerLength != 0;
}

}  // namespace

// Says yes when the payload starts with a whole frame of the multiple kind, or with the end of a
// split frame that has more data behind it. With an 8-byte header and an offset of 100, a 108-byte
// payload gives false and a 150-byte one true.
bool CTWPacketTimeOffsetHandler::HasInternalTimestamps(const uint8_t* pData, uint32_t ulSize)
{
    CTWFrameHeader header;
    uint32_t headerLength = 0;
    if (!pData || !ReadFrameHeader(header, pData, ulSize, 0, headerLength))
        return false;
    if (header.kind == kTWFrameMultiple)
        return true;
    return header.kind == kTWFrameLastPartial && uint64_t(headerLength) + header.offset < ulSize;
}

// Walks the payload frame by frame, writing a new header and copying the frame bytes behind it. A
// split frame's end may only come first; after that anything but the multiple kind fails. On
// failure the destination may already hold some frames, but ulWritten stays 0.
QZRESULT CTWPacketTimeOffsetHandler::OffsetInternalTimestamps(const uint8_t* pSource, uint32_t ulSize,
                                                              uint32_t ulPacketTime, uint32_t ulOffset, bool bAdd,
                                                              uint8_t* pDest, uint32_t ulDestSize,
                                                              uint32_t& ulWritten)
{
    ulWritten = 0;
    if (!pSource || !pDest)
        return QZR_INVALID_PARAMETER;
    uint32_t position = 0;
    uint32_t written = 0;
    CTWFrameHeader header;
    uint32_t headerLength = 0;
    if (!ReadFrameHeader(header, pSource, ulSize, ulPacketTime, headerLength))
        return QZR_CORRUPT_FILE;
    if (header.kind == kTWFrameLastPartial) {
        // The end of a split frame leads; it carries no timestamp and is copied as it stands.
        const uint64_t lead = uint64_t(headerLength) + header.offset;
        // One bound covers both buffers; the 64-bit sum keeps a large offset from wrapping past
        // it.
        if (lead > ulSize || lead > ulDestSize)
            return QZR_CORRUPT_FILE;
        memcpy(pDest, pSource, size_t(lead));
        position = written = uint32_t(lead);
    }
    while (position < ulSize) {
        if (!ReadFrameHeader(header, pSource + position, ulSize - position, ulPacketTime, headerLength) ||
            header.kind != kTWFrameMultiple || header.frameSize > ulSize - position - headerLength)
            return QZR_CORRUPT_FILE;
        // The header resolves the frame's full time near the packet's; the wire keeps its low
        // 30 bits.
        const uint32_t newTime = bAdd ? header.timestamp + ulOffset : header.timestamp - ulOffset;
        CTWFrameHeader out;
        if (QZ_FAILED(out.SetMultipleFrames(header.frameSize, newTime & 0x3FFFFFFFu, header.sequence)))
            return QZR_CORRUPT_FILE;
        uint8_t bytes[16];
        const uint32_t outLength = out.WriteBytes(bytes);
        // The new header may differ in length from the one read, so room is checked with the new
        // length, and the read and write positions advance separately.
        if (uint64_t(written) + outLength + header.frameSize > ulDestSize)
            return QZR_CORRUPT_FILE;
        memcpy(pDest + written, bytes, outLength);
        written += outLength;
        memcpy(pDest + written, pSource + position + headerLength, header.frameSize);
        written += header.frameSize;
        position += headerLength + header.frameSize;
    }
    ulWritten = written;
    return QZR_OK;
}

CTWPacketTimeOffsetHandler::CTWPacketTimeOffsetHandler(IUnknown* pOuter) : outer(QZHeld(pOuter)) {}

CTWPacketTimeOffsetHandler::~CTWPacketTimeOffsetHandler()
{
    QZReleaseAndNull(outer);
    QZReleaseAndNull(context);
    QZReleaseAndNull(classFactory);
    QZReleaseAndNull(response);
    for (IQZValues*& header : streamHeaders)
        QZReleaseAndNull(header);
}

// Answers its own interface itself and leaves other ids to the outer object when there is one. The
// reference added on success is the caller's to release.
QZRESULT CTWPacketTimeOffsetHandler::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_INVALID_PARAMETER;
    if (IsEqualGUID(iid, IID_IQZPacketTimeOffsetHandler)) {
        AddRef();
        *out = static_cast<IQZPacketTimeOffsetHandler*>(this);
        return QZR_OK;
    }
    if (outer)
        return outer->QueryInterface(iid, out);
    *out = nullptr;
    return QZR_NOINTERFACE;
}

// The checks come before any member changes, so a refused call leaves an earlier setup intact.
// Further calls with other stream numbers add streams, while the response and context are
// replaced.
QZRESULT CTWPacketTimeOffsetHandler::Init(IQZPacketTimeOffsetHandlerResponse* pResponse, IQZValues* pStreamHeader,
                                          IUnknown* pContext)
{
    if (!pResponse || !pStreamHeader || !pContext)
        return QZR_FAIL;
    uint32_t streamNumber = 0;
    pStreamHeader->GetPropertyULONG32("StreamNumber", streamNumber);
    uint32_t relative = 0;
    if (QZ_SUCCEEDED(pStreamHeader->GetPropertyULONG32("HasRelativeTS", relative)) && relative)
        return QZR_FAIL;
    if (HeaderFamily(pStreamHeader) == StreamFamily::kNone)
        return QZR_FAIL;
    QZReleaseAndNull(context);
    context = QZHeld(pContext);
    QZReleaseAndNull(response);
    response = QZHeld(pResponse);
    // Asked for only while no factory is held, so later calls keep the first one obtained.
    if (!classFactory)
        context->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&classFactory));
    // Both vectors grow together and are indexed by stream number: a first stream numbered 5 makes
    // six entries, five of them with a null header. HandlePacket relies on the equal sizes when it
    // checks just one of them.
    if (streamHeaders.size() <= streamNumber) {
        streamHeaders.resize(size_t(streamNumber) + 1, nullptr);
        packetsSent.resize(size_t(streamNumber) + 1, 0);
    }
    QZReleaseAndNull(streamHeaders[streamNumber]);
    streamHeaders[streamNumber] = QZHeld(pStreamHeader);
    uint32_t sent = 0;
    // Without this property the stream keeps its earlier count, which is 0 for a new entry.
    if (QZ_SUCCEEDED(pStreamHeader->GetPropertyULONG32("PacketsSent", sent)))
        packetsSent[streamNumber] = sent;
    return QZR_OK;
}

QZRESULT CTWPacketTimeOffsetHandler::SetTimeOffset(uint32_t ulOffset, bool bAdd)
{
    offset = ulOffset;
    addOffset = bAdd;
    return QZR_OK;
}

QZRESULT CTWPacketTimeOffsetHandler::HandlePacket(IQZPacket* pPacket)
{
    if (!pPacket)
        return QZR_INVALID_PARAMETER;
    const uint16_t stream = pPacket->GetStreamNumber();
    // A stream that Init has not set up is accepted, but nothing is delivered for it.
    if (stream >= streamHeaders.size() || !streamHeaders[stream])
        return QZR_OK;
    // Sequence fields are 16 bits wide, so the count is reduced the same way: 65537 adds 1.
    const uint16_t sequenceAdd = uint16_t(packetsSent[stream]);
    switch (HeaderFamily(streamHeaders[stream])) {
    case StreamFamily::kVideo:
        return HandleVideoPacket(pPacket);
    case StreamFamily::kEvent:
        return HandleEventPacket(pPacket, sequenceAdd);
    case StreamFamily::kImageMap:
        return HandleImageMapPacket(pPacket, sequenceAdd);
    case StreamFamily::kNone:
        break;
    }
    return QZR_OK;
}

// The caller owns the returned reference; null means that the factory or the copy failed. Empty
// data takes SetSize, so a null pointer is not handed to Set.
IQZBuffer* CTWPacketTimeOffsetHandler::MakeBuffer(const uint8_t* pData, uint32_t ulSize)
{
    IQZBuffer* buffer = nullptr;
    if (!classFactory ||
        QZ_FAILED(classFactory->CreateInstance(IID_IQZBuffer, reinterpret_cast<void**>(&buffer))) || !buffer)
        return nullptr;
    if (QZ_FAILED(ulSize ? buffer->Set(pData, ulSize) : buffer->SetSize(0))) {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

// Wraps the buffer in a new packet that keeps the stream number and ASM fields of pFrom and gets
// its own time. The caller releases the result.
IQZPacket* CTWPacketTimeOffsetHandler::MakePacket(IQZBuffer* pBuffer, IQZPacket* pFrom, uint32_t ulTime)
{
    IQZPacket* packet = nullptr;
    if (!classFactory ||
        QZ_FAILED(classFactory->CreateInstance(IID_IQZPacket, reinterpret_cast<void**>(&packet))) || !packet)
        return nullptr;
    if (QZ_FAILED(packet->Set(pBuffer, ulTime, pFrom->GetStreamNumber(), pFrom->GetASMFlags(),
                              pFrom->GetASMRuleNumber()))) {
        packet->Release();
        return nullptr;
    }
    // The lost mark is not among the arguments of Set, so it is carried over by itself.
    if (pFrom->IsLost())
        packet->SetAsLost();
    return packet;
}

// A null packet tells the response that none could be made. The caller keeps its own reference and
// releases it afterwards.
void CTWPacketTimeOffsetHandler::Deliver(IQZPacket* pPacket)
{
    if (response)
        response->TimeOffsetPacketReady(pPacket);
}

QZRESULT CTWPacketTimeOffsetHandler::HandleVideoPacket(IQZPacket* pPacket)
{
    // With no offset the original packet goes on as it is, without any copying.
    if (offset == 0) {
        Deliver(pPacket);
        return QZR_OK;
    }
    IQZBuffer* buffer = pPacket->GetBuffer();
    IQZBuffer* shifted = nullptr;
    if (buffer && HasInternalTimestamps(buffer->GetBuffer(), buffer->GetSize())) {
        const uint32_t size = buffer->GetSize();
        // Twice the payload size leaves room for rewritten headers that are longer than the old
        // ones; the same figure is passed as the limit.
        std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[size_t(size) * 2]);
        uint32_t written = 0;
        // The packet's unshifted time is the base here, since the stored timestamps lie near it;
        // the shift is applied to the packet time only afterwards.
        if (!scratch || QZ_FAILED(OffsetInternalTimestamps(buffer->GetBuffer(), size, pPacket->GetTime(), offset,
                                                           addOffset, scratch.get(), size * 2, written))) {
            // A payload that runs past its end is passed on as it came.
            buffer->Release();
            Deliver(pPacket);
            return QZR_OK;
        }
        shifted = MakeBuffer(scratch.get(), written);
        if (!shifted) {
            buffer->Release();
            Deliver(nullptr);
            return QZR_OUTOFMEMORY;
        }
    }
    // A payload without internal timestamps keeps its buffer, and only the packet time changes.
    IQZPacket* packet = MakePacket(shifted ? shifted : buffer, pPacket, Shift(pPacket->GetTime()));
    if (buffer)
        buffer->Release();
    if (shifted)
        shifted->Release();
    Deliver(packet);
    if (!packet)
        return QZR_OUTOFMEMORY;
    packet->Release();
    return QZR_OK;
}

QZRESULT CTWPacketTimeOffsetHandler::HandleEventPacket(IQZPacket* pPacket, uint16_t unSequenceAdd)
{
    IQZBuffer* buffer = pPacket->GetBuffer();
    const uint8_t* data = buffer ? buffer->GetBuffer() : nullptr;
    const uint32_t size = buffer ? buffer->GetSize() : 0;
    IQZBuffer* rebuilt = nullptr;
    if (size) {
        // The length field at bytes 10-11 is read only when the 12-byte header is there. A 20-byte
        // payload can therefore declare an n from 2 to 8.
        const uint32_t n = size >= kEventHeaderSize ? QZReadBE16(data + 10) : 0;
        if (size < kEventHeaderSize + 2 || n < 2 || n > size - kEventHeaderSize) {
            // A record shorter than its fields say is passed on as it came.
            buffer->Release();
            Deliver(pPacket);
            return QZR_OK;
        }
        // The fields have fixed widths, so a copy of equal size can be edited in place. Old values
        // are still read from data, so the source buffer is released only after this block.
        rebuilt = MakeBuffer(data, size);
        if (rebuilt) {
            uint8_t* out = rebuilt->GetBuffer();
            // The sum wraps at 16 bits: 65530 plus 10 gives 4.
            const uint16_t sequence = uint16_t(QZReadBE16(data) + unSequenceAdd);
            out[0] = uint8_t(sequence >> 8);
            out[1] = uint8_t(sequence);
            // The record's times use a unit 100 times coarser than the offset: 2550 moves them by
            // 25 and the remainder is dropped, while the packet time gets the full offset.
            const uint32_t step = offset / 100;
            const uint32_t start = QZReadBE32(data + 2);
            const uint32_t end = QZReadBE32(data + 6);
            PutBig32(out + 2, addOffset ? start + step : start - step);
            PutBig32(out + 6, addOffset ? end + step : end - step);
        }
    } else {
        // An empty event packet still yields a new packet with an empty buffer and a shifted time.
        rebuilt = MakeBuffer(nullptr, 0);
    }
    if (buffer)
        buffer->Release();
    IQZPacket* packet = rebuilt ? MakePacket(rebuilt, pPacket, Shift(pPacket->GetTime())) : nullptr;
    if (rebuilt)
        rebuilt->Release();
    Deliver(packet);
    if (packet)
        packet->Release();
    return QZR_OK;
}

QZRESULT CTWPacketTimeOffsetHandler::HandleImageMapPacket(IQZPacket* pPacket, uint16_t unSequenceAdd)
{
    IQZBuffer* buffer = pPacket->GetBuffer();
    const uint8_t* data = buffer ? buffer->GetBuffer() : nullptr;
    const uint32_t size = buffer ? buffer->GetSize() : 0;
    KDImageMapPacketData map;
    // Besides a failed parse, a packed size above the payload is refused, because the result is
    // later packed into a buffer of exactly size bytes.
    if (!map.unpack(data, size) || map.PackedSize() > size) {
        // Counts or texts that run past the packet: passed on as it came.
        if (buffer)
            buffer->Release();
        Deliver(pPacket);
        return QZR_OK;
    }
    map.map_sequence_number = uint16_t(map.map_sequence_number + unSequenceAdd);
    map.start = Shift(map.start);
    // An end of 0 is kept, as shifting it would turn it into an ordinary time. The regions below
    // treat 0 the same way, and also leave the time-of-map value alone in both fields.
    if (map.end != 0)
        map.end = Shift(map.end);
    for (KDImageMapRegionData& region : map.regions) {
        if (region.start != KD_IMAGE_MAP_TIME_OF_MAP)
            region.start = Shift(region.start);
        if (region.end != 0 && region.end != KD_IMAGE_MAP_TIME_OF_MAP)
            region.end = Shift(region.end);
    }
    // Starting from a copy of the payload keeps any bytes that lie beyond the packed size.
    IQZBuffer* rebuilt = MakeBuffer(data, size);
    IQZPacket* packet = nullptr;
    if (rebuilt) {
        uint32_t written = 0;
        map.pack(rebuilt->GetBuffer(), written);
        packet = MakePacket(rebuilt, pPacket, Shift(pPacket->GetTime()));
        rebuilt->Release();
    }
    buffer->Release();
    Deliver(packet);
    if (packet)
        packet->Release();
    return QZR_OK;
}

namespace {

int TWHasInternalTimestamps(const uint8_t* pData, uint32_t ulLength)
{
    return CTWPacketTimeOffsetHandler::HasInternalTimestamps(pData, ulLength) ? 1 : 0;
}

// The new handler is handed over with one reference, which the caller must release; on failure
// pHandler is not touched.
QZRESULT TWCreatePacketTimeOffsetHandler(IUnknown* pOuter, IQZPacketTimeOffsetHandler*& pHandler)
{
    auto* handler = new (std::nothrow) CTWPacketTimeOffsetHandler(pOuter);
    if (!handler)
        return QZR_OUTOFMEMORY;
    handler->AddRef();
    pHandler = handler;
    return QZR_OK;
}

}  // namespace

void InstallVistrelTimestampOps()
{
    // The table is static, so the pointer passed on stays valid after this function returns.
    static const KaldorInternalTimestampOps ops = {&TWHasInternalTimestamps,
                                                   &CTWPacketTimeOffsetHandler::OffsetInternalTimestamps,
                                                   &TWCreatePacketTimeOffsetHandler};
    SetKaldorInternalTimestampOps(&ops);
}
