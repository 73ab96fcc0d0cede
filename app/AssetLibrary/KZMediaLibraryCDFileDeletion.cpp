#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/Categories/NSURL+KZ.h"

namespace fs = std::filesystem;

namespace {

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isInside(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

bool liesInAppFolders(const fs::path& resolved) {
    for (const NSURL& folder : {sandboxDocumentsDirectoryURL(), shadowDirectory(),
                                sandboxLibraryApplicationSupportImagesDirectoryURL(), sandboxLibraryCachesImagesDirectoryURL()}) {
        std::error_code error;
        const fs::path root = fs::weakly_canonical(folder.path(), error);
        if (!error && isInside(resolved, root)) return true;
    }
    return false;
}

}  // namespace

void KZMediaLibraryCDUtils::handleDeletionOfURLs(const std::vector<NSURL>& urls) {
    for (const NSURL& url : urls) {
        if (lowercased(url.scheme()) == "file") deleteFileWithURL(url);
    }
}

void KZMediaLibraryCDUtils::deleteFileWithURL(const NSURL& url) {
    if (!url.isFileURL()) return;
    std::error_code error;
    const fs::path resolved = fs::canonical(url.path(), error);
    if (error || !fs::is_regular_file(fs::symlink_status(resolved, error)) || error) return;
    if (!liesInAppFolders(resolved)) return;
    fs::remove(resolved, error);
}
