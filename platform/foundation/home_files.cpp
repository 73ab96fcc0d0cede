/*
 * Turns a path into component names below the home, then walks them one descriptor at a time, so
 * that the final open, rename or unlink acts on a folder already held open. The text check comes
 * first and refuses paths outside the home with EACCES; the walk then refuses links as it meets
 * them. The public calls share this route and differ in whether missing folders are made and what
 * is done with the last name. Descriptors are closed on the way out with errno saved around the
 * close, since callers read the reason from it.
 */
#include "platform/foundation/home_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/foundation/ns_path_utilities.h"

namespace {

// The path's components below the home; false when it does not lie below it.
bool componentsBelowHome(const std::string& path, std::vector<std::string>& components) {
    // With home /home/u, /home/u2/x shares the prefix but has 2 where a slash must follow, so it
    // is refused. The home itself passes with no components.
    std::string home = NSHomeDirectory();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    if (home.empty() || path.compare(0, home.size(), home) != 0 || (path.size() > home.size() && path[home.size()] != '/'))
        return false;
    components.clear();
    std::size_t start = home.size();
    // start sits on the slash before each part. In /home/u/Documents/a it is 7 and the next slash
    // 17, giving 9 characters, Documents; then a ends the loop. Empty parts and single dots are
    // dropped.
    while (start < path.size()) {
        const std::size_t slash = path.find('/', start + 1);
        const std::string part = path.substr(start + 1, slash == std::string::npos ? std::string::npos : slash - start - 1);
        if (part == "..") return false;
        if (!part.empty() && part != ".") components.push_back(part);
        if (slash == std::string::npos) break;
        start = slash;
    }
    return true;
}

int openComponents(const std::vector<std::string>& components, std::size_t count, bool create) {
    // The home itself may be a link of the user's choosing; below it nothing is followed.
    int folder = ::open(NSHomeDirectory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Only the first count names are opened, so a caller can stop at the parent folder. Each step
    // closes the folder above, leaving one descriptor for the caller to close.
    for (std::size_t i = 0; folder >= 0 && i < count; ++i) {
        int next = ::openat(folder, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // EEXIST means somebody else made the name in the meantime; the second open still refuses
        // it if it is a link.
        if (next < 0 && errno == ENOENT && create && (::mkdirat(folder, components[i].c_str(), 0700) == 0 || errno == EEXIST))
            next = ::openat(folder, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int saved = errno;
        ::close(folder);
        errno = saved;
        folder = next;
    }
    return folder;
}

// The descriptor of the file's folder and the file's name in it.
int openParentBelowHome(const std::string& path, bool create, std::string& name) {
    std::vector<std::string> components;
    // The home itself has no name within a parent below the home, so it is refused here though it
    // may be opened as a folder.
    if (!componentsBelowHome(path, components) || components.empty()) {
        errno = EACCES;
        return -1;
    }
    name = components.back();
    return openComponents(components, components.size() - 1, create);
}

bool copyThenRemove(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName) {
    const int in = ::openat(fromFolder, fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return false;
    // O_EXCL keeps the no-replace promise that the rename gave, as the copy fails if the name is
    // taken.
    const int out = ::openat(toFolder, toName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int saved = errno;
        ::close(in);
        errno = saved;
        return false;
    }
    char buffer[1 << 16];
    bool ok = true;
    for (ssize_t got; ok && (got = ::read(in, buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            ok = errno == EINTR;
            continue;
        }
        // write may take fewer bytes than asked, so the rest is offered again; an interrupted call
        // leaves done unchanged and is retried.
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno != EINTR) ok = false;
            if (put > 0) done += put;
        }
    }
    const int saved = errno;
    ::close(in);
    if (::close(out) != 0) ok = false;
    if (!ok) {
        ::unlinkat(toFolder, toName.c_str(), 0);
        errno = saved;
        return false;
    }
    // The source goes only after the whole copy was written and closed without error.
    return ::unlinkat(fromFolder, fromName.c_str(), 0) == 0;
}

}  // namespace

int openFolderBelowHome(const std::string& folderPath, bool create) {
    std::vector<std::string> components;
    if (!componentsBelowHome(folderPath, components)) {
        errno = EACCES;
        return -1;
    }
    return openComponents(components, components.size(), create);
}

int openFileBelowHome(const std::string& path, int flags, unsigned mode) {
    std::string name;
    const int folder = openParentBelowHome(path, false, name);
    if (folder < 0) return -1;
    const int fd = ::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    const int saved = errno;
    ::close(folder);
    errno = saved;
    return fd;
}

bool moveFileBelowHomeNoReplace(const std::string& from, const std::string& to) {
    std::string fromName, toName;
    // The source folder is opened first, so a missing one fails before any target folders are
    // made.
    const int fromFolder = openParentBelowHome(from, false, fromName);
    if (fromFolder < 0) return false;
    const int toFolder = openParentBelowHome(to, true, toName);
    if (toFolder < 0) {
        const int saved = errno;
        ::close(fromFolder);
        errno = saved;
        return false;
    }
    // The kernel checks for an existing target and renames in one step, leaving no gap for another
    // program to create it.
    bool moved = ::renameat2(fromFolder, fromName.c_str(), toFolder, toName.c_str(), RENAME_NOREPLACE) == 0;
    if (!moved && errno == EXDEV) moved = copyThenRemove(fromFolder, fromName, toFolder, toName);
    const int saved = errno;
    ::close(fromFolder);
    ::close(toFolder);
    errno = saved;
    return moved;
}

bool removeFileBelowHome(const std::string& path) {
    std::string name;
    const int folder = openParentBelowHome(path, false, name);
    if (folder < 0) return false;
    const bool removed = ::unlinkat(folder, name.c_str(), 0) == 0;
    const int saved = errno;
    ::close(folder);
    errno = saved;
    return removed;
}
