// The frame record passed between formats, decoders and renderers: the frame's data inside
// the memory it owns (a reference-counted IQZBuffer, memory for a free callback, or an array),
// its time and flags, and an optional format description.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"

inline constexpr uint32_t MDPCKT_KEYFRAME = 0x2;
// Moved to display although late: it becomes the current frame without being drawn.
inline constexpr uint32_t MDPCKT_LATE = 0x10;
// `buffer` is an IQZBuffer.
inline constexpr uint32_t MDPCKT_USES_IQZBUFFER_FLAG = 0x80;

struct CMediaPacket {
    using FreeBufferFunc = void (*)(void* pBuffer, void* pUserData);
    using FreeSampleDescFunc = void (*)(void* pSampleDesc, void* pUserData);

    uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    uint32_t time = 0;
    uint32_t flags = 0;
    void* sampleDesc = nullptr;
    void* userData = nullptr;
    FreeBufferFunc freeBuffer = nullptr;
    FreeSampleDescFunc freeSampleDesc = nullptr;
    void* buffer = nullptr;
    uint32_t bufferSize = 0;

    // Frees the owned memory and the description; a cleared frame stays as it is.
    void Clear()
    {
        ReleaseBuffer();
        freeBuffer = nullptr;
        data = nullptr;
        if (sampleDesc) {
            if (freeSampleDesc)
                freeSampleDesc(sampleDesc, userData);
            sampleDesc = nullptr;
        }
    }

    // Takes newBuffer as the owned memory; it is an IQZBuffer (and gets a reference) exactly
    // when ulFlags is MDPCKT_USES_IQZBUFFER_FLAG. Time and description stay.
    void SetBuffer(void* newBuffer, uint8_t* pData, uint32_t ulBufferSize, uint32_t ulDataSize, uint32_t ulFlags)
    {
        ReleaseBuffer();
        buffer = newBuffer;
        if (ulFlags == MDPCKT_USES_IQZBUFFER_FLAG) {
            flags |= MDPCKT_USES_IQZBUFFER_FLAG;
            if (buffer)
                static_cast<IQZBuffer*>(buffer)->AddRef();
        } else {
            flags &= ~MDPCKT_USES_IQZBUFFER_FLAG;
        }
        bufferSize = ulBufferSize;
        data = pData;
        dataSize = ulDataSize;
    }

    static uint32_t GetBufferSize(void* pFrame) { return static_cast<CMediaPacket*>(pFrame)->bufferSize; }

    static void DeletePacket(void* pFrame)
    {
        auto* frame = static_cast<CMediaPacket*>(pFrame);
        if (!frame)
            return;
        frame->Clear();
        delete frame;
    }

private:
    // Frees the owned memory the way its kind needs.
    void ReleaseBuffer();
};
