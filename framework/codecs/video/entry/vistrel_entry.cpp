/*
 * Two builds of one video decoder are exposed here through thin forwarders into shared helpers,
 * told apart by a procedural flag. Init checks the version word, calls Nestra::Load, builds a
 * handle with its decoder, starts the workers and opens the sequence; the other calls take that
 * handle. They look it up in a mutex-guarded set first, and a handle made by the other build is
 * refused there. Transform passes on the segment table where it is needed, then decodes through
 * the thread pool if the handle has one and directly otherwise. A successful Init keeps its
 * Nestra::Load until Free gives it back.
 */
#include "framework/codecs/video/entry/vistrel_entry.h"

#include <mutex>
#include <new>
#include <unordered_set>

#include "framework/codecs/video/decoder/decoder_context.h"
#include "framework/codecs/video/decoder/tw89_decoder.h"
#include "framework/codecs/video/decoder/vistrel_decoder.h"
#include "framework/codecs/video/entry/message_words.h"
#include "framework/codecs/video/entry/nestra.h"
#include "framework/codecs/video/threadpool/thread_pool.h"

namespace vistrel {
namespace {

// Handles made by Init and not yet freed. A handle is valid only while listed here, so a
// stale or foreign pointer is refused without reading through it.
std::mutex g_handlesMutex;
std::unordered_set<const void*> g_liveHandles;

// A live handle of the given build.
Vistrel_Decoder_Nestra* liveHandle(VistrelDecoderHandle handle, bool procedural)
{
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    if (!handle || !g_liveHandles.count(handle)) {
        return nullptr;
    }
    // The cast is exact because entryInit converts this same pointer type to the void handle, so
    // the address in the set and the address handed out are equal.
    auto* nestra = static_cast<Vistrel_Decoder_Nestra*>(handle);
    return nestra->isAlive() && nestra->procedural() == procedural ? nestra : nullptr;
}

int sendCustom(PIA_Decoder& decoder, uint32_t id, uint32_t value1)
{
    uint32_t message[4] = {id, value1, 0, 0};
    return decoder.Custom_Message(message);
}

// Tears down a handle that is still listed, whether fully built or left half built by a failed
// initDecoder. It does not call Nestra::Unload; both callers do that afterwards.
void releaseHandle(Vistrel_Decoder_Nestra* nestra)
{
    {
        std::lock_guard<std::mutex> lock(g_handlesMutex);
        // Unlisting comes first, so that a lookup made during the teardown no longer finds the
        // handle.
        g_liveHandles.erase(nestra);
    }
    // A pool exists only after startPool ran, and that needs a decoder, so decoder() is not null
    // here. The pool index is stored in the decoder's context, so the pool has to go before nestra
    // is deleted.
    if (nestra->poolRelay) {
        ThreadPool_Free(nestra->poolRelay, static_cast<DecoderContext*>(nestra->decoder())->poolIndex);
        nestra->poolRelay = nullptr;
    }
    delete nestra;
}

// The procedural decoder's workers. With every pool slot of the process taken, the decoder
// stays on the one-thread road; a pool that cannot be started fails Init with status 1.
int startPool(Vistrel_Decoder_Nestra& nestra)
{
    auto& context = static_cast<DecoderContext&>(*nestra.decoder());
    // The count is set before the pool is made because ThreadPool_Init takes both the context and
    // the count. Both fallbacks below put it back to 1, so that it never promises workers that do
    // not exist.
    context.threadCount = kProceduralThreadCount;
    if (!threadpool::IThreadPool::hasFreeSlot()) {
        context.threadCount = 1;
        return PIA_OK;
    }
    int poolIndex = -1;
    nestra.poolRelay = ThreadPool_Init(context, context.threadCount, poolIndex);
    if (!nestra.poolRelay) {
        context.threadCount = 1;
        return PIA_FAILURE;
    }
    return PIA_OK;
}

// Returns a decoder or, on the procedural road, null together with a status other than PIA_OK. The
// DecoderContext constructor reports failure through status, not by a null pointer, so an object
// that was allocated but failed is deleted here and the caller never sees it.
PIA_Decoder* createDecoder(PIA_FID fid, Nestra* owner, bool procedural, int& status)
{
    if (!procedural) {
        return PIA_Decoder::CreateDecoder(fid, owner, status);
    }
    auto* decoder = new (std::nothrow) DecoderContext(fid, owner, status);
    if (!decoder) {
        status = PIA_OUT_OF_MEMORY;
    } else if (status != PIA_OK) {
        delete decoder;
        decoder = nullptr;
    }
    return decoder;
}

// Returns -1 for a version this build does not take, PIA_OK with out set, or another status with
// out untouched. The version check stands before Nestra::Load, so the -1 road has nothing to
// unload, while each failure after a successful Load is paired with an Unload.
int initDecoder(const DecoderInitRecord& record, Vistrel_Decoder_Nestra*& out, bool procedural)
{
    // 0x40000000 splits into major 4, minor 0, and 0x30200000 into major 3, minor 2. The
    // start-code form is known by its minor alone: 0x48000000 gives minor 128, and the major is
    // not looked at.
    const uint32_t major = record.versionWord >> 28;
    const uint32_t minor = (record.versionWord >> 20) & 0xFF;
    const bool tw8 = major == 3 && minor == 2;
    // Only the procedural build reads the start-code form (minor version 128).
    const bool startCode = procedural && minor == 128;
    if (!(major == 4 && minor == 0) && !tw8 && !startCode) {
        return -1;
    }
    if (Nestra::Load() != PIA_OK) {
        return PIA_FAILURE;
    }
    const PIA_FID fid = startCode ? kFidStartCodeStream : kFidSegmentedStream;
    const PIA_Image_Format input = PIA_Image_Format::Make(fid, record.width, record.height);
    const PIA_Image_Format output = PIA_Image_Format::Make(kFidYUV420, record.width, record.height);
    auto* nestra = new (std::nothrow) Vistrel_Decoder_Nestra(record.width, record.height, fid, procedural);
    if (!nestra) {
        Nestra::Unload();
        return PIA_OUT_OF_MEMORY;
    }
    {
        std::lock_guard<std::mutex> lock(g_handlesMutex);
        g_liveHandles.insert(nestra);
    }
    int status = PIA_OK;
    PIA_Decoder* decoder = createDecoder(fid, nestra, procedural, status);
    // The decoder is attached before its status is examined, so releaseHandle can clean up through
    // nestra alone. A null decoder skips the messages and leaves with the status from
    // createDecoder.
    nestra->setDecoder(decoder);
    if (decoder) {
        status = sendCustom(*decoder, kMsgStreamFlags, record.streamFlags);
        // Bit 12 of the stream flags also switches the delayed output on by a message of its own,
        // sent only if the whole word was accepted.
        if (status == PIA_OK && (record.streamFlags & 0x1000)) {
            status = sendCustom(*decoder, kMsgDelayOutput, 1);
        }
    }
    if (status == PIA_OK) {
        // The message carries 1 when bits 12 to 19 of the version word are all zero: 0x40000000
        // sends 1, 0x40001000 sends 0. The results of this message and the next are not checked,
        // so a refusal does not fail Init.
        sendCustom(*decoder, kMsgVersionLowBits, ((record.versionWord >> 12) & 0xFF) == 0 ? 1 : 0);
        // The procedural build sends the syntax flag only when it is set.
        if (tw8 || !procedural) {
            sendCustom(*decoder, kMsgTw8Syntax, tw8 ? 1 : 0);
        }
        if (procedural) {
            status = startPool(*nestra);
        }
    }
    // The sequence starts last, once the stream flags, the version messages and the thread count
    // are in place.
    if (status == PIA_OK) {
        status = decoder->Start_Sequence(input, output);
    }
    if (status != PIA_OK) {
        releaseHandle(nestra);
        Nestra::Unload();
        return status;
    }
    out = nestra;
    return PIA_OK;
}

// The caller's handle is cleared before any work, so after a failed Init it is null and not stale.
// It is written only when both pointers are given.
QZRESULT entryInit(const DecoderInitRecord* record, VistrelDecoderHandle* handle, bool procedural)
{
    if (!record || !handle) {
        return QZR_POINTER;
    }
    *handle = nullptr;
    Vistrel_Decoder_Nestra* nestra = nullptr;
    const int status = initDecoder(*record, nestra, procedural);
    if (status < 0) {
        return QZR_INVALID_VERSION;
    }
    if (status != PIA_OK) {
        return PIA_Status_to_QZ_RESULT(status);
    }
    *handle = nestra;
    return QZR_OK;
}

QZRESULT entryTransform(const uint8_t* inputBuffer, uint8_t* outputBuffer, const H263DecoderInParams* in,
                        DecoderOutputParams* out, VistrelDecoderHandle handle, bool procedural)
{
    Vistrel_Decoder_Nestra* nestra = liveHandle(handle, procedural);
    if (!nestra || !in || !out) {
        return QZR_POINTER;
    }
    // The counters are cleared before the segment table is sent, so an early return still reports
    // zero frames. Width and height are not cleared and keep their old values on that return.
    out->numFrames = out->notes = out->timestamp = 0;
    PIA_Decoder& decoder = *nestra->decoder();
    // The procedural build finds the start-code form's slices itself.
    if (!procedural || nestra->inputFid() != kFidStartCodeStream) {
        // Word 1 carries the segment count less one, so 0 means one segment. The table's address
        // goes into the words from index 2 on.
        uint32_t segmentMessage[4] = {kMsgSegmentTable, in->numSegmentsMinus1, 0, 0};
        putMessagePointer(segmentMessage + 2, in->segments);
        const int segmentStatus = decoder.Custom_Message(segmentMessage);
        // A rejected segment table ends the call, except on a flush, which goes on to the decoder
        // regardless.
        if (segmentStatus != PIA_OK && !(in->flags & kTransformFlush)) {
            return PIA_Status_to_QZ_RESULT(segmentStatus);
        }
    }
    PIA_Image input;
    input.setFormat(decoder.inputFormat());
    // Without an input buffer the size is forced to 0, whatever dataLength says.
    input.dataSize = inputBuffer ? in->dataLength : 0;
    input.timestamp = in->timestamp;
    // The cast only satisfies the parameter type, which is not const.
    input.Set_Buffer_Pointers(const_cast<uint8_t*>(inputBuffer));
    PIA_Image output;
    output.setFormat(decoder.outputFormat());
    output.dataSize = 0;
    output.timestamp = in->timestamp;
    output.Set_Buffer_Pointers(outputBuffer);
    // The flush bit passes through with its own value; the other two input flags are translated
    // into the decoder's flags, and any further bits are dropped.
    uint32_t decodeFlags = in->flags & kTransformFlush;
    if (in->flags & kTransformNoOutput) {
        decodeFlags |= kDecodeNoOutput;
    }
    if (in->flags & kTransformNextPending) {
        decodeFlags |= kDecodeNextPending;
    }
    uint32_t outFlags = 0;
    int32_t timestampAdjust = 0;
    // The pool road has no timestampAdjust argument and passes 0, so there the adjustment added
    // below stays 0.
    const int status = nestra->poolRelay
                           ? ThreadPool_Decode(*nestra->poolRelay, input, output, decodeFlags, outFlags, 0,
                                               static_cast<DecoderContext&>(decoder).poolIndex)
                           : decoder.Decode(input, output, decodeFlags, outFlags, timestampAdjust);
    // Size, notes and timestamp are filled in even when decoding failed; only numFrames depends on
    // the status.
    out->width = output.width;
    out->height = output.height;
    out->numFrames = status == PIA_OK && !(outFlags & kOutNoPicture) ? 1 : 0;
    out->notes |= outFlags & (kOutPending | kOutNoPicture | kOutKeyPicture | kOutBPicture | kOutInterpolated);
    // The signed adjustment is added modulo 2^32, so -1 turns a timestamp of 100 into 99.
    out->timestamp = output.timestamp + static_cast<uint32_t>(timestampAdjust);
    return PIA_Status_to_QZ_RESULT(status);
}

// A null handle skips the release but still calls Nestra::Unload. A handle that is not live, or
// belongs to the other build, returns QZR_POINTER before the Unload, so a repeated Free does not
// give back a second Load.
QZRESULT entryFree(VistrelDecoderHandle handle, bool procedural)
{
    if (Vistrel_Decoder_Nestra* nestra = liveHandle(handle, procedural)) {
        releaseHandle(nestra);
    } else if (handle) {
        return QZR_POINTER;
    }
    return Nestra::Unload() == PIA_OK ? QZR_OK : QZR_FAIL;
}

// Answers three requests chosen by message[0]. Request 0 writes its answer to message[1], and
// request 1 reads a width and height from words 1 and 2, so the caller's array must be long enough
// for the request it makes.
QZRESULT entryNestraMessage(uint32_t* message, VistrelDecoderHandle handle, bool procedural)
{
    Vistrel_Decoder_Nestra* nestra = liveHandle(handle, procedural);
    if (!nestra || !message) {
        return QZR_POINTER;
    }
    PIA_Decoder& decoder = *nestra->decoder();
    switch (message[0]) {
    case 0: {
        // Here the TW8 message is used as a query, with 2 in word 1 and the answer read from word
        // 2. If word 2 is anything but 1, the reply depends on the build alone.
        uint32_t query[4] = {kMsgTw8Syntax, 2, 0, 0};
        decoder.Custom_Message(query);
        message[1] = query[2] == 1 ? 0x20000000u : procedural ? 0x30000000u : 0x40000000u;
        return QZR_OK;
    }
    case 1:
        return PIA_Status_to_QZ_RESULT(
            decoder.Change_Output_Format(PIA_Image_Format::Make(kFidYUV420, message[1], message[2])));
    case 20:
        // Starts the sequence again at the size and input form kept in nestra, with the output
        // size equal to the input size.
        return PIA_Status_to_QZ_RESULT(
            decoder.Start_Sequence(PIA_Image_Format::Make(nestra->inputFid(), nestra->width(), nestra->height()),
                                   PIA_Image_Format::Make(kFidYUV420, nestra->width(), nestra->height())));
    default:
        return QZR_NOTIMPL;
    }
}

QZRESULT entryCustomMessage(uint32_t* message, VistrelDecoderHandle handle, bool procedural)
{
    Vistrel_Decoder_Nestra* nestra = liveHandle(handle, procedural);
    if (!nestra || !message) {
        return QZR_POINTER;
    }
    // The words go to the decoder as they are, including the id, and it may write its answer into
    // the caller's array.
    return PIA_Status_to_QZ_RESULT(nestra->decoder()->Custom_Message(message));
}

}  // namespace

QZRESULT _TW40toYUV420Init(const DecoderInitRecord* record, VistrelDecoderHandle* handle)
{
    return entryInit(record, handle, false);
}
QZRESULT _TW40toYUV420Transform(const uint8_t* input, uint8_t* output, const H263DecoderInParams* in,
                                DecoderOutputParams* out, VistrelDecoderHandle handle)
{
    return entryTransform(input, output, in, out, handle, false);
}
QZRESULT _TW40toYUV420Free(VistrelDecoderHandle handle) { return entryFree(handle, false); }
QZRESULT _TW40toYUV420NestraMessage(uint32_t* message, VistrelDecoderHandle handle)
{
    return entryNestraMessage(message, handle, false);
}
QZRESULT _TW40toYUV420CustomMessage(uint32_t* message, VistrelDecoderHandle handle)
{
    return entryCustomMessage(message, handle, false);
}

QZRESULT OPT__TW40toYUV420Init(const DecoderInitRecord* record, VistrelDecoderHandle* handle)
{
    return entryInit(record, handle, true);
}
QZRESULT OPT__TW40toYUV420Transform(const uint8_t* input, uint8_t* output, const H263DecoderInParams* in,
                                    DecoderOutputParams* out, VistrelDecoderHandle handle)
{
    return entryTransform(input, output, in, out, handle, true);
}
QZRESULT OPT__TW40toYUV420Free(VistrelDecoderHandle handle) { return entryFree(handle, true); }
QZRESULT OPT__TW40toYUV420NestraMessage(uint32_t* message, VistrelDecoderHandle handle)
{
    return entryNestraMessage(message, handle, true);
}
QZRESULT OPT__TW40toYUV420CustomMessage(uint32_t* message, VistrelDecoderHandle handle)
{
    return entryCustomMessage(message, handle, true);
}

}  // namespace vistrel

QZRESULT NONOPT_DTWC_TW40toYUV420Init(const DecoderInitRecord* record, VistrelDecoderHandle* handle)
{
    return vistrel::_TW40toYUV420Init(record, handle);
}

QZRESULT NONOPT_DTWC_TW40toYUV420Transform(const uint8_t* input, uint8_t* output, const H263DecoderInParams* in,
                                            DecoderOutputParams* out, VistrelDecoderHandle handle)
{
    return vistrel::_TW40toYUV420Transform(input, output, in, out, handle);
}

QZRESULT NONOPT_DTWC_TW40toYUV420Free(VistrelDecoderHandle handle) { return vistrel::_TW40toYUV420Free(handle); }

QZRESULT NONOPT_DTWC_TW40toYUV420NestraMessage(uint32_t* message, VistrelDecoderHandle handle)
{
    return vistrel::_TW40toYUV420NestraMessage(message, handle);
}

QZRESULT NONOPT_DTWC_TW40toYUV420CustomMessage(uint32_t* message, VistrelDecoderHandle handle)
{
    return vistrel::_TW40toYUV420CustomMessage(message, handle);
}

QZRESULT OPT_DTWC_TW40toYUV420Init(const DecoderInitRecord* record, VistrelDecoderHandle* handle)
{
    return vistrel::OPT__TW40toYUV420Init(record, handle);
}

QZRESULT OPT_DTWC_TW40toYUV420Transform(const uint8_t* input, uint8_t* output, const H263DecoderInParams* in,
                                        DecoderOutputParams* out, VistrelDecoderHandle handle)
{
    return vistrel::OPT__TW40toYUV420Transform(input, output, in, out, handle);
}

QZRESULT OPT_DTWC_TW40toYUV420Free(VistrelDecoderHandle handle) { return vistrel::OPT__TW40toYUV420Free(handle); }

QZRESULT OPT_DTWC_TW40toYUV420NestraMessage(uint32_t* message, VistrelDecoderHandle handle)
{
    return vistrel::OPT__TW40toYUV420NestraMessage(message, handle);
}

QZRESULT OPT_DTWC_TW40toYUV420CustomMessage(uint32_t* message, VistrelDecoderHandle handle)
{
    return vistrel::OPT__TW40toYUV420CustomMessage(message, handle);
}
