/*
 * Decides whether a path may serve as an artwork source by resolving links first and then
 * comparing whole path components. Both public checks turn away empty paths and embedded NUL
 * characters before touching the file system, and they share one containment test.
 */
#include "app/ArtworkSupport/KZArtworkFileConfinement.h"

#include <sys/stat.h>

#include <filesystem>

#include "app/AssetLibrary/KZDocumentLinks.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_path_utilities.h"

namespace fs = std::filesystem;

namespace {

fs::path resolved(const std::string& path) {
    std::error_code error;
    fs::path normal = fs::weakly_canonical(fs::path(path), error);
    return error ? fs::path(path).lexically_normal() : normal;
}

// Compares by component, so /a/bc is not inside /a/b although the text matches. Components must be
// left over after the folder's own; an equal path has none and gives false.
bool inside(const fs::path& path, const fs::path& folder) {
    if (folder.empty() || path == folder) return false;
    auto pathPart = path.begin();
    for (auto folderPart = folder.begin(); folderPart != folder.end(); ++folderPart, ++pathPart) {
        if (folderPart->empty() && std::next(folderPart) == folder.end()) break;  // a trailing separator
        if (pathPart == path.end() || *pathPart != *folderPart) return false;
    }
    return pathPart != path.end();
}

}  // namespace

bool KZPathLiesInFolder(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty() || path.find('\0') != std::string::npos) return false;
    return inside(resolved(path), resolved(folder));
}

std::optional<std::string> KZConfinedArtworkSourcePath(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
    std::error_code error;
    // Unlike weakly_canonical, canonical fails for a missing file, so the checks below work on an
    // existing path without links.
    const fs::path real = fs::canonical(fs::path(path), error);
    if (error) return std::nullopt;
    struct stat info {};
    if (::stat(real.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    for (const std::string& folder : {NSHomeDirectory(), NSBundle::mainBundle().resourcePath()}) {
        if (!folder.empty() && inside(real, resolved(folder))) return real.string();
    }
    // The person linked it into the library.
    if (!KZDocumentLinksToFile(real).empty()) return real.string();
    return std::nullopt;
}
