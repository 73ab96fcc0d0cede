#pragma once

#include <functional>
#include <memory>
#include <string>

// Watches a folder and every sub-folder of it (hidden ones and links left out) and calls back on a
// queue of its own when an entry is made, removed, moved or rewritten anywhere in the tree; hidden
// entries are ignored. Folders made later are watched from the change that made them on. The whole
// tree shares one inotify instance and one reader, since a music tree easily holds more folders than
// the system's inotify instances per user (128 by default).
class MPMediaLibraryFolderWatch {
public:
    MPMediaLibraryFolderWatch(std::string rootPath, std::function<void()> onChange);
    // Stops watching; a callback already under way may still finish.
    ~MPMediaLibraryFolderWatch();
    MPMediaLibraryFolderWatch(const MPMediaLibraryFolderWatch&) = delete;
    MPMediaLibraryFolderWatch& operator=(const MPMediaLibraryFolderWatch&) = delete;

private:
    struct State;
    std::shared_ptr<State> state_;
};
