#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/mp_media_item.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_object.h"

// Posted on the main queue, object the library, after the library's folder changed while change
// notifications are generated; changes that come close together give one notification.
inline const char* const MPMediaLibraryDidChangeNotification = "MPMediaLibraryDidChangeNotification";
// The user default naming the music folder; without it the user's XDG music folder.
inline const char* const MPMediaLibraryFolderDefaultsKey = "musicLibraryFolder";

// The device's music library: the media files (MP4, M4V, MOV, 3GP, M4A, MP3, AAC, WAV, AIFF, CAF) of a
// folder and its sub-folders, hidden ones left out. Each file becomes an item whose persistent id comes
// from its path relative to the folder and whose asset URL ("ipod-library://item/item.<ext>?id=<id>")
// resolves to the file through LibraryItemFiles. Files are probed with libavformat when read; a file
// keeps its probe while its size and modification time stay, so reading an unchanged folder again
// opens no file. Tests replace the default library by one on a folder of their own, or by a stand-in
// that overrides the virtual operations.
class MPMediaLibraryFolderWatch;

class MPMediaLibrary : public NSObject {
public:
    static std::shared_ptr<MPMediaLibrary> defaultMediaLibrary();
    // Replaces the default library; null makes the next defaultMediaLibrary() open the folder of the
    // setting again.
    static void setDefaultMediaLibrary(std::shared_ptr<MPMediaLibrary> library);
    // The folder of the setting, else XDG_MUSIC_DIR of the user's user-dirs.dirs, else ~/Music.
    static std::string defaultFolderPath();

    explicit MPMediaLibrary(std::string folderPath);
    ~MPMediaLibrary() override;
    MPMediaLibrary(const MPMediaLibrary&) = delete;
    MPMediaLibrary& operator=(const MPMediaLibrary&) = delete;

    const std::string& folderPath() const { return folderPath_; }

    // The newest of the modification times of the media files and folders of the tree and of the
    // changes seen by the change notifications; the 1970 epoch when there is neither.
    virtual NSDate lastModifiedDate() const;
    // Nested: the folder tree is watched over inotify while begins outnumber ends (for a library held
    // by a shared pointer); an end without a begin does nothing.
    virtual void beginGeneratingLibraryChangeNotifications();
    virtual void endGeneratingLibraryChangeNotifications();
    // Every item, sorted by relative path; none when the folder cannot be read (missing, not a folder,
    // unreadable). Files that cannot be probed are left out. Reads on the calling thread.
    virtual std::optional<std::vector<MPMediaItemPtr>> allItems();

    // The media file whose item has the id; "" when none of the folder's has it. Walks the folder,
    // probes nothing.
    std::string pathForPersistentID(std::uint64_t persistentID) const;
    // Records now as the newest change and posts the change notification on the main queue, once for
    // changes that arrive before the last posting ran.
    void noteLibraryChange();

private:
    struct FileEntry {
        std::string path;
        std::string relativePath;
        std::uintmax_t size = 0;
        std::int64_t modificationTime = 0;  // nanoseconds since 1970
    };
    struct Probe {
        std::uintmax_t size = 0;
        std::int64_t modificationTime = 0;
        MPMediaItemPtr item;  // null: the file could not be probed
    };
    // The tree's media files (sorted by relative path) and the newest modification time of them and
    // the folders; false when the folder cannot be read.
    bool walk(std::vector<FileEntry>& files, std::int64_t* newest) const;
    void updateRegisteredFiles(const std::map<std::string, std::string>& files);

    const std::string folderPath_;
    std::mutex readMutex_;  // one read at a time; guards probes_ and registered_
    std::map<std::string, Probe> probes_;
    std::map<std::string, std::string> registered_;  // asset URL text to file path
    mutable std::mutex mutex_;
    std::optional<NSDate> newestChangeSeen_;
    bool postPending_ = false;
    int generating_ = 0;
    std::unique_ptr<MPMediaLibraryFolderWatch> watch_;
};

using MPMediaLibraryPtr = std::shared_ptr<MPMediaLibrary>;
