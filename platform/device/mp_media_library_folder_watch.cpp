/*
 * Turns changes below one root folder into calls of a callback, through a single non-blocking
 * inotify descriptor. The constructor adds the watches first and then starts a dispatch reader,
 * whose handler runs readEvents(). That drains the descriptor, walks the tree again if folders may
 * have changed, and calls back at most once per run. The mutex guards the descriptor and the
 * stopped flag, which the destructor and the handler share.
 */
#include "platform/device/mp_media_library_folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "platform/dispatch/queue.h"
#include "platform/dispatch/read_source.h"

namespace fs = std::filesystem;

namespace {

// There is no IN_MODIFY, so a long write does not report each chunk; IN_CLOSE_WRITE reports it
// when the writer closes the file.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

}  // namespace

struct MPMediaLibraryFolderWatch::State {
    std::string root;
    std::function<void()> onChange;
    std::mutex mutex;
    int fd = -1;
    bool stopped = false;
    DispatchReadSourcePtr reader;

    // Adds a watch for every folder of the tree; folders watched already keep theirs, and removed
    // folders lose theirs by themselves. Called with the mutex held.
    void watchTree() {
        std::error_code error;
        if (!fs::is_directory(root, error)) return;
        inotify_add_watch(fd, root.c_str(), kFolderEvents);
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
        for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
            if (!it->is_directory(error)) continue;
            if (it->path().filename().string().front() == '.' || it->is_symlink(error)) {
                it.disable_recursion_pending();
                continue;
            }
            inotify_add_watch(fd, it->path().c_str(), kFolderEvents);
        }
    }

    void readEvents() {
        bool changed = false;
        {
            std::lock_guard lock(mutex);
            if (stopped) return;
            bool foldersChanged = false;
            alignas(inotify_event) char buffer[8192];
            for (;;) {
                const ssize_t length = read(fd, buffer, sizeof buffer);
                if (length <= 0) break;
                for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                    offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    // Stands before the hidden-name test, since an overflow means lost events,
                    // possibly those of new folders.
                    if (event->mask & (IN_IGNORED | IN_Q_OVERFLOW)) foldersChanged = true;
                    if (event->len > 0 && event->name[0] == '.') continue;
                    if (event->mask & (IN_IGNORED | IN_UNMOUNT)) continue;
                    changed = true;
                    if (event->mask & (IN_ISDIR | IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW)) foldersChanged = true;
                }
            }
            // Runs before the callback, so a new folder is already watched when the listener reads
            // the tree.
            if (foldersChanged) watchTree();
        }
        // Called without the mutex: the destructor locks it, so a callback that destroys the watch
        // would otherwise deadlock.
        if (changed) onChange();
    }
};

MPMediaLibraryFolderWatch::MPMediaLibraryFolderWatch(std::string rootPath, std::function<void()> onChange)
    : state_(std::make_shared<State>()) {
    state_->root = std::move(rootPath);
    state_->onChange = std::move(onChange);
    state_->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (state_->fd < 0) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->watchTree();
    }
    state_->reader = DispatchReadSource::create(state_->fd, DispatchQueue::create("MPMediaLibraryFolderWatch"));
    // The state owns the reader and the reader its handler, so a strong pointer here would keep
    // them alive in a cycle.
    std::weak_ptr<State> weak = state_;
    state_->reader->setEventHandler([weak] {
        if (auto state = weak.lock()) state->readEvents();
    });
    state_->reader->resume();
}

MPMediaLibraryFolderWatch::~MPMediaLibraryFolderWatch() {
    {
        // Waits for a readEvents() that holds the mutex; later runs see the flag and return before
        // touching the descriptor.
        std::lock_guard lock(state_->mutex);
        state_->stopped = true;
    }
    if (state_->reader) state_->reader->cancel();
    std::lock_guard lock(state_->mutex);
    if (state_->fd >= 0) close(state_->fd);
    state_->fd = -1;
}
