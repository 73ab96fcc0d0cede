/*
 * Walks a folder tree, reads each video file's details with FFmpeg and sorts the results into one
 * list of all videos and one per top-level folder. A scan first checks the folder, then compares
 * size and modification time with what the previous scan kept in probed_, so that just new or
 * changed files are opened again. That cache is read and replaced without a lock, so scans of one
 * scanner must not overlap.
 */
#include "platform/device/al_camera_roll_scanner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include "platform/device/al_assets_library_errors.h"

namespace {

namespace fs = std::filesystem;

std::string lowercased(std::string text) {
    // Taken as unsigned char because std::tolower is undefined for negative values, which bytes
    // beyond ASCII can be as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// "2013-05-04T15:07:00.000000Z" as seconds since 1970; false when it is not such a time.
bool parseCreationTime(const char* text, double* seconds) {
    std::tm parts{};
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // All six numbers must be read, with either a T or a space before the time. Whatever follows
    // the seconds, such as ".000000Z", is left unread.
    if (std::sscanf(text, "%d-%d-%dT%d:%d:%d", &year, &month, &day, &hour, &minute, &second) != 6 &&
        std::sscanf(text, "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) != 6) {
        return false;
    }
    if (year < 1904 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    // The tm fields count years from 1900 and months from 0, so May 2013 is 113 and 4. timegm then
    // reads them as UTC, whatever the local time zone.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    *seconds = static_cast<double>(timegm(&parts));
    return true;
}

int clockwiseRotation(const AVStream* stream) {
    std::size_t size = 0;
    const std::uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // The matrix is nine 32-bit numbers, 36 bytes; without one, or with a shorter block, the
    // picture counts as not turned.
    if (matrix == nullptr || size < 9 * sizeof(std::int32_t)) return 0;
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    if (std::isnan(counterClockwise)) return 0;
    // FFmpeg gives the angle counter-clockwise, hence the sign. An angle of 90 gives quarter -1,
    // and (-1 % 4 + 4) % 4 = 3 makes 270 clockwise; adding 4 is needed because % keeps the sign in
    // C++.
    const long quarter = std::lround(-counterClockwise / 90.0);
    return static_cast<int>(((quarter % 4) + 4) % 4) * 90;
}

}  // namespace

NSErrorPtr ALCameraRollScanner::folderError(const std::string& folder) {
    struct stat info {};
    // stat follows links, so a link to a folder is accepted as the camera roll.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return ALAssetsLibraryError(ALAssetsLibraryDataUnavailableError, "The camera roll folder is not available");
    }
    // Listing the names needs read permission and reaching the entries needs search permission, so
    // both are asked for.
    if (::access(folder.c_str(), R_OK | X_OK) != 0) {
        return ALAssetsLibraryError(ALAssetsLibraryAccessUserDeniedError, "The camera roll folder cannot be read");
    }
    return nullptr;
}

bool ALCameraRollScanner::isVideoFileName(const std::string& fileName) {
    static const std::set<std::string> extensions{"mov", "mp4", "m4v", "3gp", "3gpp"};
    const auto dot = fileName.rfind('.');
    // Needs a name before the dot: "clip.MP4" passes as "mp4", while ".mov" does not.
    return dot != std::string::npos && dot > 0 && extensions.count(lowercased(fileName.substr(dot + 1))) > 0;
}

ALAssetFilePtr ALCameraRollScanner::probeFile(const std::string& path, const std::string& relativePath) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) return nullptr;
    AVFormatContext* format = nullptr;
    AVDictionary* options = nullptr;
    // Limits FFmpeg to local files, so content that refers to a network source cannot make it open
    // one.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The "file:" prefix keeps a colon in the path from being read as the end of a protocol name.
    // On failure FFmpeg frees the context itself, so the early return below has nothing to close.
    const int opened = avformat_open_input(&format, ("file:" + path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return nullptr;
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0) {
        avformat_close_input(&format);
        return nullptr;
    }
    auto file = std::make_shared<ALAssetFile>();
    // The stream belongs to the format context, so all that is needed from it is copied before the
    // context is closed.
    const AVStream* stream = format->streams[video];
    file->path = path;
    file->relativePath = relativePath;
    file->fileName = fs::path(path).filename().string();
    file->size = static_cast<std::int64_t>(info.st_size);
    file->identifier = ALAssetIdentifierForRelativePath(relativePath);
    // substr(1) drops the dot, so ".MOV" becomes "MOV". It throws on an empty extension, so
    // callers must pass a name that has one, as scan does by checking isVideoFileName first.
    file->url = ALAssetURLForIdentifier(file->identifier, fs::path(path).extension().string().substr(1));
    if (format->duration != AV_NOPTS_VALUE && format->duration >= 0) {
        // FFmpeg counts this duration in microseconds: 2500000 becomes 2.5 seconds.
        file->duration = static_cast<double>(format->duration) / AV_TIME_BASE;
    }
    double created = 0;
    const AVDictionaryEntry* creation = av_dict_get(format->metadata, "creation_time", nullptr, 0);
    // The stream's tag is asked for only when the container has none; if the tag found cannot be
    // parsed, the file's modification time is used.
    if (creation == nullptr) creation = av_dict_get(stream->metadata, "creation_time", nullptr, 0);
    if (creation != nullptr && parseCreationTime(creation->value, &created)) {
        file->date = NSDate::dateWithTimeIntervalSince1970(created);
    } else {
        file->date = NSDate::dateWithTimeIntervalSince1970(static_cast<double>(info.st_mtim.tv_sec) +
                                                          static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
    }
    // The size as stored, before any turning; rotationDegrees goes with it.
    file->dimensions = CGSize{static_cast<double>(stream->codecpar->width), static_cast<double>(stream->codecpar->height)};
    file->rotationDegrees = clockwiseRotation(stream);
    avformat_close_input(&format);
    return file;
}

NSErrorPtr ALCameraRollScanner::scan(const std::string& folder, ALCameraRollContents* contents) {
    // Returns before anything is changed, so contents and the cache stay as they were.
    if (auto error = folderError(folder)) return error;
    *contents = ALCameraRollContents{};
    std::map<std::string, Probed> kept;
    std::map<std::string, std::vector<ALAssetFilePtr>> albums;
    std::error_code error;
    // Sub-folders that may not be listed are passed over and do not end the walk.
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::directory_entry& entry = *walk;
        const std::string name = entry.path().filename().string();
        std::error_code statusError;
        // Does not follow links, so a linked file or folder is neither regular nor a directory
        // here and is left out.
        const fs::file_status status = entry.symlink_status(statusError);
        if (name.empty() || name[0] == '.') {
            // Skipping the entry alone would still let the walk go down into the hidden folder.
            if (fs::is_directory(status)) walk.disable_recursion_pending();
            continue;
        }
        if (fs::is_directory(status)) {
            // Depth 0 is directly inside the top folder. Naming the key creates the album, even if
            // no video follows.
            if (walk.depth() == 0) albums[name];
            continue;
        }
        if (!fs::is_regular_file(status) || !isVideoFileName(name)) continue;
        const std::string path = entry.path().string();
        const std::string relative = entry.path().lexically_relative(folder).generic_string();
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) continue;
        const std::int64_t modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
        Probed probed;
        auto cached = probed_.find(path);
        if (cached != probed_.end() && cached->second.size == info.st_size && cached->second.modified == modified) {
            probed = cached->second;
        } else {
            probed = Probed{static_cast<std::int64_t>(info.st_size), modified, probeFile(path, relative)};
        }
        // A file that could not be probed is kept too, with a null record, so it is not opened
        // again until its size or time changes.
        kept[path] = probed;
        if (!probed.file) continue;
        contents->assets.push_back(probed.file);
        // "Trip/day2/a.mov" goes to "Trip"; a file in the top folder has no slash and belongs to
        // no album.
        const auto slash = relative.find('/');
        if (slash != std::string::npos) albums[relative.substr(0, slash)].push_back(probed.file);
    }
    // Replaces the whole cache, so entries of files that are gone do not pile up.
    probed_.swap(kept);
    // Directory order is unspecified, so sorting by path is what gives the same order on each
    // scan.
    auto byPath = [](const ALAssetFilePtr& a, const ALAssetFilePtr& b) { return a->relativePath < b->relativePath; };
    std::sort(contents->assets.begin(), contents->assets.end(), byPath);
    // The map yields albums in byte order of their names, so "Zoo" comes before "album".
    for (auto& [name, files] : albums) {
        std::sort(files.begin(), files.end(), byPath);
        contents->albums.emplace_back(name, std::move(files));
    }
    return nullptr;
}
