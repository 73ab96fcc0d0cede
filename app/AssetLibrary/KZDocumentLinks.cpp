/*
 * Examines the symbolic links directly inside the documents folder, either to find those that lead
 * to a given file or to list the folders their target files lie in. Both functions compare
 * canonical paths, so chained or relative links match too. Broken links are skipped, and an error
 * while listing ends the loop with what was found so far.
 */
#include "app/AssetLibrary/KZDocumentLinks.h"

#include <algorithm>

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
        // The link's own path is returned, not the resolved one, so the caller can act on the
        // link.
        if (!linkError && resolved == target) links.push_back(entry->path());
    }
    return links;
}

std::vector<fs::path> KZDocumentLinkTargetFolders() {
    std::vector<fs::path> folders;
    std::error_code error;
    const fs::path documents = fs::canonical(sandboxDocumentsDirectoryURL().path(), error);
    if (error) return folders;
    for (fs::directory_iterator entry(documents, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code linkError;
        if (!entry->is_symlink(linkError) || linkError) continue;
        const fs::path target = fs::canonical(entry->path(), linkError);
        if (linkError || !fs::is_regular_file(target, linkError)) continue;
        const fs::path folder = target.parent_path();
        // Links to a.mov and b.mov in one folder add that folder once; files directly in the
        // documents folder add nothing. The test works because both paths are canonical.
        if (folder != documents && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}
