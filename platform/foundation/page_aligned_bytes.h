// A byte buffer that starts on a 4 KiB boundary, for the buffers a stream copies whole pieces
// through. The processor's string copy, which memcpy uses for pieces of this size, runs up to
// twenty times slower when the target lies 1 to 31 bytes past the source modulo 4 KiB; two
// buffers from the heap are often exactly 16 bytes apart that way (and file pages always start on
// the boundary), so a read into such a buffer or a copy between two of them could take the slow
// path for a whole transfer. Starting every such buffer on the boundary keeps them apart by whole
// pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

class PageAlignedBytes {
public:
    static constexpr std::size_t kAlignment = 4096;

    PageAlignedBytes() = default;
    explicit PageAlignedBytes(std::size_t size) { resize(size); }

    // Makes a buffer of the size (contents undefined), or none for 0.
    void resize(std::size_t size)
    {
        bytes_.reset(size ? new (std::align_val_t{kAlignment}) std::uint8_t[size] : nullptr);
        size_ = size;
    }
    void clear() { resize(0); }

    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }

private:
    struct Delete {
        void operator()(std::uint8_t* p) const { ::operator delete[](p, std::align_val_t{kAlignment}); }
    };
    std::unique_ptr<std::uint8_t[], Delete> bytes_;
    std::size_t size_ = 0;
};
