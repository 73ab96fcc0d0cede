#include "framework/sources/httpfsys/http_cache_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

namespace {

constexpr uint32_t kMinFreeMbytes = 10;

// "Thu Jan  1 00:00:00 1970\n", the C library's asctime form of the local time.
std::string AscTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y\n", &local);
    return std::string(text, length);
}

// Replaces the file at the path by the descriptor text; a link there is replaced, never followed.
void WriteDescriptor(const std::string& path)
{
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char text[128];
    const int length = std::snprintf(text, sizeof text, "TESSOLANFSDB\n%sPartitioning=%d\n", AscTimeNow().c_str(), 0);
    if (length > 0 && ::write(fd, text, static_cast<size_t>(length)) != length)
        ::unlink(path.c_str());
    ::close(fd);
}

}  // namespace

uint32_t GetFreeMbyteCount(const std::string&) { return 20; }

DB* dbopen(IUnknown*, const char* pszPath, uint32_t ulFlags, uint32_t, uint32_t, const void*)
{
    if (!pszPath || !(ulFlags & 1))
        return nullptr;
    const std::string folder = std::filesystem::path(pszPath).parent_path().string();
    if (GetFreeMbyteCount(folder) >= kMinFreeMbytes)
        WriteDescriptor(pszPath);
    return nullptr;
}
