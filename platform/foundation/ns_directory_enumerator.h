#pragma once

// Walking a folder tree with resource values read once per entry, and reading the resource
// values of single file URLs.

#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

// Resource keys. A symbolic link answers for itself (neither a regular file nor a folder), except
// for readability, which is its target's.
inline const char* const NSURLIsReadableKey = "NSURLIsReadableKey";
inline const char* const NSURLIsRegularFileKey = "NSURLIsRegularFileKey";
inline const char* const NSURLIsDirectoryKey = "NSURLIsDirectoryKey";
inline const char* const NSURLIsSymbolicLinkKey = "NSURLIsSymbolicLinkKey";
// Regular files only.
inline const char* const NSURLFileSizeKey = "NSURLFileSizeKey";
// The modification date, and the file system's file number (an integer).
inline const char* const NSURLContentModificationDateKey = "NSURLContentModificationDateKey";
inline const char* const NSURLFileResourceIdentifierKey = "NSURLFileResourceIdentifierKey";

enum NSDirectoryEnumerationOptions : unsigned {
    NSDirectoryEnumerationSkipsSubdirectoryDescendants = 1 << 0,
    NSDirectoryEnumerationSkipsHiddenFiles = 1 << 2,
};

// Reads one resource value of a file URL. True when the item could be read; the value is none
// for a key the item has no value for (a folder's size, an unknown key).
bool NSURLGetResourceValue(const NSURL& url, const std::string& key, Value& value, NSErrorPtr* error = nullptr);
// The file URL with every symbolic link of its path resolved; the URL itself when it is not a
// file URL or its path cannot be resolved (a dangling link).
NSURL NSURLByResolvingSymlinksInPath(const NSURL& url);

// Lists every entry below a folder, depth first, in the order the system lists each folder.
// The values of the keys asked for are read while listing and kept for the current entry.
class NSDirectoryEnumerator {
public:
    // Called with the URL that could not be read; true goes on with the next entry.
    using ErrorHandler = std::function<bool(const NSURL& url, const NSErrorPtr& error)>;

    NSDirectoryEnumerator(const NSURL& directoryURL, std::vector<std::string> keys, unsigned options,
                          ErrorHandler errorHandler);
    ~NSDirectoryEnumerator();
    NSDirectoryEnumerator(const NSDirectoryEnumerator&) = delete;
    NSDirectoryEnumerator& operator=(const NSDirectoryEnumerator&) = delete;

    // The next entry's URL (folders end in "/"); null at the end.
    NSURL nextObject();
    // Does not descend into the folder nextObject() returned last.
    void skipDescendants();
    // The value of one of the keys asked for, of the entry nextObject() returned last: taken from
    // what the listing read, except readability, which costs a call of its own at each ask; none
    // for a key not asked for or that the entry has no value for.
    Value resourceValue(const std::string& key) const;
    // Folder depth of the last entry: 1 for the entries of the folder itself.
    std::size_t level() const { return level_; }

private:
    struct Folder {
        DIR* handle;
        std::string path;
    };

    bool open(const std::string& path);
    bool reportError(const std::string& path, int errorNumber);

    std::vector<std::string> keys_;
    unsigned options_;
    ErrorHandler errorHandler_;
    std::vector<Folder> folders_;
    std::string descendInto_;  // folder of the last entry, entered at the next call
    std::string currentName_;  // name of the last entry in the folder on top
    struct stat current_ {};
    std::size_t level_ = 0;
    bool stopped_ = false;
};
