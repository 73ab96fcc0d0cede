/*
 * Wraps one file descriptor, which the handle owns from construction until closeFile() or
 * destruction. A descriptor of -1 means closed, and each operation checks for it first and reports
 * failure.
 */
#include "platform/foundation/ns_file_handle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

NSErrorPtr errnoError(int code, const std::string& path) {
    ValueDictionary info{{NSLocalizedDescriptionKey, Value(std::string(std::strerror(code)))}};
    if (!path.empty()) info[NSFilePathErrorKey] = Value(path);
    return NSError::errorWithDomain(NSPOSIXErrorDomain, code, std::move(info));
}

}  // namespace

std::shared_ptr<NSFileHandle> NSFileHandle::fileHandleForWritingAtPath(const std::string& path, NSErrorPtr* error) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) {
        if (error) *error = errnoError(errno, path);
        return nullptr;
    }
    return std::make_shared<NSFileHandle>(descriptor);
}

NSFileHandle::~NSFileHandle() { closeFile(); }

// Moving by zero from the current position only asks where it is. Failure also gives 0, the same
// as the start of the file.
std::uint64_t NSFileHandle::offsetInFile() const {
    const off_t offset = descriptor_ < 0 ? -1 : ::lseek(descriptor_, 0, SEEK_CUR);
    return offset < 0 ? 0 : static_cast<std::uint64_t>(offset);
}

bool NSFileHandle::seekToFileOffset(std::uint64_t offset) {
    return descriptor_ >= 0 && ::lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

std::uint64_t NSFileHandle::seekToEndOfFile() {
    const off_t offset = descriptor_ < 0 ? -1 : ::lseek(descriptor_, 0, SEEK_END);
    return offset < 0 ? 0 : static_cast<std::uint64_t>(offset);
}

bool NSFileHandle::writeData(const std::uint8_t* bytes, std::size_t length, NSErrorPtr* error) {
    if (descriptor_ < 0) {
        if (error) *error = errnoError(EBADF, "");
        return false;
    }
    std::size_t written = 0;
    while (written < length) {
        const ssize_t n = ::write(descriptor_, bytes + written, length - written);
        // A signal interrupted the call before anything was written, so the same range is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing is reported as a full disk, which keeps the loop from
            // spinning. Bytes accepted by earlier passes stay in the file.
            if (error) *error = errnoError(n < 0 ? errno : ENOSPC, "");
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

bool NSFileHandle::truncateFileAtOffset(std::uint64_t offset) {
    if (descriptor_ < 0 || ::ftruncate(descriptor_, static_cast<off_t>(offset)) != 0) return false;
    // ftruncate() leaves the offset where it was, so it is moved separately.
    return seekToFileOffset(offset);
}

void NSFileHandle::closeFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
    // Resetting makes a second close, or the destructor after an explicit one, do nothing.
    descriptor_ = -1;
}
