/*
 * Gathers every file name still mentioned by the settings or the media library, then deletes older
 * files in the transfer folders that are not among them. Names are compared without their folders,
 * so one mention protects files of that name in all the folders swept. Doubtful cases lean towards
 * keeping a file.
 */
#include "app/Device/KZOrphanedTransferFiles.h"

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/Categories/NSURL+KZ.h"
#include "platform/foundation/ns_keyed_archiver.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

// Recurses through containers and archived data, adding to one shared set; dictionary keys are not
// looked at.
void collectNames(const Value& value, std::set<std::string>& names) {
    if (const auto* text = value.asString()) {
        if (text->empty()) return;
        names.insert(std::filesystem::path(*text).filename().string());
        // A URL's text names its file escaped.
        if (text->find("://") != std::string::npos) names.insert(NSURL::URLWithString(*text).lastPathComponent());
    } else if (const auto* url = value.asURL()) {
        names.insert(url->lastPathComponent());
    } else if (const auto* array = value.asArray()) {
        for (const auto& element : *array) collectNames(element, names);
    } else if (const auto* dictionary = value.asDictionary()) {
        for (const auto& [key, element] : *dictionary) collectNames(element, names);
    } else if (const auto* data = value.asData()) {
        collectNames(NSKeyedUnarchiver::unarchiveObjectWithData(*data), names);
    }
}

}  // namespace

std::set<std::string> KZFileNamesMentionedIn(const Value& value) {
    std::set<std::string> names;
    collectNames(value, names);
    return names;
}

std::vector<std::string> KZRemoveUnnamedFiles(const std::vector<std::string>& folders, const std::set<std::string>& named,
                                              std::filesystem::file_time_type writtenBefore) {
    std::vector<std::string> removed;
    for (const auto& folder : folders) {
        std::error_code error;
        // A folder that cannot be opened gives an empty listing and is passed over.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            std::error_code failure;
            if (!entry.is_regular_file(failure) || named.count(entry.path().filename().string())) continue;
            // On failure the time returned is the earliest possible, which would pass as old;
            // testing failure as well keeps the file.
            if (entry.last_write_time(failure) >= writtenBefore || failure) continue;
            // Only files actually deleted are listed.
            if (std::filesystem::remove(entry.path(), failure)) removed.push_back(entry.path().string());
        }
    }
    return removed;
}

void KZRemoveOrphanedTransferFiles() {
    // Taken before the names are gathered, so a file written during the sweep is not older than
    // the limit.
    const auto now = std::filesystem::file_time_type::clock::now();
    std::vector<std::string> folders{sandboxDocumentsDownloadsDirectoryURL().path(), sandboxDocumentsDownloadsHubDirectoryURL().path()};
    // The transfers' cache folders, one a cloud user, hold the uploads' transcoded copies.
    std::error_code error;
    // Files lying directly in the caches folder are not swept, only those in its subfolders.
    for (const auto& entry : std::filesystem::directory_iterator(sandboxLibraryUserCachesDirectoryURL().path(), error)) {
        std::error_code failure;
        if (entry.is_directory(failure)) folders.push_back(entry.path().string());
    }
    // Without the library's answer a finished download's file cannot be told from a partial one.
    auto library = KZMediaLibrary::sharedMediaLibrary();
    const auto stored = library ? library->storedAssetURLsContaining("/Documents/Downloads/") : std::nullopt;
    // Stops with nothing deleted. An answer that is merely empty does not stop the sweep.
    if (!stored) return;
    // Walks all settings, so a transfer's record is found whatever its key.
    std::set<std::string> named = KZFileNamesMentionedIn(Value(NSUserDefaults::standardUserDefaults()->dictionaryRepresentation()));
    for (const auto& url : *stored) named.insert(url.lastPathComponent());
    KZRemoveUnnamedFiles(folders, named, now);
}
