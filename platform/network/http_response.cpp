/*
 * Serves a body from memory or from an open file, in pieces, each response keeping its own offset
 * that moves only by what was handed out. For both, an empty piece means the end, as neither ever
 * has to wait for data.
 */
#include "platform/network/http_response.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

NSData HTTPDataResponse::readBytesOfLength(std::size_t length) {
    if (offset_ >= data_.size()) return {};
    const std::size_t count = std::min<std::uint64_t>(length, data_.size() - offset_);
    NSData piece(data_.begin() + static_cast<std::ptrdiff_t>(offset_),
                 data_.begin() + static_cast<std::ptrdiff_t>(offset_ + count));
    offset_ += count;
    return piece;
}

HTTPFileResponse::HTTPFileResponse(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // Opening a directory read-only succeeds, so the type is checked on the open descriptor;
    // anything but a regular file is dropped.
    if (fd_ >= 0 && (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ >= 0) length_ = static_cast<std::uint64_t>(info.st_size);
}

HTTPFileResponse::~HTTPFileResponse() {
    if (fd_ >= 0) ::close(fd_);
}

NSData HTTPFileResponse::readBytesOfLength(std::size_t length) {
    if (fd_ < 0 || offset_ >= length_) return {};
    NSData piece(std::min<std::uint64_t>(length, length_ - offset_));
    // Reads at offset_ and leaves the descriptor's own position alone.
    const ssize_t got = ::pread(fd_, piece.data(), piece.size(), static_cast<off_t>(offset_));
    if (got <= 0) {
        // The file shrank under us: nothing more will come.
        length_ = offset_;
        return {};
    }
    piece.resize(static_cast<std::size_t>(got));
    offset_ += piece.size();
    return piece;
}
