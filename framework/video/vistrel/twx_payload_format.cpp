/*
 * Feeds stream packets to a reassembler and hands out the frames it completes. Init prepares the
 * context and packet allocator, and SetStreamHeader then creates the header reader, the host-order
 * record and the reassembler, which SetPacket needs. Packets are checked against the header's
 * rules, wrapped with their sequence number and flags, and written to the reassembler;
 * CreateQZCodecPacket reads frames back. Reset replaces the reassembler but keeps the header,
 * while Close drops both. In packetize mode headers are stored but nothing is assembled.
 */
#include "framework/video/vistrel/twx_payload_format.h"

#include <new>

#include "framework/runtime/qz_guids.h"

TWXPayloadFormat::TWXPayloadFormat(IQZ20MemoryAllocator* allocator) : frameAllocator(allocator)
{
    if (frameAllocator) {
        frameAllocator->AddRef();
    }
}

TWXPayloadFormat::~TWXPayloadFormat()
{
    // The reassembler uses the frame allocator, so it is destroyed before that reference is
    // released.
    _Close();
    if (frameAllocator) {
        frameAllocator->Release();
    }
}

QZRESULT TWXPayloadFormat::QueryInterface(const GUID& iid, void** out)
{
    const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPayloadFormatObject),
                                        QZ_QI_ENTRY(IQZPayloadFormatObject)};
    return QIFindChecked(entries, iid, out);
}

QZRESULT TWXPayloadFormat::Init(IUnknown* ctx, int mode)
{
    // References from an earlier Init are given back first, which lets the object be initialised
    // repeatedly. Velocity and key-frame mode survive this.
    _Close();
    packetizeMode = mode;
    if (!ctx) {
        return QZR_INVALID_PARAMETER;
    }
    context = ctx;
    context->AddRef();
    void* factory = nullptr;
    const QZRESULT result = context->QueryInterface(IID_IQZCommonClassFactory, &factory);
    if (QZ_FAILED(result)) {
        return result;
    }
    classFactory = static_cast<IQZCommonClassFactory*>(factory);
    packetAllocator = new (std::nothrow) CQZBufferMemoryAllocator(context, true);
    if (!packetAllocator) {
        return QZR_OUTOFMEMORY;
    }
    // This reference belongs to the object and is given back in _Close.
    packetAllocator->AddRef();
    allocatorProps request{0, 0};
    allocatorProps actual{0, 0};
    // The current properties are read first so that the request changes the buffer count and keeps
    // the buffer size.
    packetAllocator->GetProperties(&request);
    request.nNumBuffers = 0;
    packetAllocator->SetProperties(&request, &actual);
    return QZR_OK;
}

QZRESULT TWXPayloadFormat::Close()
{
    _Close();
    return QZR_OK;
}

QZRESULT TWXPayloadFormat::Reset() { return ResetPacketAssembler(); }

QZRESULT TWXPayloadFormat::SetStreamHeader(IQZValues* values)
{
    if (!values) {
        return QZR_INVALID_PARAMETER;
    }
    // The new reference is taken before the old one is dropped, so passing the header already held
    // cannot destroy it.
    values->AddRef();
    if (streamHeader) {
        streamHeader->Release();
    }
    streamHeader = values;
    // The values stay stored even though this mode answers QZR_NOTIMPL, and GetStreamHeader can
    // still return them.
    if (packetizeMode) {
        return QZR_NOTIMPL;
    }
    return SetAssemblerHeader(values);
}

QZRESULT TWXPayloadFormat::GetStreamHeader(IQZValues*& out)
{
    out = streamHeader;
    if (out) {
        out->AddRef();
    }
    return QZR_OK;
}

QZRESULT TWXPayloadFormat::SetPacket(IQZPacket* packet)
{
    // Counted before any check, so lost and refused packets use up a number too and leave a gap in
    // the sequence given to the reassembler. The 16-bit count goes from 65535 to 0.
    ++packetCount;
    if (packetizeMode) {
        return QZR_NOTIMPL;
    }
    return SetAssemblerPacket(packet);
}

QZRESULT TWXPayloadFormat::GetPacket(IQZPacket*& packet)
{
    packet = nullptr;
    return QZR_NOTIMPL;
}

QZRESULT TWXPayloadFormat::Flush()
{
    flushed = true;
    return QZR_OK;
}

bool TWXPayloadFormat::IsCorvanta() const { return header && header->IsMultiRate() && header->SubHeaderCount() > 1; }

// The value is kept as well as passed on, because ResetPacketAssembler must give it to each new
// reassembler.
void TWXPayloadFormat::SetKeyFrameMode(bool value)
{
    keyFrameMode = value;
    if (unpack) {
        unpack->SetKeyFrameMode(value);
    }
}

void TWXPayloadFormat::SetVelocity(int32_t value)
{
    velocity = value;
    if (unpack) {
        unpack->SetVelocity(value);
    }
}

// A rule beyond the flag table has flags 0 and so is not a key-frame rule.
bool TWXPayloadFormat::IsKeyFramePacket(IQZPacket* packet) const
{
    return packet && header && (header->GetFlags(packet->GetASMRuleNumber()) & kTWRuleKeyFrame);
}

bool TWXPayloadFormat::IsFirstKeyFramePacket(IQZPacket* packet) const
{
    if (!IsKeyFramePacket(packet) || !unpack) {
        return false;
    }
    IQZBuffer* buffer = packet->GetBuffer();
    if (!buffer) {
        return false;
    }
    // This asks about the packet's bytes without writing them to the reassembler. The buffer
    // obtained from the packet is released afterwards.
    const bool first = unpack->CouldBeFirstKeyFrame(buffer->GetBuffer(), buffer->GetSize(), packet->GetTime());
    buffer->Release();
    return first;
}

QZRESULT TWXPayloadFormat::CreateQZCodecPacket(QZCODEC_DATA*& out)
{
    out = nullptr;
    if (!unpack) {
        return QZR_UNEXPECTED;
    }
    const QZRESULT result = unpack->Read(out, 0, false);
    // An empty reassembler means more packets are needed before Flush and the end of the stream
    // after it.
    if (result == QZR_NO_DATA) {
        return flushed ? QZR_STREAM_DONE : QZR_INCOMPLETE;
    }
    return result;
}

void TWXPayloadFormat::DisposeQZCodecPacket(QZCODEC_DATA* record)
{
    // A record may be returned after the reassembler is gone, for instance after Close, and is
    // then freed directly.
    if (unpack) {
        unpack->SetParam(kTWParamFreeFrame, record);
    } else {
        QZCodecDataFree(record);
    }
}

QZRESULT TWXPayloadFormat::ResetPacketAssembler()
{
    // Replacing the reassembler discards what the old one held. The new one knows none of the
    // settings, so allocators, time mode, velocity and key-frame mode are all applied again below.
    unpack.reset(new (std::nothrow) CTWUnPack);
    if (!unpack) {
        return QZR_OUTOFMEMORY;
    }
    unpack->SetParam(kTWParamPacketAllocator, packetAllocator);
    unpack->SetParam(kTWParamFrameAllocator, frameAllocator);
    QZRESULT result = QZR_OK;
    // Relative times take precedence: a zero time offset is not passed on when both are present.
    if (relativeTimes) {
        uint32_t record[3] = {12, QZFourCC("PKET"), 1};
        result = unpack->SetParam(kTWParamRelativeTimes, record);
    } else if (zeroTimeOffset != 0) {
        unpack->SetParam(kTWParamZeroTimeOffset, &zeroTimeOffset);
    }
    unpack->SetVelocity(velocity);
    unpack->SetKeyFrameMode(keyFrameMode);
    return result;
}

// Shared by Init, Close and the destructor, so each pointer is cleared after its release and a
// second run does nothing more. The frame allocator is left alone because it belongs to the
// object's whole lifetime.
void TWXPayloadFormat::_Close()
{
    packetCount = 0;
    relativeTimes = false;
    zeroTimeOffset = 0;
    flushed = false;
    unpackedHeaderSize = 0;
    unpackedHeader.reset();
    header.reset();
    unpack.reset();
    if (classFactory) {
        classFactory->Release();
        classFactory = nullptr;
    }
    if (streamHeader) {
        streamHeader->Release();
        streamHeader = nullptr;
    }
    if (packetAllocator) {
        packetAllocator->Release();
        packetAllocator = nullptr;
    }
    if (context) {
        context->Release();
        context = nullptr;
    }
}

QZRESULT TWXPayloadFormat::SetAssemblerHeader(IQZValues* values)
{
    // One header is accepted between two calls of _Close. A reader left by a failed attempt counts
    // as well, so another try needs Init or Close first.
    if (header) {
        return QZR_UNEXPECTED;
    }
    unpackedHeader.reset();
    unpackedHeaderSize = 0;
    uint32_t value = 0;
    relativeTimes = QZ_SUCCEEDED(values->GetPropertyULONG32("HasRelativeTS", value)) && value != 0;
    zeroTimeOffset = 0;
    if (QZ_SUCCEEDED(values->GetPropertyULONG32("ZeroTimeOffset", value))) {
        zeroTimeOffset = value;
    }
    header.reset(new (std::nothrow) CTWXHeader(context));
    if (!header) {
        return QZR_OUTOFMEMORY;
    }
    QZRESULT result = header->OnHeader(values);
    if (QZ_FAILED(result)) {
        return result;
    }
    const uint32_t size = header->GetUnpackedHeaderSize();
    // The reader reports success with size 0 when every sub-header is reserved or empty, and there
    // is then nothing to open a decoder with.
    if (size == 0) {
        return QZR_FAIL;
    }
    // Room for the size rounded up to a multiple of 4.
    const uint32_t room = (size + 3) & ~3u;
    // A 34-byte record gets (34 + 3) & ~3 = 36 bytes, and the empty parentheses set them to zero,
    // including the 2 left over.
    unpackedHeader.reset(new (std::nothrow) uint8_t[room]());
    if (!unpackedHeader) {
        return QZR_OUTOFMEMORY;
    }
    result = header->GetUnpackedHeader(unpackedHeader.get());
    if (QZ_FAILED(result)) {
        unpackedHeader.reset();
        return result;
    }
    unpackedHeaderSize = size;
    // This comes last because it applies the time settings read above.
    return ResetPacketAssembler();
}

QZRESULT TWXPayloadFormat::SetAssemblerPacket(IQZPacket* packet)
{
    if (!unpack || !packet) {
        return QZR_UNEXPECTED;
    }
    // Nothing is written for a lost packet; the reassembler can notice it by the skipped sequence
    // number.
    if (packet->IsLost()) {
        return QZR_OK;
    }
    IQZBuffer* buffer = nullptr;
    uint32_t time = 0;
    uint16_t stream = 0;
    uint8_t asmFlags = 0;
    uint16_t rule = 0;
    packet->Get(buffer, time, stream, asmFlags, rule);
    QZRESULT result = header->CheckASMRule(rule);
    // An empty packet under an accepted rule is ignored and gives QZR_OK.
    if (QZ_SUCCEEDED(result) && buffer && buffer->GetSize() && buffer->GetBuffer()) {
        const uint32_t size = buffer->GetSize();
        allocatorProps props{0, 0};
        packetAllocator->GetProperties(&props);
        // The buffer size only grows: at 64, a 100-byte packet raises the request to 100, and a
        // following 80-byte packet changes nothing.
        if (props.uBufferSize < size) {
            allocatorProps request{size, props.nNumBuffers};
            allocatorProps actual{0, 0};
            packetAllocator->SetProperties(&request, &actual);
        }
        QZPACKET_DATA record;
        record.length = size;
        record.data = packetAllocator->AddBuffer(buffer);
        record.timestamp = time;
        record.sequence = packetCount;
        record.flags = header->GetFlags(rule);
        result = record.data ? unpack->Write(record) : QZR_OUTOFMEMORY;
    }
    // Reached on refusal and failure too, so the reference obtained from the packet is given back
    // on each of these paths.
    if (buffer) {
        buffer->Release();
    }
    return result;
}
