// The procedural decoder on the decoding pool: the main thread's relay (over the main record)
// and one clone per worker, the request and result each carries (images, flags, a copy of the
// compressed frame, the worker's own picture buffer), and the glue the entry points call.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/codecs/video/decoder/decoder_context.h"
#include "framework/codecs/video/entry/pia_image.h"
#include "framework/codecs/video/threadpool/thread_controller.h"

namespace vistrel {

class CTW89Decoder : public threadpool::IDecoder {
public:
    // The relay over the main record (not owned).
    explicit CTW89Decoder(DecoderContext* main) : decoder(main) {}
    ~CTW89Decoder() override;
    CTW89Decoder(const CTW89Decoder&) = delete;
    CTW89Decoder& operator=(const CTW89Decoder&) = delete;

    IDecoder* Clone() override;
    bool Update(IDecoder* source, eUpdateType type) override;
    bool Decode() override;
    bool Flush() override;
    bool Attach(threadpool::CThreadController* controller) override;

    // Grows the compressed-frame copy (cleared when made); null when it cannot be had.
    virtual uint8_t* growInputCopy(uint32_t size);
    // Points the image's planes into the own picture buffer, grown to the image's picture size;
    // false (size 0) when it cannot be had.
    virtual bool growOutputBuffer(PIA_Image& image);

    DecoderContext* decoder;
    uint32_t frameNumber = 0;
    uint32_t decodeFlags = 0;
    PIA_Image input;
    uint32_t outFlags = 0;
    PIA_Image output;
    // The status of the picture this object holds (a worker's own, or the collected one).
    int status = PIA_OK;

private:
    bool m_ownsDecoder = false;
    std::unique_ptr<uint8_t[]> m_inputCopy;
    uint32_t m_inputCopySize = 0;
    std::unique_ptr<uint8_t[]> m_outputBuffer;
    uint32_t m_outputBufferSize = 0;
};

// Makes a pool of threadCount workers for the main record: the relay, or null (the pool's
// failure line printed). poolIndex receives the pool's registry index.
CTW89Decoder* ThreadPool_Init(DecoderContext& main, uint32_t threadCount, int& poolIndex);
// One Transform on the pool: status 1 when the pool failed; else the collected picture's own
// status with its image and flags, or 0 with output flag 0x2 while the pipeline fills. An
// empty input with decode flag 0x200 collects one picture still in flight per call (output
// flag 0x1 set), then lets a worker write what its record still holds.
int ThreadPool_Decode(CTW89Decoder& relay, PIA_Image& input, PIA_Image& output, uint32_t decodeFlags,
                      uint32_t& outFlags, uint32_t frameNumber, int poolIndex);
// Stops the workers, deletes the relay and frees the pool's slot.
void ThreadPool_Free(CTW89Decoder* relay, int poolIndex);

}  // namespace vistrel
