/*
 * Walks a folder tree with a stack of open directory handles, one for each folder on the way down
 * to the current entry. Each step of nextObject() reads one name from the top handle, stats it,
 * and only notes a folder for descent; the next call opens it. That delay keeps the top handle on
 * the current entry's own folder, which resourceValue() relies on, and gives skipDescendants() its
 * chance to act. The free functions answer the same keys for single URLs and share valueFor() with
 * the walk.
 */
#include "platform/foundation/ns_directory_enumerator.h"

#include <limits.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The stat data must come from a call that does not follow links, or a link would report its
// target's type. Only readability uses the path, and access() does follow links.
Value valueFor(const std::string& key, const std::string& path, const struct stat& st) {
    if (key == NSURLIsReadableKey) return Value(::access(path.c_str(), R_OK) == 0);
    if (key == NSURLIsRegularFileKey) return Value(S_ISREG(st.st_mode));
    if (key == NSURLIsDirectoryKey) return Value(S_ISDIR(st.st_mode));
    if (key == NSURLIsSymbolicLinkKey) return Value(S_ISLNK(st.st_mode));
    // A folder or link fails this test and falls through to the none value at the end.
    if (key == NSURLFileSizeKey && S_ISREG(st.st_mode)) return Value(static_cast<long long>(st.st_size));
    if (key == NSURLContentModificationDateKey)
        return Value(NSDate::dateWithTimeIntervalSince1970(static_cast<double>(st.st_mtim.tv_sec) +
                                                           st.st_mtim.tv_nsec / 1e9));
    if (key == NSURLFileResourceIdentifierKey) return Value(static_cast<unsigned long long>(st.st_ino));
    return Value();
}

std::string joined(const std::string& folder, const char* name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    return path += name;
}

}  // namespace

bool NSURLGetResourceValue(const NSURL& url, const std::string& key, Value& value, NSErrorPtr* error) {
    value = Value();
    const std::string path = url.path();
    if (url.isFileURL() && !path.empty() && key == NSURLIsReadableKey) {
        // One call answers both whether the item is there and whether it can be read.
        if (::access(path.c_str(), R_OK) == 0) {
            value = Value(true);
            return true;
        }
        // Any other failure, such as EACCES, counts as an item that cannot be read: the call
        // succeeds with false. A dangling link gives ENOENT and fails here, though lstat() below
        // would find it for other keys.
        if (errno != ENOENT && errno != ENOTDIR) {
            value = Value(false);
            return true;
        }
        if (error) *error = posixError(errno, path);
        return false;
    }
    struct stat st {};
    if (!url.isFileURL() || path.empty() || ::lstat(path.c_str(), &st) != 0) {
        if (error) *error = posixError(url.isFileURL() ? errno : EINVAL, path);
        return false;
    }
    value = valueFor(key, path, st);
    return true;
}

NSURL NSURLByResolvingSymlinksInPath(const NSURL& url) {
    if (!url.isFileURL() || url.path().empty()) return url;
    char resolved[PATH_MAX];
    if (!::realpath(url.path().c_str(), resolved)) return url;
    struct stat st {};
    // The folder flag is worked out afresh from the resolved path, so a link to a folder yields a
    // URL ending in a slash.
    const bool isDirectory = ::stat(resolved, &st) == 0 && S_ISDIR(st.st_mode);
    return NSURL::fileURLWithPathIsDirectory(resolved, isDirectory);
}

NSDirectoryEnumerator::NSDirectoryEnumerator(const NSURL& directoryURL, std::vector<std::string> keys,
                                             unsigned options, ErrorHandler errorHandler)
    : keys_(std::move(keys)), options_(options), errorHandler_(std::move(errorHandler)) {
    // The root is opened here, so the error handler can run before the constructor returns. If
    // that fails the walk is over, whatever the handler answers; a URL that is not a file URL ends
    // it without calling the handler.
    if (!directoryURL.isFileURL() || !open(directoryURL.path())) stopped_ = true;
}

NSDirectoryEnumerator::~NSDirectoryEnumerator() {
    // Handles are left on the stack when a walk is abandoned or stopped early.
    for (auto& folder : folders_) ::closedir(folder.handle);
}

bool NSDirectoryEnumerator::open(const std::string& path) {
    DIR* handle = ::opendir(path.c_str());
    if (!handle) return reportError(path, errno);
    folders_.push_back({handle, path});
    return true;
}

// Without a handler the walk goes on. The result is always false, so that open() can return it
// directly.
bool NSDirectoryEnumerator::reportError(const std::string& path, int errorNumber) {
    if (errorHandler_ && !errorHandler_(NSURL::fileURLWithPathIsDirectory(path, false), posixError(errorNumber, path)))
        stopped_ = true;
    return false;
}

Value NSDirectoryEnumerator::resourceValue(const std::string& key) const {
    if (level_ == 0 || folders_.empty() || std::find(keys_.begin(), keys_.end(), key) == keys_.end()) return Value();
    // Asked of the folder's descriptor and the name, which spares the walk of the whole path.
    if (key == NSURLIsReadableKey)
        return Value(::faccessat(::dirfd(folders_.back().handle), currentName_.c_str(), R_OK, 0) == 0);
    // The bare name is enough here, since valueFor() uses its path only for readability, handled
    // above.
    return valueFor(key, currentName_, current_);
}

void NSDirectoryEnumerator::skipDescendants() {
    descendInto_.clear();
}

NSURL NSDirectoryEnumerator::nextObject() {
    if (!descendInto_.empty()) {
        std::string folder = std::move(descendInto_);
        // A moved-from string has no guaranteed content, so it is cleared explicitly; otherwise
        // the folder might be entered again.
        descendInto_.clear();
        if (!stopped_) open(folder);
    }
    while (!stopped_ && !folders_.empty()) {
        Folder& top = folders_.back();
        // readdir() returns null both at the end and on failure; only errno, cleared beforehand,
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(top.handle);
        if (!entry) {
            if (errno != 0) reportError(top.path, errno);
            ::closedir(top.handle);
            folders_.pop_back();
            continue;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        // Skipping before the descent is noted leaves out everything below a hidden folder too.
        if ((options_ & NSDirectoryEnumerationSkipsHiddenFiles) && name[0] == '.') continue;
        const std::string path = joined(top.path, name);
        // Links are not followed, so a link to a folder is listed but never entered, and a link
        // cannot lead the walk in a circle.
        if (::fstatat(::dirfd(top.handle), name, &current_, AT_SYMLINK_NOFOLLOW) != 0) {
            reportError(path, errno);
            continue;
        }
        currentName_ = name;
        const bool isDirectory = S_ISDIR(current_.st_mode);
        // With only the root open this is 1; inside root/sub two handles are open and it is 2.
        level_ = folders_.size();
        if (isDirectory && !(options_ & NSDirectoryEnumerationSkipsSubdirectoryDescendants)) descendInto_ = path;
        return NSURL::fileURLWithPathIsDirectory(path, isDirectory);
    }
    // Level 0 marks that there is no current entry, which makes resourceValue() answer none.
    level_ = 0;
    return NSURL();
}
