/*
 * Checks that a prepared movie refers to the given source path. The movie is read whole, its
 * reference located and compared, and a differing one may be overwritten in place; what is still
 * not valid then can be deleted.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "app/MediaPlayer/KZPlaybackPreparator.h"
#include "app/MediaPlayer/KZPlaybackPreparatorDataReference.h"
#include "platform/foundation/ns_path_utilities.h"

namespace {

// The folder holding the app containers: the parent of the app's home.
std::string containersFolder() {
    std::filesystem::path home = std::filesystem::path(NSHomeDirectory()).lexically_normal();
    // A trailing slash leaves an empty last name: "/a/b/" first becomes "/a/b", so that the parent
    // is "/a".
    if (!home.has_filename()) home = home.parent_path();
    return home.parent_path().string();
}

bool liesInContainersFolder(std::string_view location) {
    std::string prefix = containersFolder();
    // The closing slash keeps "/a/bc/x" from counting as inside "/a/b".
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    return location.size() > prefix.size() && location.substr(0, prefix.size()) == prefix;
}

bool overwrite(const std::string& path, std::size_t offset, const std::string& bytes) {
    // This mode neither truncates an existing file nor creates a missing one.
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file) return false;
    bool written = std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
                   std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing comes first so that it happens after a failed write too; buffered bytes may also
    // fail only here.
    written = std::fclose(file) == 0 && written;
    return written;
}

}  // namespace

bool KZPlaybackPreparator::validatePreparedVideoFilePath(const std::string& preparedVideoPath,
                                                         const std::string& sourceFilePath,
                                                         bool allowSourceReferenceUpdate, bool deleteInvalidVideoFile) {
    bool valid = false;
    std::ifstream in(preparedVideoPath, std::ios::binary);
    // An unreadable file gives no bytes, hence no location.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto location = KZMP4TrackDataReferenceLocation(bytes.data(), bytes.size());
    if (location) {
        const std::string_view reference(reinterpret_cast<const char*>(bytes.data()) + location->offset, location->length);
        // An update needs equal lengths, as the sizes of the enclosing boxes are not rewritten.
        if (reference == sourceFilePath) {
            valid = true;
        } else if (allowSourceReferenceUpdate && reference.size() == sourceFilePath.size() &&
                   liesInContainersFolder(reference)) {
            // The same file inside an app container of another name: only the reference's own bytes change.
            valid = overwrite(preparedVideoPath, location->offset, sourceFilePath);
        }
    }
    if (!valid && deleteInvalidVideoFile) {
        // With an error code a failed removal does not throw.
        std::error_code ignored;
        std::filesystem::remove(preparedVideoPath, ignored);
    }
    return valid;
}
