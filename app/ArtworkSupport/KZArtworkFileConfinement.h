#pragma once

#include <optional>
#include <string>

// Artwork URLs of local files also come in other devices' reports, so readers open only what lies in the
// app's own folders.

// The normalised, link-resolved path of a regular file inside the app's home folder or the bundle's
// resources, or one a link in the Documents folder leads to; none for anything else (missing, not a
// regular file, or elsewhere).
std::optional<std::string> KZConfinedArtworkSourcePath(const std::string& path);
// Whether the path lies inside the folder (not the folder itself), both normalised and link-resolved as far
// as they exist, compared by whole components.
bool KZPathLiesInFolder(const std::string& path, const std::string& folder);
