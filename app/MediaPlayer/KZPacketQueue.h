#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

extern "C" {
#include <libavcodec/packet.h>
}

// One node of a packet queue: a packet the queue holds a reference of, or an end-of-stream mark.
struct KZPacket {
    AVPacket* packet = nullptr;  // none for an end-of-stream mark
    KZPacket* next = nullptr;
    int endOfStream = 0;
};

// The blocking queue through which the demuxer hands packets to one decoder thread. Any number of
// producers, one consumer. The queue owns what it holds: a packet taken out passes to the caller.
class KZPacketQueue {
public:
    KZPacketQueue() = default;
    ~KZPacketQueue();
    KZPacketQueue(const KZPacketQueue&) = delete;
    KZPacketQueue& operator=(const KZPacketQueue&) = delete;

    // Queues the packet, or an end-of-stream mark for none. Not by reference, the queue takes the packet
    // over (made to own its data first; the caller's packet is left blank). By reference, the queue adds a
    // reference of its own and the caller's packet is untouched. A closed queue takes nothing and answers
    // 0; otherwise 0, or the library's error with nothing queued.
    int addPacket(AVPacket* packet, bool byReference);
    // 1 with the head packet moved into `packet` (which the caller unreferences); 0 when empty and not
    // waiting; -1 when closed (even with packets queued) or at an end-of-stream mark, which stays queued.
    int getFirstPacket(AVPacket* packet, bool waitUntilPacketArrived);
    void close();
    // Drops every node, end-of-stream marks included; a closed queue stays closed.
    void flush();
    // Above a limit other than 0, or closed.
    bool hasReachedHighwaterByteCount(std::uint32_t limit);
    // No payload bytes queued (marks and empty packets do not count).
    bool isEmpty();
    std::uint32_t byteSize();

    std::string name();
    void setName(const std::string& name);

private:
    void flushLocked();

    KZPacket* firstPacket_ = nullptr;
    KZPacket* lastPacket_ = nullptr;
    std::uint32_t byteSize_ = 0;
    bool isClosed_ = false;
    std::string name_;
    std::mutex mutex_;
    std::condition_variable condition_;
};
