#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/AssetLibrary/KZDocumentLinks.h"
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

// An item the importer read through links in Documents goes with its links, or the next scan brings it back.
// The file they lead to goes too only where the importer reads it as an item of its own (it lies in
// Documents itself): a linked file elsewhere is the person's, kept where it lies.
void KZMediaLibraryCDUtils::deleteFileWithURL(const NSURL& url) {
    if (!url.isFileURL()) return;
    std::error_code error;
    const fs::path resolved = fs::canonical(url.path(), error);
    if (error || !fs::is_regular_file(fs::symlink_status(resolved, error)) || error) return;
    const std::vector<fs::path> links = KZDocumentLinksToFile(resolved);
    for (const fs::path& link : links) fs::remove(link, error);
    if (!liesInAppFolders(resolved)) return;
    const fs::path documents = fs::weakly_canonical(sandboxDocumentsDirectoryURL().path(), error);
    if (!links.empty() && (error || resolved.parent_path() != documents)) return;
    fs::remove(resolved, error);
}
