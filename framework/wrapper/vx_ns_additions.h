// Helpers of the framework wrapper over the platform's URLs, texts and notifications, a
// process-wide temporary folder, and the framework's load entry.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

// "Mirovo" and the seconds since 1970 modulo 99999, inside the app's temporary folder, made 0700;
// the temporary folder itself when it cannot be made. Made once.
std::string VXTemporaryDirectory();
// Called once at start-up so that the framework is present; does nothing.
void loadVortaneLib();

// URL additions.
std::string displayTitle(const NSURL& url);
std::string extension(const NSURL& url);
// The query's key and value pairs, none without a query (or when a pair holds a double quote).
std::optional<ValueDictionary> parseQueryString(const NSURL& url);
bool isContextURL(const NSURL& url);
// A file URL as it stands; else the URL's text, written into the temporary folder under the URL's
// last path component (a plain name only) and that file's URL; none on failure.
std::optional<NSURL> localURLforURL(const NSURL& url);
std::optional<NSURL> URLWithUserString(const std::optional<std::string>& text);
// A path with every byte outside the unreserved set and "/" written as %XX.
std::string percentEscapedPath(const std::string& path);

// Text additions.
std::string stringWithBytesDisplayForInt(int bytes);
// UTF-8, else Windows-1252, else the empty text.
std::string stringWithUnknownEncodingData(const NSData& data);
std::string stringWithUnknownEncodingCString(const char* text);
std::string stringWithUnknownEncodingCString(const char* text, size_t length);
// Texts in a named encoding ("windows-1252", "macintosh", ...) to and from UTF-8: a length-prefixed
// (Pascal) string, a C string, and a Pascal string into 256 bytes (its first byte 0 when the
// conversion fails or the text does not fit).
std::optional<std::string> stringWithPascalString(const uint8_t* pascal, const std::string& encoding);
std::optional<std::string> stringWithCString(const char* text, const std::string& encoding);
bool getPascalString(const std::string& text, uint8_t (&pascal)[256], const std::string& encoding);
std::string stringWithFileTypeForPath(const std::string& path);
std::string stringOfHexWithData(const NSData& data, bool readable);
std::string stringWithBCDVersion(uint16_t version);
std::string stringWithUCS2Representation(const std::string& text);
std::string displayPathOrURL(const std::string& text);
bool pathExists(const std::string& path);
bool filePathExists(const std::string& path);
bool directoryPathExists(const std::string& path);
std::string stringByTrimmingWhitespace(const std::string& text);
std::string stringByRemovingReturns(const std::string& text);
std::string stringByNormalizingReturns(const std::string& text);
int compareVortaneVersionString(const std::string& text, const std::string& other);
bool containsVortaneVersion(const std::string& text, int* major, int* minor, int* release, int* build);

// One row of a notification table: the operation and the notification's name.
struct VXNotificationRecord {
    std::function<void(const NSNotification&)> selector;
    const char* name;
    uint8_t flag;
};
// Registers the observer for each row until one without an operation.
void addVXNotificationRecords(const VXNotificationRecord* records, const void* observer, const Value& object);
