/*
 * Carries out file operations on plain paths through the standard filesystem library and stat
 * calls, turning failures into POSIX errors where the caller passes an error pointer. The manager
 * keeps no state, so one shared instance serves every caller. Removing, moving and copying check
 * for existence first, without following links, since the library calls alone would treat a
 * missing source or an existing target differently.
 */
#include "platform/foundation/ns_file_manager.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/foundation/file_io.h"

namespace fs = std::filesystem;

namespace {
// An error code of 0 would read as success, so EIO takes its place. The result is always false, so
// callers can return it directly.
bool fail(NSErrorPtr* error, const std::error_code& ec, const std::string& path) {
    if (error) *error = posixError(ec.value() ? ec.value() : EIO, path);
    return false;
}
}  // namespace

NSFileManager& NSFileManager::defaultManager() {
    static NSFileManager manager;
    return manager;
}

bool NSFileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) const {
    struct stat st {};
    // stat() follows links, so a dangling link counts as missing. On failure isDirectory is left
    // untouched.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

bool NSFileManager::createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                                          NSErrorPtr* error) const {
    std::error_code ec;
    if (withIntermediateDirectories) {
        // The library's result is ignored because it is false when the folder already exists,
        // which is a success here. The check below then makes sure that the path really is a
        // folder.
        fs::create_directories(path, ec);
        if (ec) return fail(error, ec, path);
        if (!fs::is_directory(path, ec)) return fail(error, std::make_error_code(std::errc::not_a_directory), path);
        return true;
    }
    // Without intermediate folders, an existing folder is a failure: the library returns false
    // with no error set, and file_exists fills the gap.
    if (!fs::create_directory(path, ec)) {
        return fail(error, ec ? ec : std::make_error_code(std::errc::file_exists), path);
    }
    return true;
}

std::optional<std::vector<std::string>> NSFileManager::contentsOfDirectoryAtPath(const std::string& path,
                                                                                 NSErrorPtr* error) const {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) {
        fail(error, ec, path);
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        names.push_back(it->path().filename().string());
    }
    return names;
}

bool NSFileManager::removeItemAtPath(const std::string& path, NSErrorPtr* error) const {
    std::error_code ec;
    // The link itself is examined, so a dangling link can still be removed. The check is needed
    // because remove_all() treats a missing path as success with nothing removed.
    if (!fs::exists(fs::symlink_status(path, ec))) {
        return fail(error, std::make_error_code(std::errc::no_such_file_or_directory), path);
    }
    fs::remove_all(path, ec);
    if (ec) return fail(error, ec, path);
    return true;
}

bool NSFileManager::moveItemAtPath(const std::string& source, const std::string& destination,
                                   NSErrorPtr* error) const {
    std::error_code ec;
    // A rename would silently replace an existing file, so the destination is checked first. A
    // dangling link there also counts as existing.
    if (fs::exists(fs::symlink_status(destination, ec))) {
        return fail(error, std::make_error_code(std::errc::file_exists), destination);
    }
    fs::rename(source, destination, ec);
    // A rename cannot cross file systems, so the item is copied and the source then deleted. The
    // source is removed only after the whole copy succeeded; a failed copy may leave part of the
    // destination behind.
    if (ec == std::errc::cross_device_link) {
        ec.clear();
        fs::copy(source, destination, fs::copy_options::recursive, ec);
        if (!ec) fs::remove_all(source, ec);
    }
    if (ec) return fail(error, ec, source);
    return true;
}

bool NSFileManager::copyItemAtPath(const std::string& source, const std::string& destination,
                                   NSErrorPtr* error) const {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(destination, ec))) {
        return fail(error, std::make_error_code(std::errc::file_exists), destination);
    }
    fs::copy(source, destination, fs::copy_options::recursive, ec);
    if (ec) return fail(error, ec, source);
    return true;
}

std::optional<ValueDictionary> NSFileManager::attributesOfItemAtPath(const std::string& path,
                                                                     NSErrorPtr* error) const {
    struct stat st {};
    // lstat() describes a link rather than its target, which is what makes the symbolic link type
    // below reachable.
    if (::lstat(path.c_str(), &st) != 0) {
        if (error) *error = posixError(errno, path);
        return std::nullopt;
    }
    // Anything else, such as a socket, pipe or device, is reported as unknown.
    const char* type = S_ISREG(st.st_mode)   ? NSFileTypeRegular
                       : S_ISDIR(st.st_mode) ? NSFileTypeDirectory
                       : S_ISLNK(st.st_mode) ? NSFileTypeSymbolicLink
                                             : NSFileTypeUnknown;
    // The nanoseconds become a fraction: 10 s and 500000000 ns give 10.5.
    double modified = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
    return ValueDictionary{
        {NSFileSize, Value(static_cast<long long>(st.st_size))},
        {NSFileModificationDate, Value(NSDate::dateWithTimeIntervalSince1970(modified))},
        {NSFileSystemFileNumber, Value(static_cast<long long>(st.st_ino))},
        {NSFileType, Value(type)},
    };
}

// The enumerator opens the folder in its constructor, so the handler may already be called before
// this returns. The result is never null, even for a folder that cannot be opened.
std::unique_ptr<NSDirectoryEnumerator> NSFileManager::enumeratorAtURL(const NSURL& url,
                                                                      const std::vector<std::string>& keys,
                                                                      unsigned options,
                                                                      NSDirectoryEnumerator::ErrorHandler errorHandler) const {
    return std::make_unique<NSDirectoryEnumerator>(url, keys, options, std::move(errorHandler));
}

std::optional<NSData> NSFileManager::contentsAtPath(const std::string& path) const {
    return readFileContents(path);
}

bool NSFileManager::createFileAtPath(const std::string& path, const NSData& contents) const {
    return writeFileContentsAtomically(path, contents);
}
