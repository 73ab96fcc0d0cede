#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_directory_enumerator.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/value.h"

inline const char* const NSFileSize = "NSFileSize";
inline const char* const NSFileModificationDate = "NSFileModificationDate";
inline const char* const NSFileSystemFileNumber = "NSFileSystemFileNumber";
inline const char* const NSFileType = "NSFileType";
inline const char* const NSFileTypeRegular = "NSFileTypeRegular";
inline const char* const NSFileTypeDirectory = "NSFileTypeDirectory";
inline const char* const NSFileTypeSymbolicLink = "NSFileTypeSymbolicLink";
inline const char* const NSFileTypeUnknown = "NSFileTypeUnknown";

// File-system operations on paths. Errors are POSIX-domain errors naming the path.
class NSFileManager {
public:
    static NSFileManager& defaultManager();

    bool fileExistsAtPath(const std::string& path, bool* isDirectory = nullptr) const;
    bool createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                               NSErrorPtr* error = nullptr) const;
    // Names of the entries of a folder (no "." or ".."), in the order the system lists them.
    std::optional<std::vector<std::string>> contentsOfDirectoryAtPath(const std::string& path,
                                                                      NSErrorPtr* error = nullptr) const;
    // Removes a file, or a folder with everything in it.
    bool removeItemAtPath(const std::string& path, NSErrorPtr* error = nullptr) const;
    // Fails when the destination exists, as the platform does.
    bool moveItemAtPath(const std::string& source, const std::string& destination, NSErrorPtr* error = nullptr) const;
    bool copyItemAtPath(const std::string& source, const std::string& destination, NSErrorPtr* error = nullptr) const;
    // NSFileSize, NSFileModificationDate, NSFileSystemFileNumber and NSFileType of an item (links not followed).
    std::optional<ValueDictionary> attributesOfItemAtPath(const std::string& path, NSErrorPtr* error = nullptr) const;
    // Walks the folder tree below the URL (see NSDirectoryEnumerator); a folder that cannot be
    // opened is reported to the handler and lists nothing.
    std::unique_ptr<NSDirectoryEnumerator> enumeratorAtURL(const NSURL& url, const std::vector<std::string>& keys,
                                                           unsigned options,
                                                           NSDirectoryEnumerator::ErrorHandler errorHandler = {}) const;
    std::optional<NSData> contentsAtPath(const std::string& path) const;
    bool createFileAtPath(const std::string& path, const NSData& contents) const;
};
