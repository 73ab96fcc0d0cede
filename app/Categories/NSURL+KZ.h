#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

// The app's folders under its home, each computed once per process (any thread). Folder URLs are
// directory file URLs.
NSURL sandboxDocumentsDirectoryURL();                         // home/Documents
NSURL sandboxDocumentsDownloadsDirectoryURL();                // home/Documents/Downloads, created
NSURL sandboxDocumentsDownloadsHubDirectoryURL();             // home/Documents/Downloads/Hub, created
NSURL sandboxLibraryApplicationSupportImagesDirectoryURL();   // home/Library/Application Support/Images
NSURL sandboxLibraryCachesDirectoryURL();                     // home/Library/Caches
NSURL sandboxLibraryCachesImagesDirectoryURL();               // home/Library/Caches/Images
NSURL sandboxLibraryUserCachesDirectoryURL();                 // home/Library/UserCaches
NSURL sandboxTemporaryHubServerDirectoryURL();                // the temporary folder/HubServer
// Where the ".mp4" and ".mp3" shadow files of document-folder items live: home/Library/Caches.
NSURL shadowDirectory();

// home/Documents/Downloads/name, created when missing (not cached); null when the name is not a
// single path component.
NSURL downloadsDirectoryWithSubdirectory(const std::string& name);

// The platform's search-path directory numbers.
enum NSSearchPathDirectory {
    NSApplicationDirectory = 1,
    NSLibraryDirectory = 5,
    NSDocumentDirectory = 9,
    NSAutosavedInformationDirectory = 11,
    NSDesktopDirectory = 12,
    NSCachesDirectory = 13,
    NSApplicationSupportDirectory = 14,
    NSDownloadsDirectory = 15,
    NSMoviesDirectory = 17,
    NSMusicDirectory = 18,
    NSPicturesDirectory = 19,
};
// The user-domain folders of a directory number under the app home; empty for numbers without one.
std::vector<NSURL> allURLsForDirectory(int directory);
NSURL firstURLForDirectory(int directory);

// Marks a file as excluded from (or included in) backups: the extended attribute
// "user.com.apple.MobileBackup" of one byte, 1 or 0. Errors are ignored.
void updateBackupFlagForFileURL(const NSURL& url, bool excludeFromBackup);
// Truncates a file at an offset; false with "File does not exist" or the system's error.
bool truncateFileAtURL(const NSURL& url, std::uint64_t offset, NSErrorPtr* error);
// Moves a file into a folder under the suggested name's last path component, or the first free
// "name-1.ext", "name-2.ext"...; a new unique name for an empty, "." or ".." name. Returns the
// destination path, or null with the error.
std::optional<std::string> moveFile(const std::string& source, const std::string& directory,
                                     const std::string& suggestedFileName, NSErrorPtr* error);

bool fileExists(const NSURL& url);           // a "file" URL whose path exists
bool deleteFile(const NSURL& url);           // true when something was there and is gone
bool moveFileToURL(const NSURL& url, const NSURL& destination);
// This URL's path relative to another's ("../../d/e" for /a/d/e against /a/b/c).
std::string pathRelativeToURL(const NSURL& url, const NSURL& other);

// Query parameters. Parts without "=" are names with an empty value; names and values are trimmed,
// values lose one pair of surrounding double quotes, and a later name replaces an earlier one.
// Unescaping happens last; a part that is not valid percent-encoded UTF-8 stays as written.
ValueDictionary urlParametersAsDictionaryReplacingEscapes(const NSURL& url, bool replaceEscapes);
std::optional<std::string> valueForParameter(const NSURL& url, const std::string& name, bool replaceEscapes);
std::optional<std::string> valueForParameter(const NSURL& url, const std::string& name);
// The string with "?" or "&" and the fully URL-encoded "name=value" pairs appended.
std::string stringByAppendingEncodedURLParams(const ValueDictionary& params, const std::string& urlString);
NSURL URLByAddingQueryParams(const NSURL& url, const ValueDictionary& params);
NSURL URLByRemovingQueryParams(const NSURL& url, const std::vector<std::string>& names);
// The parameters as written, sorted by name (byte order), joined by "&"; null without a query.
std::optional<std::string> sortedQuery(const NSURL& url);
// A URL from text as a user typed it: scheme, host, port, the path with characters that a URL may
// not hold escaped, and the query re-encoded; user, password and fragment dropped. Null without
// "scheme://host".
NSURL encodedURLWithString(const std::string& text);

// A stored "file" or "sbx" URL moved into the current home: the part from its last "Documents/"
// (else "Library/") on, under the home. Other URLs, and tails with a ".." component, unchanged.
NSURL sandboxFileURLWithCurrentAppContainerUUID(const NSURL& url);
// The same move; none for a URL it leaves unchanged.
std::optional<NSURL> movedSandboxFileURL(const NSURL& url);

bool isYoutubeURL(const NSURL& url);
std::optional<std::string> YouTubeVideoID(const NSURL& url);

// "sbs://item/<path relative to Documents, fully URL-encoded>" of a file URL.
NSURL sbsURL(const NSURL& fileURL);
// The URL's path without its leading "/".
std::string sbsPath(const NSURL& url);
// For an "sbs" URL (any case): the file under Documents, or its ".mp4"/".mp3" shadow file; null for
// other schemes and for item paths with a ".." component, an absolute path or a NUL.
NSURL sbsLocalURL(const NSURL& url);
NSURL sbsMp4URL(const NSURL& url);
NSURL sbsMp3URL(const NSURL& url);
