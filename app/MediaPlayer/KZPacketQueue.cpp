/*
 * Passes FFmpeg packets from producer to consumer through a linked list under one mutex, with a
 * condition variable to wake a waiting reader. byteSize_ follows the payload of the queued
 * packets, so a producer can ask whether a limit is passed. Closing ends reads at once, even with
 * packets left; flushing empties the list but does not reopen the queue.
 */
#include "app/MediaPlayer/KZPacketQueue.h"

#include <new>

extern "C" {
#include <libavutil/error.h>
}

KZPacketQueue::~KZPacketQueue() {
    std::lock_guard lock(mutex_);
    flushLocked();
}

int KZPacketQueue::addPacket(AVPacket* packet, bool byReference) {
    std::lock_guard lock(mutex_);
    if (isClosed_) return 0;
    AVPacket* held = nullptr;
    if (packet) {
        held = av_packet_alloc();
        if (!held) return AVERROR(ENOMEM);
        // By reference the caller keeps its packet; otherwise the data is made refcounted and then
        // moved, which leaves the caller's packet blank.
        const int result = byReference ? av_packet_ref(held, packet) : av_packet_make_refcounted(packet);
        if (result < 0) {
            av_packet_free(&held);
            return result;
        }
        if (!byReference) av_packet_move_ref(held, packet);
    }
    auto* node = new (std::nothrow) KZPacket;
    if (!node) {
        av_packet_free(&held);
        return AVERROR(ENOMEM);
    }
    node->packet = held;
    // A null packet becomes the end-of-stream marker, which adds no bytes.
    node->endOfStream = held ? 0 : 1;
    if (lastPacket_)
        lastPacket_->next = node;
    else
        firstPacket_ = node;
    lastPacket_ = node;
    if (held) byteSize_ += static_cast<std::uint32_t>(held->size);
    condition_.notify_one();
    return 0;
}

int KZPacketQueue::getFirstPacket(AVPacket* packet, bool waitUntilPacketArrived) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (isClosed_) return -1;
        if (firstPacket_) break;
        if (!waitUntilPacketArrived) return 0;
        condition_.wait(lock);
    }
    KZPacket* node = firstPacket_;
    // The marker stays in the list, so later reads also answer -1 until a flush.
    if (node->endOfStream) return -1;
    firstPacket_ = node->next;
    if (!firstPacket_) lastPacket_ = nullptr;
    byteSize_ -= static_cast<std::uint32_t>(node->packet->size);
    // Releases what the caller's packet still holds, as the move overwrites it without freeing.
    av_packet_unref(packet);
    av_packet_move_ref(packet, node->packet);
    av_packet_free(&node->packet);
    delete node;
    return 1;
}

void KZPacketQueue::close() {
    std::lock_guard lock(mutex_);
    isClosed_ = true;
    condition_.notify_one();
}

void KZPacketQueue::flush() {
    std::lock_guard lock(mutex_);
    flushLocked();
}

// The caller must hold mutex_.
void KZPacketQueue::flushLocked() {
    while (firstPacket_) {
        KZPacket* node = firstPacket_;
        firstPacket_ = node->next;
        av_packet_free(&node->packet);
        delete node;
    }
    lastPacket_ = nullptr;
    byteSize_ = 0;
}

bool KZPacketQueue::hasReachedHighwaterByteCount(std::uint32_t limit) {
    std::lock_guard lock(mutex_);
    // A limit of 0 means none, and reaching the limit is not passing it: with 150 bytes queued in
    // an open queue, 150 answers false and 149 true. A closed queue answers true whatever the
    // limit.
    return (limit != 0 && byteSize_ > limit) || isClosed_;
}

bool KZPacketQueue::isEmpty() {
    std::lock_guard lock(mutex_);
    return byteSize_ == 0;
}

std::uint32_t KZPacketQueue::byteSize() {
    std::lock_guard lock(mutex_);
    return byteSize_;
}

std::string KZPacketQueue::name() {
    std::lock_guard lock(mutex_);
    return name_;
}

void KZPacketQueue::setName(const std::string& name) {
    std::lock_guard lock(mutex_);
    name_ = name;
}
