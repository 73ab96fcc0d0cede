#include "app/AssetLibrary/KZDocumentLinks.h"

#include "app/Categories/NSURL+KZ.h"

namespace fs = std::filesystem;

std::vector<fs::path> KZDocumentLinksToFile(const fs::path& file) {
    std::vector<fs::path> links;
    std::error_code error;
    const fs::path target = fs::canonical(file, error);
    if (error) return links;
    for (fs::directory_iterator entry(sandboxDocumentsDirectoryURL().path(), error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code linkError;
        if (!entry->is_symlink(linkError) || linkError) continue;
        const fs::path resolved = fs::canonical(entry->path(), linkError);
        if (!linkError && resolved == target) links.push_back(entry->path());
    }
    return links;
}
