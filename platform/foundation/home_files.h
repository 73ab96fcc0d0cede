#pragma once

// Files below the app's home opened without following links: each folder on the way is opened from the
// one above it with O_NOFOLLOW, starting at the home's own descriptor, so a link that another program made
// in the home (a folder pointed elsewhere) makes the call fail instead of writing or deleting outside.
// Paths must lie below NSHomeDirectory(); others (and ".." components) fail with EACCES.

#include <string>

// A descriptor of the folder (missing folders made, mode 0700, when asked); -1 with errno otherwise.
int openFolderBelowHome(const std::string& folderPath, bool create);
// open(2) of the file with O_NOFOLLOW and O_CLOEXEC added; -1 with errno when it or a folder on its way
// is a link, or lies outside the home.
int openFileBelowHome(const std::string& path, int flags, unsigned mode = 0600);
// Moves the file without replacing one at the target (EEXIST then), into a folder made when missing;
// across file systems by copy and remove. False with errno.
bool moveFileBelowHomeNoReplace(const std::string& from, const std::string& to);
// Removes the file (not a folder, not what a link points to); false with errno, ENOENT included.
bool removeFileBelowHome(const std::string& path);
