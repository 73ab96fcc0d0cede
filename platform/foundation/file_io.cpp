#include "platform/foundation/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

std::optional<NSData> readFileContents(const std::string& path, NSErrorPtr* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = posixError(errno, path);
        return std::nullopt;
    }
    NSData data;
    std::vector<uint8_t> chunk(65536);
    for (;;) {
        ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            int saved = errno;
            ::close(fd);
            if (error) *error = posixError(saved, path);
            return std::nullopt;
        }
        if (n == 0) break;
        data.insert(data.end(), chunk.begin(), chunk.begin() + n);
    }
    ::close(fd);
    return data;
}

bool writeFileContentsAtomically(const std::string& path, const NSData& data, NSErrorPtr* error) {
    return writeFileContentsAtomicallyWithMode(path, data, 0644, error);
}

bool writeFileContentsAtomicallyWithMode(const std::string& path, const NSData& data, unsigned mode, NSErrorPtr* error) {
    std::string temporary = path + ".tmp-XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = posixError(errno, path);
        return false;
    }
    std::size_t written = 0;
    while (written < data.size()) {
        ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            int saved = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            if (error) *error = posixError(saved, path);
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    int saved = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
    if (saved == 0 && ::fsync(fd) != 0) saved = errno;
    if (::close(fd) != 0 && saved == 0) saved = errno;
    if (saved == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) saved = errno;
    if (saved != 0) {
        ::unlink(temporary.c_str());
        if (error) *error = posixError(saved, path);
        return false;
    }
    return true;
}
