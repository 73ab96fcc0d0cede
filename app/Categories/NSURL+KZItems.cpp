/*
 * Translates between "sbs" item URLs, local files and stored container URLs, and picks video ids
 * out of YouTube links. sbsURL escapes a path relative to Documents into an item URL; the way back
 * runs through confinedItemPath, which decodes the path and refuses one that would leave its base
 * folder. sbsLocalURL then places it under Documents, and shadowURL places it under
 * shadowDirectory() with a new extension.
 */
#include "app/Categories/NSString+KZ.h"
#include "app/Categories/NSURL+KZ.h"
#include "platform/foundation/ns_path_utilities.h"

namespace {

// Compares whole components: "a/../b" matches, "a..b" does not.
bool hasDotDotComponent(const std::string& path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

bool isSBS(const NSURL& url) {
    return lowercaseASCIIString(url.scheme()) == "sbs";
}

// The item path of an "sbs" URL when it stays inside the folder it is appended to.
std::optional<std::string> confinedItemPath(const NSURL& url) {
    if (!isSBS(url)) return std::nullopt;
    // Decoding comes before the checks, so that "%2E%2E" and "%2F" are judged as ".." and "/".
    auto decoded = percentDecode(url.percentEncodedPath());
    if (!decoded) return std::nullopt;
    std::string path = *decoded;
    if (!path.empty() && path[0] == '/') path.erase(0, 1);
    // One leading slash belongs to the URL and is already gone. "/%2Fetc" decodes to "//etc",
    // still starts with a slash here and is refused.
    if (path.empty() || path[0] == '/' || path.find('\0') != std::string::npos || hasDotDotComponent(path)) {
        return std::nullopt;
    }
    return path;
}

NSURL shadowURL(const NSURL& url, const std::string& extension) {
    auto path = confinedItemPath(url);
    if (!path) return NSURL();
    std::string name = *path;
    std::size_t slash = name.rfind('/');
    std::size_t dot = name.rfind('.');
    // A dot in a folder name is no extension. In "dir.v1/noext" the dot at 3 lies before the slash
    // at 6, so the name is kept; in "Movies/clip.avi" the dot at 11 is past 7, which leaves
    // "Movies/clip".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) name.erase(dot);
    return NSURL::fileURLWithPathIsDirectory(
        NSStringByAppendingPathComponent(shadowDirectory().path(), name + "." + extension), false);
}

}  // namespace

std::optional<NSURL> movedSandboxFileURL(const NSURL& url) {
    std::string scheme = lowercaseASCIIString(url.scheme());
    const std::string& text = url.absoluteString();
    if ((scheme != "file" && scheme != "sbx") || text.empty()) return std::nullopt;
    // The last "/Documents/" wins over any "/Library/", so "/old/Library/Caches/Documents/b.mp4"
    // keeps just "Documents/b.mp4".
    std::size_t found = text.rfind("/Documents/");
    if (found == std::string::npos) found = text.rfind("/Library/");
    if (found == std::string::npos) return std::nullopt;
    // The stored tail is percent-encoded: decode it so the new URL escapes it once.
    std::string tail = text.substr(found + 1);
    auto decoded = percentDecode(tail);
    if (!decoded || hasDotDotComponent(*decoded) || decoded->find('\0') != std::string::npos) return std::nullopt;
    std::string path = NSStringByAppendingPathComponent(NSHomeDirectory(), *decoded);
    while (!path.empty() && path[0] == '/') path.erase(0, 1);
    // The literal already ends in a slash, which is why the leading ones were stripped from the
    // path. The scheme is written in lower case, so "SBX" becomes "sbx".
    NSURL moved = NSURL::URLWithString(scheme + "://localhost/" + URLPathEncodedString(path));
    // A URL that already has this form counts as not moved, which lets callers tell whether a
    // stored URL needs an update.
    if (!moved || moved == url) return std::nullopt;
    return moved;
}

NSURL sandboxFileURLWithCurrentAppContainerUUID(const NSURL& url) {
    std::optional<NSURL> moved = movedSandboxFileURL(url);
    return moved ? *moved : url;
}

bool isYoutubeURL(const NSURL& url) {
    std::string scheme = lowercaseASCIIString(url.scheme());
    if (scheme != "http" && scheme != "https") return false;
    return lowercaseASCIIString(url.host()).rfind("www.youtube.", 0) == 0;
}

std::optional<std::string> YouTubeVideoID(const NSURL& url) {
    if (!isYoutubeURL(url)) return std::nullopt;
    std::string path = url.path();
    if (path.rfind("/embed/", 0) == 0) {
        std::string rest = path.substr(7);
        // Without a "?" find returns npos and substr takes the whole rest; the "&" search below
        // works the same way.
        return rest.substr(0, rest.find('?'));
    }
    if (path.rfind("/watch", 0) == 0) {
        if (!url.query()) return std::nullopt;
        const std::string& query = *url.query();
        std::size_t v = query.find("v=");
        if (v == std::string::npos) return std::nullopt;
        std::string rest = query.substr(v + 2);
        return rest.substr(0, rest.find('&'));
    }
    // "/v/" alone is 3 characters long and holds no id, so it gives nullopt.
    if (path.rfind("/v/", 0) == 0 && path.size() > 3) return path.substr(3);
    return std::nullopt;
}

NSURL sbsURL(const NSURL& fileURL) {
    // The slashes are escaped too: "Movies/a b.mp4" becomes the single component
    // "Movies%2Fa%20b.mp4".
    return NSURL::URLWithString("sbs://item/" +
                                URLEncodedString(pathRelativeToURL(fileURL, sandboxDocumentsDirectoryURL())));
}

std::string sbsPath(const NSURL& url) {
    std::string path = url.path();
    if (!path.empty() && path[0] == '/') path.erase(0, 1);
    return path;
}

NSURL sbsLocalURL(const NSURL& url) {
    auto path = confinedItemPath(url);
    if (!path) return NSURL();
    return NSURL::fileURLWithPathIsDirectory(
        NSStringByAppendingPathComponent(sandboxDocumentsDirectoryURL().path(), *path), false);
}

NSURL sbsMp4URL(const NSURL& url) {
    return shadowURL(url, "mp4");
}

NSURL sbsMp3URL(const NSURL& url) {
    return shadowURL(url, "mp3");
}
