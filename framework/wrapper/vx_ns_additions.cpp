#include "framework/wrapper/vx_ns_additions.h"

#include <sys/stat.h>
#include <unicode/ucnv.h>

#include <cctype>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "platform/foundation/file_io.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_log.h"
#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/ns_url_connection.h"
#include "platform/foundation/ns_url_request.h"
#include "platform/foundation/strings_file.h"

namespace {

bool IsUnreserved(unsigned char c)
{
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool IsValidUTF8(const uint8_t* bytes, size_t size)
{
    size_t i = 0;
    while (i < size) {
        const uint8_t c = bytes[i];
        size_t extra = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            if (i + k >= size || (bytes[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// The bytes from one encoding in another; none when a name is unknown or a byte or character has
// no counterpart (nothing is substituted).
std::optional<std::string> Converted(const char* to, const char* from, const char* bytes, size_t size)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* source = ucnv_open(from, &status);
    UConverter* target = U_SUCCESS(status) ? ucnv_open(to, &status) : nullptr;
    if (U_SUCCESS(status)) {
        ucnv_setToUCallBack(source, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setFromUCallBack(target, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    std::string out(size * 4 + 4, '\0');
    char* written = out.data();
    const char* read = bytes;
    if (U_SUCCESS(status))
        ucnv_convertEx(target, source, &written, out.data() + out.size(), &read, bytes + size, nullptr, nullptr,
                       nullptr, nullptr, true, true, &status);
    ucnv_close(target);
    ucnv_close(source);
    if (U_FAILURE(status))
        return std::nullopt;
    out.resize(static_cast<size_t>(written - out.data()));
    return out;
}

std::string FromWindows1252(const uint8_t* bytes, size_t size)
{
    return Converted("UTF-8", "windows-1252", reinterpret_cast<const char*>(bytes), size).value_or("");
}

// Up to four integers separated by "."; each entry tells whether a number stood at that place and,
// after it, whether a "." followed.
struct VersionParts {
    int numbers[4] = {};
    bool present[4] = {};
    bool dotAfter[4] = {};
};

VersionParts ReadVersion(const std::string& text)
{
    VersionParts parts;
    size_t i = 0;
    for (int n = 0; n < 4; ++n) {
        if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
            break;
        int value = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            value = value * 10 + (text[i++] - '0');
        parts.numbers[n] = value;
        parts.present[n] = true;
        if (i < text.size() && text[i] == '.') {
            parts.dotAfter[n] = true;
            ++i;
        }
    }
    return parts;
}

}  // namespace

std::string VXTemporaryDirectory()
{
    static std::once_flag once;
    static std::string path;
    std::call_once(once, [] {
        const std::string system = NSTemporaryDirectory();
        char name[32];
        std::snprintf(name, sizeof name, "Mirovo%u", static_cast<unsigned>(std::time(nullptr) % 99999));
        const std::filesystem::path folder = std::filesystem::path(system) / name;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error || ::chmod(folder.c_str(), 0700) != 0)
            path = system;
        else
            path = folder.string();
    });
    return path;
}

void loadVortaneLib() {}

std::string displayTitle(const NSURL& url)
{
    std::string last = url.lastPathComponent();
    if (last.empty() || last == "/")
        return {};
    return last;
}

std::string extension(const NSURL& url) { return url.pathExtension(); }

std::optional<ValueDictionary> parseQueryString(const NSURL& url)
{
    if (!url.query())
        return std::nullopt;
    std::string lines;
    for (const QueryPair& pair : queryPairs(*url.query())) {
        if (pair.name.find('"') != std::string::npos || pair.value.find('"') != std::string::npos)
            return std::nullopt;
        lines += "\"" + pair.name + "\"=\"" + pair.value + "\";\n";
    }
    return parseStringsFile(lines);
}

bool isContextURL(const NSURL& url)
{
    const auto query = parseQueryString(url);
    if (!query)
        return false;
    const auto it = query->find("kztarget");
    return it != query->end() && it->second.isString() && *it->second.asString() == "_kzcontextwin";
}

std::optional<NSURL> localURLforURL(const NSURL& url)
{
    if (url.isFileURL())
        return url;
    NSErrorPtr error;
    NSHTTPURLResponsePtr response;
    const NSData data = NSURLConnection::sendSynchronousRequest(NSMutableURLRequest(url), &response, &error);
    if (data.empty() || error || !IsValidUTF8(data.data(), data.size())) {
        NSLog("Mirovo failed to read %s from the network", url.absoluteString().c_str());
        return std::nullopt;
    }
    // Only a plain name: "", ".", ".." or a name with a slash would leave the temporary folder.
    const std::string name = url.lastPathComponent();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return std::nullopt;
    const std::string path = (std::filesystem::path(VXTemporaryDirectory()) / name).string();
    if (!writeFileContentsAtomically(path, data))
        return std::nullopt;
    return NSURL::fileURLWithPath(path);
}

std::optional<NSURL> URLWithUserString(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    std::string typed = *text;
    if (typed.find(':') == std::string::npos) {
        if (typed.find('.') == std::string::npos && typed.find('/') == std::string::npos)
            typed = "www." + typed + ".com";
        typed = "http://" + typed;
    }
    NSURL url = NSURL::URLWithString(typed);
    if (url.isNull())
        return std::nullopt;
    return url;
}

std::string percentEscapedPath(const std::string& path)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (IsUnreserved(c) || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string stringWithBytesDisplayForInt(int bytes)
{
    const char* key = "sizeKBtemplate";
    int value = bytes / 1024;
    if (bytes > 2097152) {
        key = "sizeMBtemplate";
        value = bytes / 1048576;
    } else if (bytes < 2049) {
        key = "sizeBytestemplate";
        value = bytes;
    }
    const std::string format = NSBundle::mainBundle().localizedStringForKey(key);
    char text[128];
    std::snprintf(text, sizeof text, format.find("%d") != std::string::npos ? format.c_str() : "%d", value);
    return text;
}

std::string stringWithUnknownEncodingData(const NSData& data)
{
    if (IsValidUTF8(data.data(), data.size()))
        return std::string(data.begin(), data.end());
    return FromWindows1252(data.data(), data.size());
}

std::string stringWithUnknownEncodingCString(const char* text)
{
    return text ? stringWithUnknownEncodingCString(text, std::strlen(text)) : std::string();
}

std::string stringWithUnknownEncodingCString(const char* text, size_t length)
{
    if (!text)
        return {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    return stringWithUnknownEncodingData(NSData(bytes, bytes + length));
}

std::optional<std::string> stringWithPascalString(const uint8_t* pascal, const std::string& encoding)
{
    if (!pascal)
        return std::nullopt;
    return Converted("UTF-8", encoding.c_str(), reinterpret_cast<const char*>(pascal + 1), pascal[0]);
}

std::optional<std::string> stringWithCString(const char* text, const std::string& encoding)
{
    if (!text)
        return std::nullopt;
    return Converted("UTF-8", encoding.c_str(), text, std::strlen(text));
}

bool getPascalString(const std::string& text, uint8_t (&pascal)[256], const std::string& encoding)
{
    pascal[0] = 0;
    const auto converted = Converted(encoding.c_str(), "UTF-8", text.data(), text.size());
    if (!converted || converted->size() > 255)
        return false;
    pascal[0] = static_cast<uint8_t>(converted->size());
    std::memcpy(pascal + 1, converted->data(), converted->size());
    return true;
}

std::string stringWithFileTypeForPath(const std::string&) { return {}; }

std::string stringOfHexWithData(const NSData& data, bool readable)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (uint8_t byte : data) {
        if (readable) {
            out += ' ';
            out += byte < 32 || byte > 127 ? ' ' : static_cast<char>(byte);
            out += ' ';
        }
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    return out;
}

std::string stringWithBCDVersion(uint16_t v)
{
    return std::to_string((v >> 12) * 10 + ((v >> 8) & 0xF)) + "." + std::to_string((v >> 4) & 0xF) + "." +
           std::to_string(v & 0xF);
}

std::string stringWithUCS2Representation(const std::string& text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        uint32_t code = c;
        size_t length = 1;
        if (c >= 0xF0 && i + 3 < text.size()) {
            code = ((c & 0x07u) << 18) | ((text[i + 1] & 0x3Fu) << 12) | ((text[i + 2] & 0x3Fu) << 6) | (text[i + 3] & 0x3Fu);
            length = 4;
        } else if (c >= 0xE0 && i + 2 < text.size()) {
            code = ((c & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3Fu);
            length = 3;
        } else if (c >= 0xC0 && i + 1 < text.size()) {
            code = ((c & 0x1Fu) << 6) | (text[i + 1] & 0x3Fu);
            length = 2;
        }
        if (code < 32 || code > 127)
            out += "&#" + std::to_string(code) + ";";
        else
            out += static_cast<char>(code);
        i += length;
    }
    return out;
}

std::string displayPathOrURL(const std::string& text)
{
    const NSURL url = NSURL::URLWithString(text);
    if (!url.isNull() && url.isFileURL() && !url.query())
        return url.path();
    return text;
}

bool pathExists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}

bool filePathExists(const std::string& path)
{
    std::error_code error;
    return pathExists(path) && !std::filesystem::is_directory(path, error);
}

bool directoryPathExists(const std::string& path)
{
    std::error_code error;
    return pathExists(path) && std::filesystem::is_directory(path, error);
}

std::string stringByTrimmingWhitespace(const std::string& text)
{
    const char* const kBlanks = " \t\r\n";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string stringByRemovingReturns(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '\n' && c != '\r')
            out += c;
    return out;
}

std::string stringByNormalizingReturns(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

int compareVortaneVersionString(const std::string& text, const std::string& other)
{
    const VersionParts mine = ReadVersion(text);
    const VersionParts theirs = ReadVersion(other);
    for (int n = 0; n < 4; ++n) {
        if (!mine.present[n] || !theirs.present[n])
            return 0;
        if (mine.numbers[n] != theirs.numbers[n])
            return mine.numbers[n] > theirs.numbers[n] ? 1 : -1;
        if (!mine.dotAfter[n] || !theirs.dotAfter[n])
            return 0;
    }
    return 0;
}

bool containsVortaneVersion(const std::string& text, int* major, int* minor, int* release, int* build)
{
    const VersionParts parts = ReadVersion(text);
    int* outs[4] = {major, minor, release, build};
    for (int n = 0; n < 4; ++n)
        if (outs[n])
            *outs[n] = parts.numbers[n];
    for (int n = 0; n < 4; ++n)
        if (!parts.present[n] || (n < 3 && !parts.dotAfter[n]))
            return false;
    return true;
}

void addVXNotificationRecords(const VXNotificationRecord* records, const void* observer, const Value& object)
{
    for (const VXNotificationRecord* row = records; row && row->selector; ++row)
        NSNotificationCenter::defaultCenter().addObserver(observer, row->name, object, row->selector);
}
