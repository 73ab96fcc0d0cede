/*
 * Finds a readable text for a result code, using the client kit's bundle on disk. The bundle is
 * searched for on each call, below a folder that can be set beforehand and is otherwise the main
 * bundle's. The code's own localised text comes first, then the caller's text, and last a general
 * sentence filled with a name made from the code. Only the search folder is shared between calls,
 * and a mutex guards it.
 */
#include "framework/clientkit/error_strings.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

#include "framework/clientkit/result_codes.h"
#include "platform/foundation/ns_bundle.h"

namespace {

constexpr const char* kErrorTextTable = "Vortane";
constexpr const char* kFallbackKey = "QZR_GENERAL_ERROR_FALLBACK";
constexpr uint32_t kFailCode = 0x80004005;

// A local static is built on first use, so the mutex is ready even for calls made during static
// initialisation.
std::mutex& ErrorStringsBundleMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference, so callers must hold the mutex while they use it.
std::string& ErrorStringsSearchFolder()
{
    static std::string folder;
    return folder;
}

// The first bundle below the search folder whose identifier is the client kit's.
std::unique_ptr<NSBundle> FindClientKitBundle()
{
    std::string folder;
    {
        std::lock_guard lock(ErrorStringsBundleMutex());
        // The folder is copied under the lock, so the slow directory walk runs without holding it.
        folder = ErrorStringsSearchFolder();
    }
    if (folder.empty())
        folder = NSBundle::mainBundle().bundlePath();
    std::error_code error;
    // With the error code passed in, a folder that cannot be opened gives an empty walk, and the
    // result is null.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".bundle" || !entry.is_directory(error))
            continue;
        auto bundle = std::make_unique<NSBundle>(entry.path().string());
        if (bundle->bundleIdentifier() == kClientKitBundleIdentifier)
            return bundle;
    }
    return nullptr;
}

// The bundle's text for the key; an empty text or the key itself count as none.
std::optional<std::string> LocalisedText(const NSBundle& bundle, const std::string& key)
{
    std::string text = bundle.localizedStringForKey(key, "", kErrorTextTable);
    // NSBundle answers a missing key with the key itself when the default value is empty, so that
    // answer means there is no translation.
    if (text.empty() || text == key)
        return std::nullopt;
    return text;
}

// "QZR_NET_CONNECT" becomes "Net Connect": every "QZR_" (any case) removed, "_" made a
// space, each word capitalised.
std::string ReadableName(const std::string& key)
{
    std::string stripped;
    for (size_t i = 0; i < key.size();) {
        // The length test comes first, so the four reads stay inside the key.
        if (i + 4 <= key.size() && std::toupper(static_cast<unsigned char>(key[i])) == 'Q' &&
            std::toupper(static_cast<unsigned char>(key[i + 1])) == 'Z' &&
            std::toupper(static_cast<unsigned char>(key[i + 2])) == 'R' && key[i + 3] == '_') {
            i += 4;
            continue;
        }
        stripped += key[i] == '_' ? ' ' : key[i];
        ++i;
    }
    bool wordStart = true;
    for (char& c : stripped) {
        const auto u = static_cast<unsigned char>(c);
        c = static_cast<char>(wordStart ? std::toupper(u) : std::tolower(u));
        wordStart = c == ' ';
    }
    return stripped;
}

// The format with its object placeholder "%@" replaced by the readable form.
std::string FillFallback(const std::string& format, const std::string& readable)
{
    const size_t at = format.find("%@");
    if (at == std::string::npos)
        return format;
    return format.substr(0, at) + readable + format.substr(at + 2);
}

}  // namespace

void SetClientKitBundleSearchFolder(const std::string& folder)
{
    std::lock_guard lock(ErrorStringsBundleMutex());
    ErrorStringsSearchFolder() = folder;
}

std::optional<std::string> ClientCreateErrorString(uint32_t ulCode, const char* pszErrorText)
{
    const std::unique_ptr<NSBundle> bundle = FindClientKitBundle();
    if (!bundle) {
        // Without a bundle the caller's text is returned even when empty; with one, an empty text
        // is passed over.
        if (pszErrorText)
            return std::string(pszErrorText);
        return std::nullopt;
    }
    std::string key;
    if (const char* name = QZErrorCodeToString(ulCode)) {
        key = name;
        if (auto text = LocalisedText(*bundle, key))
            return text;
    }
    if (pszErrorText && *pszErrorText)
        return std::string(pszErrorText);
    // This code gets no general sentence, so the caller learns that there is no text.
    if (ulCode == kFailCode)
        return std::nullopt;
    std::string readable;
    if (!key.empty()) {
        readable = ReadableName(key);
    } else {
        char hex[16];
        // A code without a name is shown in hexadecimal, as 0x1A2B becomes "$1A2B"; the longest
        // form, with eight digits, fits the buffer.
        std::snprintf(hex, sizeof hex, "$%X", static_cast<unsigned>(ulCode));
        readable = hex;
    }
    // Happens when the name holds nothing but "QZR_" prefixes.
    if (readable.empty())
        return LocalisedText(*bundle, "QZR_FAIL");
    auto format = LocalisedText(*bundle, kFallbackKey);
    if (!format)
        return std::nullopt;
    return FillFallback(*format, readable);
}
