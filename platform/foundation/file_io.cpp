/*
 * Reads whole files into memory and replaces whole files by writing a temporary sibling and
 * renaming it into place. Writing without a mode takes the permission bits from the process's
 * umask and hands over to the variant with a mode, which does the work. The cleanup function
 * recognises leftovers by the same suffix and random length that the writer uses, so the two must
 * change together.
 */
#include "platform/foundation/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

unsigned processUmask() {
    // umask() itself sets the mask; changing it even for a moment would race the process's other threads.
    std::FILE* status = std::fopen("/proc/self/status", "re");
    // When the status file can't be opened or has no such line, 077 stays, which gives new files
    // 0600.
    if (!status) return 077;
    unsigned mask = 077;
    char line[128];
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    std::fclose(status);
    return mask & 0777;
}

std::optional<NSData> readFileContents(const std::string& path, NSErrorPtr* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = posixError(errno, path);
        return std::nullopt;
    }
    NSData data;
    std::vector<uint8_t> chunk(65536);
    // Reads until end of file without asking for a size first; an empty file gives empty data, not
    // null.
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
    // A umask of 022 gives 0666 & ~022 = 0644. It is applied here because fchmod, unlike open,
    // ignores the umask.
    return writeFileContentsAtomicallyWithMode(path, data, 0666 & ~processUmask(), error);
}

namespace {
constexpr const char* kTemporarySuffix = ".tmp-";
constexpr std::size_t kTemporaryRandomLength = 6;  // the XXXXXX that mkostemp fills
}  // namespace

bool writeFileContentsAtomicallyWithMode(const std::string& path, const NSData& data, unsigned mode, NSErrorPtr* error) {
    std::string temporary = path + kTemporarySuffix + std::string(kTemporaryRandomLength, 'X');
    // mkostemp overwrites the X's in place, so from here on the string holds the real name.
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
    // From here the first failure is kept and later steps are skipped, except close. fsync comes
    // before rename so that a crash can't leave the target's name on unwritten data.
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

void removeLeftoverAtomicWriteTemporaries(const std::string& path) {
    const std::filesystem::path target(path);
    const std::string prefix = target.filename().string() + kTemporarySuffix;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        // For notes.txt the prefix has 14 characters, so only 20-character names pass:
        // notes.txt.tmp-aB3xZ9 goes, notes.txt.tmp-old stays.
        if (name.size() != prefix.size() + kTemporaryRandomLength || name.compare(0, prefix.size(), prefix) != 0) continue;
        const bool random = std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                                        [](unsigned char c) { return std::isalnum(c) != 0; });
        std::error_code ignored;
        if (random && entry.is_regular_file(ignored)) std::filesystem::remove(entry.path(), ignored);
    }
}
