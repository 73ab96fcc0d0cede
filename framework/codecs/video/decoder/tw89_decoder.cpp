/*
 * Connects a decoder context to the thread pool. A relay wraps the caller's context, while each
 * clone owns a context of its own and buffers for input and output. ThreadPool_Decode loads the
 * relay with a request; Update then carries requests into a worker, progress from one worker to
 * the next and finished pictures back to the relay, from which the caller's output is filled.
 * ThreadPool_Init must come before decoding, and ThreadPool_Free takes back the relay it returned.
 */
#include "framework/codecs/video/decoder/tw89_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/codecs/video/threadpool/thread_pool.h"

namespace vistrel {

CTW89Decoder::~CTW89Decoder()
{
    // Clone sets this flag for the context it creates; ThreadPool_Init wraps the caller's context
    // without setting it, so deleting the relay leaves that context alive.
    if (m_ownsDecoder) {
        delete decoder;
    }
}

threadpool::IDecoder* CTW89Decoder::Clone()
{
    int cloneStatus = PIA_OK;
    auto* record = new (std::nothrow) DecoderContext(*decoder, cloneStatus);
    if (record && cloneStatus != PIA_OK) {
        delete record;
        record = nullptr;
    }
    auto* clone = record ? new (std::nothrow) CTW89Decoder(record) : nullptr;
    // Covers a failed context and a failed wrapper alike. In the second case record still has no
    // owner and must be deleted here; in the first it is null and the delete does nothing.
    if (!clone) {
        delete record;
        return nullptr;
    }
    clone->m_ownsDecoder = true;
    return clone;
}

uint8_t* CTW89Decoder::growInputCopy(uint32_t size)
{
    // The copy only grows, and its old bytes are not kept. At least one byte is requested, so null
    // means a failed allocation; the size then drops to 0 and the next call tries again.
    if (m_inputCopySize < size || !m_inputCopy) {
        m_inputCopy.reset(new (std::nothrow) uint8_t[std::max<uint32_t>(size, 1)]());
        m_inputCopySize = m_inputCopy ? size : 0;
    }
    return m_inputCopy.get();
}

bool CTW89Decoder::growOutputBuffer(PIA_Image& image)
{
    uint32_t size = 0;
    // With fid 11, visible height 144 and pitches 176, 88 and 88 the size is 25344 + 6336 + 6336 =
    // 38016. Any fid outside 10..13 gives 0, which releases the buffer and still counts as
    // success.
    if (image.fid >= 10 && image.fid <= 13) {
        const uint32_t shift = image.fid == 10 ? 2 : 1;
        size = image.visibleHeight * image.yPitch + ((image.visibleHeight * image.uPitch) >> shift) +
               ((image.visibleHeight * image.vPitch) >> shift);
    }
    if (size == 0) {
        m_outputBuffer.reset();
        m_outputBufferSize = 0;
    } else if (m_outputBufferSize < size) {
        m_outputBuffer.reset(new (std::nothrow) uint8_t[size]());
        m_outputBufferSize = m_outputBuffer ? size : 0;
    }
    image.dataSize = m_outputBuffer ? size : 0;
    image.Set_Buffer_Pointers(m_outputBuffer.get());
    return size == 0 || m_outputBuffer;
}

bool CTW89Decoder::Update(IDecoder* source, eUpdateType type)
{
    auto* from = static_cast<CTW89Decoder*>(source);
    if (!from) {
        return false;
    }
    switch (type) {
    case kFromMain: {
        decoder->takeRequestFrom(*from->decoder);
        decodeFlags = from->decodeFlags;
        frameNumber = from->frameNumber;
        outFlags = from->outFlags;
        status = PIA_OK;
        input = from->input;
        // A request without data is valid and goes on with a null input; only a copy that could
        // not be allocated makes the update fail.
        const bool hasData = input.dataSize > 0 && from->input.yPlane;
        uint8_t* copy = hasData ? growInputCopy(input.dataSize) : nullptr;
        // Without its copy the worker keeps no pointer into the caller's buffer.
        input.Set_Buffer_Pointers(copy);
        if (!copy) {
            input.dataSize = 0;
            if (hasData) {
                return false;
            }
        } else {
            std::memcpy(copy, from->input.yPlane, input.dataSize);
        }
        output = from->output;
        // Replaces the caller's plane pointers, just copied with output, by this worker's own
        // buffer.
        return growOutputBuffer(output);
    }
    case kFromPrevious:
        decoder->takeProgressFrom(*from->decoder);
        return true;
    case kToMain: {
        // Here this object is the relay and its planes are the caller's. They are put back after
        // the format assignment so that the picture is copied into the caller's buffer.
        uint8_t* const planes[3] = {output.yPlane, output.uPlane, output.vPlane};
        static_cast<PIA_Image_Format&>(output) = from->output;
        output.yPlane = planes[0], output.uPlane = planes[1], output.vPlane = planes[2];
        output.timestamp = from->output.timestamp;
        if (output.yPlane && from->output.yPlane && !(from->outFlags & kOutNoPicture)) {
            // The worker wrote the picture packed at its own size, as the one-thread road does
            // into the caller's buffer.
            const uint32_t w = from->output.visibleWidth, h = from->output.visibleHeight;
            // For 176x144 this is 25344 + 2 * 88 * 72 = 38016 bytes. The cap keeps the read inside
            // the worker's buffer.
            const uint32_t bytes = std::min(w * h + 2 * (w / 2) * (h / 2), from->output.dataSize);
            std::memcpy(output.yPlane, from->output.yPlane, bytes);
        }
        outFlags = from->outFlags;
        status = from->status;
        return true;
    }
    }
    return false;
}

bool CTW89Decoder::Decode()
{
    int32_t timestampAdjust = 0;
    // The exact code stays in status, which kToMain later hands to the relay; the return value
    // tells only success or failure.
    status = decoder->Decode(input, output, decodeFlags, outFlags, timestampAdjust);
    return status == PIA_OK;
}

bool CTW89Decoder::Flush()
{
    if (!decoder) {
        return false;
    }
    decoder->flushWorker();
    return true;
}

bool CTW89Decoder::Attach(threadpool::CThreadController* controller)
{
    decoder->controller = controller;
    return true;
}

CTW89Decoder* ThreadPool_Init(DecoderContext& main, uint32_t threadCount, int& poolIndex)
{
    poolIndex = threadpool::IThreadPool::CreateThreadPool();
    if (poolIndex < 0) {
        return nullptr;
    }
    main.poolIndex = poolIndex;
    auto* relay = new (std::nothrow) CTW89Decoder(&main);
    threadpool::CThreadPool* pool = threadpool::IThreadPool::GetThreadPool(poolIndex);
    if (!relay || !pool->Init(relay, threadCount)) {
        delete relay;
        threadpool::IThreadPool::ReleaseThreadPool(poolIndex);
        // Both copies of the index are reset, so neither the caller nor the context refers to the
        // released pool.
        main.poolIndex = poolIndex = -1;
        return nullptr;
    }
    return relay;
}

int ThreadPool_Decode(CTW89Decoder& relay, PIA_Image& input, PIA_Image& output, uint32_t decodeFlags,
                      uint32_t& outFlags, uint32_t frameNumber, int poolIndex)
{
    threadpool::CThreadPool* pool = threadpool::IThreadPool::GetThreadPool(poolIndex);
    if (!pool) {
        return PIA_FAILURE;
    }
    relay.input = input;
    relay.output = output;
    relay.decodeFlags = decodeFlags;
    relay.outFlags = outFlags;
    relay.frameNumber = frameNumber;
    bool collected = false;
    bool ok;
    const bool drain = input.dataSize == 0 && (decodeFlags & kDecodeFlush);
    if (drain && pool->inFlight() > 0) {
        ok = pool->Drain(&relay, collected);
        // Added after Drain, because a kToMain update overwrites the relay's outFlags.
        relay.outFlags |= kOutPending;
    } else {
        ok = pool->Decode(&relay, collected);
        // The end of the stream: what the worker's record still holds comes out at once.
        if (ok && drain && !collected) {
            ok = pool->Drain(&relay, collected);
        }
    }
    if (!ok) {
        return PIA_FAILURE;
    }
    // Nothing finished yet is not an error: the caller's image stays as it was and the flag says
    // that no picture came out.
    if (!collected) {
        outFlags |= kOutNoPicture;
        return PIA_OK;
    }
    uint8_t* const planes[3] = {output.yPlane, output.uPlane, output.vPlane};
    output = relay.output;
    output.yPlane = planes[0], output.uPlane = planes[1], output.vPlane = planes[2];
    outFlags = relay.outFlags;
    // The status belongs to the collected picture, which may come from an earlier request than
    // this call's input.
    return relay.status;
}

void ThreadPool_Free(CTW89Decoder* relay, int poolIndex)
{
    // The pool was initialised with the relay, so it is shut down before the relay is deleted. The
    // context itself survives and is set back to one thread without a pool.
    if (threadpool::CThreadPool* pool = threadpool::IThreadPool::GetThreadPool(poolIndex)) {
        pool->Free();
    }
    if (relay && relay->decoder) {
        relay->decoder->poolIndex = -1;
        relay->decoder->threadCount = 1;
    }
    delete relay;
    threadpool::IThreadPool::ReleaseThreadPool(poolIndex);
}

}  // namespace vistrel
