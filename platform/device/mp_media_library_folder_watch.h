#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dispatch/file_system_source.h"
#include "platform/dispatch/queue.h"

// Watches a folder and every sub-folder of it (hidden ones and links left out) over inotify and calls
// back on a queue of its own when an entry is made, removed, moved or rewritten anywhere in the tree.
// Folders made later are watched from the change that made them on; each folder is one inotify
// source, so a tree with more folders than the system's inotify instances is watched only in part.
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
