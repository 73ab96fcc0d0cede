#include "platform/device/mp_media_library_folder_watch.h"

#include <filesystem>
#include <set>
#include <vector>

namespace fs = std::filesystem;

struct MPMediaLibraryFolderWatch::State : std::enable_shared_from_this<State> {
    std::string root;
    std::function<void()> onChange;
    DispatchQueuePtr queue;
    std::mutex mutex;
    bool stopped = false;
    std::map<std::string, DispatchFileSystemSourcePtr> sources;

    std::set<std::string> folders() const {
        std::set<std::string> found;
        std::error_code error;
        if (!fs::is_directory(root, error)) return found;
        found.insert(root);
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
        for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
            const bool hidden = it->path().filename().string().front() == '.';
            if (!it->is_directory(error) || hidden || it->is_symlink(error)) {
                if (it->is_directory(error)) it.disable_recursion_pending();
                continue;
            }
            found.insert(it->path().string());
        }
        return found;
    }

    // Watches the folders of the tree as it is now and drops the sources of folders that are gone.
    void rewatch() {
        const std::set<std::string> current = folders();
        std::vector<DispatchFileSystemSourcePtr> dropped;
        std::lock_guard lock(mutex);
        if (stopped) return;
        for (auto it = sources.begin(); it != sources.end();) {
            if (current.count(it->first)) {
                ++it;
            } else {
                dropped.push_back(it->second);
                it = sources.erase(it);
            }
        }
        std::weak_ptr<State> weak = weak_from_this();
        for (const auto& folder : current) {
            if (sources.count(folder)) continue;
            auto source = DispatchFileSystemSource::create(
                folder, DispatchFileSystemSource::Write | DispatchFileSystemSource::Delete | DispatchFileSystemSource::Rename,
                queue);
            if (!source) continue;
            source->setEventHandler([weak](unsigned long) {
                if (auto self = weak.lock()) self->changed();
            });
            source->resume();
            sources.emplace(folder, std::move(source));
        }
        for (const auto& source : dropped) source->cancel();
    }

    void changed() {
        rewatch();
        {
            std::lock_guard lock(mutex);
            if (stopped) return;
        }
        onChange();
    }
};

MPMediaLibraryFolderWatch::MPMediaLibraryFolderWatch(std::string rootPath, std::function<void()> onChange)
    : state_(std::make_shared<State>()) {
    state_->root = std::move(rootPath);
    state_->onChange = std::move(onChange);
    state_->queue = DispatchQueue::create("MPMediaLibraryFolderWatch");
    state_->rewatch();
}

MPMediaLibraryFolderWatch::~MPMediaLibraryFolderWatch() {
    std::map<std::string, DispatchFileSystemSourcePtr> sources;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopped = true;
        sources.swap(state_->sources);
    }
    for (const auto& [folder, source] : sources) source->cancel();
}
