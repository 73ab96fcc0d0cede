/*
 * Formats a printf-style message and writes it to standard error as one stamped line, under a lock
 * that keeps concurrent callers' lines apart.
 */
#include "platform/foundation/ns_log.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

void NSLog(const char* format, ...) {
    static std::mutex logMutex;
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);

    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // This pass only measures, and it uses up its argument list, hence the copy; the second pass
    // fills the text. A formatting error leaves the text empty.
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);

    std::lock_guard lock(logMutex);
    std::fprintf(stderr, "%s mirovo[%d] %s\n", stamp, static_cast<int>(::getpid()), text.c_str());
}
