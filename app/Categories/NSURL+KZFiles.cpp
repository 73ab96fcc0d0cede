/*
 * Changes files on disk and computes a relative path between two URLs. moveFile and
 * truncateFileAtURL describe a failure through an optional NSErrorPtr, while deleteFile and
 * moveFileToURL return just a bool and first go through fileExists, which turns away URLs that are
 * not file URLs. moveFile settles on a free name in the target folder before it moves anything.
 * pathRelativeToURL touches no file and works on path components alone.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "app/Categories/NSError+KZ.h"
#include "app/Categories/NSURL+KZ.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/ns_uuid.h"

namespace {

std::string uniqueName() { return NSUUID().UUIDString(); }

// Trailing slashes go first, so "dir/sub/" gives "sub" rather than an empty name. A lone "/" stays
// "/" and an empty string stays empty; moveFile replaces both.
std::string lastPathComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// Path components as the platform splits them: a leading "/" is one, empty ones are dropped.
std::vector<std::string> pathComponents(const std::string& path) {
    std::vector<std::string> components;
    if (!path.empty() && path[0] == '/') components.push_back("/");
    std::size_t start = 0;
    // Once the last component is read, end + 1 passes path.size() and ends the loop. "/a/b/" gives
    // "/", "a", "b".
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

}  // namespace

bool truncateFileAtURL(const NSURL& url, std::uint64_t offset, NSErrorPtr* error) {
    std::string path = url.path();
    if (!NSFileManager::defaultManager().fileExistsAtPath(path)) {
        if (error) *error = errorWithKZMessage("File does not exist");
        return false;
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = posixError(errno, path);
        return false;
    }
    // An offset beyond the current size grows the file with zero bytes instead of failing.
    bool truncated = ::ftruncate(fd, static_cast<off_t>(offset)) == 0;
    // close() may overwrite errno, so the value left by ftruncate is saved before it.
    int truncateError = errno;
    ::close(fd);
    if (!truncated) {
        if (error) *error = posixError(truncateError, path);
        return false;
    }
    return true;
}

std::optional<std::string> moveFile(const std::string& source, const std::string& directory,
                                     const std::string& suggestedFileName, NSErrorPtr* error) {
    // Callers may pass in an old error; clearing it means a non-null error after the call belongs
    // to this move.
    if (error) *error = nullptr;
    auto& files = NSFileManager::defaultManager();
    bool isDirectory = false;
    if (!files.fileExistsAtPath(directory, &isDirectory) || !isDirectory) {
        if (error) *error = errorWithKZMessage("Directory [" + directory + "] does not exist");
        return std::nullopt;
    }
    // A downloaded name may carry a path: only its last component counts.
    std::string name = lastPathComponent(suggestedFileName);
    // These names cannot name a new file inside the directory, so a UUID takes their place.
    if (name.empty() || name == "." || name == ".." || name == "/") name = uniqueName();
    std::size_t dot = name.rfind('.');
    // A dot counts only with text on both sides: ".hidden" and "a." have no extension, so a number
    // goes at their very end.
    bool hasExtension = dot != std::string::npos && dot > 0 && dot + 1 < name.size();
    std::string base = hasExtension ? name.substr(0, dot) : name;
    std::string extension = hasExtension ? name.substr(dot + 1) : "";
    std::string destination = NSStringByAppendingPathComponent(directory, name);
    // With "clip.mp4" and "clip-1.mp4" taken, i reaches 2 and the destination becomes
    // "clip-2.mp4".
    for (int i = 1; files.fileExistsAtPath(destination); ++i) {
        std::string candidate = base + "-" + std::to_string(i) + (hasExtension ? "." + extension : "");
        destination = NSStringByAppendingPathComponent(directory, candidate);
    }
    NSErrorPtr moveError;
    if (!files.moveItemAtPath(source, destination, &moveError)) {
        if (error) {
            *error = moveError ? moveError
                               : errorWithKZMessage("Failed to move file: [" + source + "] to directory: [" +
                                                    destination + "]");
        }
        return std::nullopt;
    }
    return destination;
}

bool fileExists(const NSURL& url) {
    return url.isFileURL() && NSFileManager::defaultManager().fileExistsAtPath(url.path());
}

bool deleteFile(const NSURL& url) {
    return fileExists(url) && NSFileManager::defaultManager().removeItemAtPath(url.path());
}

bool moveFileToURL(const NSURL& url, const NSURL& destination) {
    return fileExists(url) && NSFileManager::defaultManager().moveItemAtPath(url.path(), destination.path());
}

// Gives url as seen from other, which counts as a folder. For "/a/d/e" against "/a/b/c" the common
// part is "/" and "a", so two "../" are followed by "d/e". Equal paths give an empty string.
std::string pathRelativeToURL(const NSURL& url, const NSURL& other) {
    auto mine = pathComponents(url.path());
    auto theirs = pathComponents(other.path());
    std::size_t common = 0;
    while (common < mine.size() && common < theirs.size() && mine[common] == theirs[common]) ++common;
    std::string result;
    for (std::size_t i = common; i < theirs.size(); ++i) result += "../";
    for (std::size_t i = common; i < mine.size(); ++i) {
        if (i > common) result += '/';
        result += mine[i];
    }
    return result;
}
