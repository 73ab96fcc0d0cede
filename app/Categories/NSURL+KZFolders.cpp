/*
 * Maps fixed locations under the home directory to directory URLs and sets the backup attribute on
 * files. Each sandbox accessor owns a static slot that folderOnce fills on the first call, under
 * one shared mutex, creating and flagging the folder if the accessor asks for it. The search path
 * functions and downloadsDirectoryWithSubdirectory keep no such slot and build their URLs on each
 * call.
 */
#include <sys/xattr.h>

#include <map>
#include <mutex>

#include "app/Categories/NSURL+KZ.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/ns_string_compare.h"
#include "platform/uikit/ui_device.h"

namespace {

// Guards the slots of all accessors and stays locked while a folder is created and flagged. It is
// not recursive, so nothing called from folderOnce may call an accessor, or the thread would
// deadlock.
std::mutex folderMutex;

// Untouched leaves the attribute as it is, whereas Included writes an explicit 0.
enum class Backup { Untouched, Included };

// Computes a folder under the home once: creates it when asked and marks it for backups.
NSURL folderOnce(std::optional<NSURL>& slot, const std::string& path, bool create, Backup backup) {
    std::lock_guard lock(folderMutex);
    if (!slot) {
        // Creation comes before the flag because an attribute can only be set on something that
        // exists. Both happen on the first call only, so a folder deleted later is not created
        // again by its accessor.
        if (create) NSFileManager::defaultManager().createDirectoryAtPath(path, true);
        slot = NSURL::fileURLWithPathIsDirectory(path, true);
        if (backup == Backup::Included) updateBackupFlagForFileURL(*slot, false);
    }
    return *slot;
}

std::string home(const std::string& relative) {
    return NSStringByAppendingPathComponent(NSHomeDirectory(), relative);
}

// A slash or dot name could lead out of the parent folder, and a NUL would cut the path short once
// it is passed on as a C string.
bool isSingleComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

NSURL sandboxDocumentsDirectoryURL() {
    static std::optional<NSURL> url;
    return folderOnce(url, home("Documents"), false, Backup::Included);
}

NSURL sandboxDocumentsDownloadsDirectoryURL() {
    static std::optional<NSURL> url;
    return folderOnce(url, home("Documents/Downloads"), true, Backup::Included);
}

NSURL sandboxDocumentsDownloadsHubDirectoryURL() {
    static std::optional<NSURL> url;
    return folderOnce(url, home("Documents/Downloads/Hub"), true, Backup::Included);
}

NSURL sandboxLibraryApplicationSupportImagesDirectoryURL() {
    static std::optional<NSURL> url;
    return folderOnce(url, home("Library/Application Support/Images"), false, Backup::Included);
}

NSURL sandboxLibraryCachesDirectoryURL() {
    static std::optional<NSURL> url;
    return folderOnce(url, home("Library/Caches"), false, Backup::Untouched);
}

NSURL sandboxLibraryCachesImagesDirectoryURL() {
    static std::optional<NSURL> url;
    return folderOnce(url, home("Library/Caches/Images"), false, Backup::Untouched);
}

NSURL sandboxLibraryUserCachesDirectoryURL() {
    static std::optional<NSURL> url;
    return folderOnce(url, home("Library/UserCaches"), false, Backup::Untouched);
}

NSURL sandboxTemporaryHubServerDirectoryURL() {
    static std::optional<NSURL> url;
    // The name is joined without a separator, so this relies on NSTemporaryDirectory() ending in a
    // slash.
    return folderOnce(url, NSTemporaryDirectory() + "HubServer", false, Backup::Untouched);
}

// Converted copies of items go here, under the same relative path as the original; shadowURL
// builds their names.
NSURL shadowDirectory() {
    return sandboxLibraryCachesDirectoryURL();
}

NSURL downloadsDirectoryWithSubdirectory(const std::string& name) {
    if (!isSingleComponent(name)) return NSURL();
    std::string path = home("Documents/Downloads/" + name);
    // Checked on every call, so a subfolder that was removed in the meantime comes back. A refused
    // name returns an empty NSURL before the disk is touched.
    if (!NSFileManager::defaultManager().fileExistsAtPath(path)) {
        NSFileManager::defaultManager().createDirectoryAtPath(path, true);
    }
    return NSURL::fileURLWithPathIsDirectory(path, true);
}

std::vector<NSURL> allURLsForDirectory(int directory) {
    static const std::map<int, std::string> folders = {
        {NSApplicationDirectory, "Applications"},
        {NSLibraryDirectory, "Library"},
        {NSDocumentDirectory, "Documents"},
        {NSAutosavedInformationDirectory, "Library/Autosave Information"},
        {NSDesktopDirectory, "Desktop"},
        {NSCachesDirectory, "Library/Caches"},
        {NSApplicationSupportDirectory, "Library/Application Support"},
        {NSDownloadsDirectory, "Downloads"},
        {NSMoviesDirectory, "Movies"},
        {NSMusicDirectory, "Music"},
        {NSPicturesDirectory, "Pictures"},
    };
    std::vector<NSURL> urls;
    auto found = folders.find(directory);
    // An unknown constant or an empty home gives an empty list; otherwise there is exactly one
    // URL.
    if (found == folders.end() || NSHomeDirectory().empty()) return urls;
    urls.push_back(NSURL::fileURLWithPathIsDirectory(home(found->second), true));
    return urls;
}

NSURL firstURLForDirectory(int directory) {
    auto urls = allURLsForDirectory(directory);
    return urls.empty() ? NSURL() : urls.front();
}

void updateBackupFlagForFileURL(const NSURL& url, bool excludeFromBackup) {
    // Systems before 5.0.1 have no backup flag; later ones keep it as this attribute.
    static const bool hasFlag = NSStringCompareNumeric(UIDevice::currentDevice()->systemVersion(), "5.0.1") >= 0;
    if (!hasFlag || !url.isFileURL()) return;
    std::uint8_t value = excludeFromBackup ? 1 : 0;
    // The value is one raw byte, 0 or 1, not a digit as text. A failure, for instance on a missing
    // file, is ignored.
    setxattr(url.path().c_str(), "user.com.apple.MobileBackup", &value, 1, 0);
}
