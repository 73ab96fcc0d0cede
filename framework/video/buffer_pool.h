// Recycled frames: a free list of CMediaPacket under a mutex, newest first. Get hands out
// the first frame whose buffer is large enough and discards the smaller ones it passes.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/simple_list.h"
#include "framework/video/media_packet.h"

class IQZCommonClassFactory;

class CQZBufferPool {
public:
    using SizeFunc = uint32_t (*)(void* pFrame);
    using DiscardFunc = void (*)(void* pFrame);

    // The mutex comes from the class factory; without one the pool works unlocked.
    explicit CQZBufferPool(IQZCommonClassFactory* pClassFactory, SizeFunc pfSize = &CMediaPacket::GetBufferSize,
                           DiscardFunc pfDiscard = &CMediaPacket::DeletePacket);
    ~CQZBufferPool();
    CQZBufferPool(const CQZBufferPool&) = delete;
    CQZBufferPool& operator=(const CQZBufferPool&) = delete;

    CMediaPacket* Get(uint32_t ulMinSize);
    // Puts a frame at the head of the free list.
    void Put(CMediaPacket* pFrame);
    // Discards every frame of the list.
    void Flush();
    uint32_t Count();

private:
    void Lock();
    void Unlock();

    IQZMutex* m_pMutex = nullptr;
    CQZSimpleList m_freeList;
    SizeFunc m_pfSize;
    DiscardFunc m_pfDiscard;
};
