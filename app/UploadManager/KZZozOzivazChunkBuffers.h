#pragma once

// The byte buffers of one chunked upload's chunks, used again from chunk to chunk. A chunk leaves the
// pool while its request, its connection or a retry may still read it, on any thread; the buffer comes
// back here only when the last of them lets it go. Keeping the few buffers an upload needs, instead of
// a fresh megabyte for every chunk, keeps the process's memory at the pool's size: the allocator would
// otherwise hold on to the freed chunks of each thread that released one.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/value.h"

class KZZozOzivazChunkBuffers : public std::enable_shared_from_this<KZZozOzivazChunkBuffers> {
public:
    // At most this many buffers wait to be used again; more come back only when chunks overlap a resend.
    static constexpr std::size_t kKeptBuffers = 3;

    static std::shared_ptr<KZZozOzivazChunkBuffers> make() {
        return std::shared_ptr<KZZozOzivazChunkBuffers>(new KZZozOzivazChunkBuffers());
    }

    // An empty buffer with room for at least the capacity: one that came back when there is one.
    NSData take(std::size_t capacity);
    // The buffer as a chunk: shared and read-only, it comes back here when its last reader lets it go
    // (or is freed, when this set is gone by then).
    std::shared_ptr<const NSData> share(NSData buffer);
    // Whether a buffer is on its way back: none waits here, and more chunks are still read somewhere
    // than the `pooled` ones the upload holds (an accepted chunk whose request is still being let go).
    bool isBufferComingBack(std::size_t pooled) const;
    // Runs, on the releasing thread, each time a buffer came back.
    void setReturnHandler(std::function<void()> handler);

private:
    KZZozOzivazChunkBuffers() = default;
    void giveBack(NSData buffer);

    mutable std::mutex mutex_;
    std::vector<NSData> kept_;
    std::size_t shared_ = 0;  // chunks not yet back
    std::function<void()> returnHandler_;
};
