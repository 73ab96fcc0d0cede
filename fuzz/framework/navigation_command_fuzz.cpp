// Parses arbitrary text as a "command:" URL, and a seek's argument as a normal-play time. A
// parsed command's argument must be the text between the first "(" and the last ")".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/engine/navigation_commands.h"
#include "framework/runtime/np_time.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = "command:" + std::string(reinterpret_cast<const char*>(data), size);
    if (!IsNavigationCommand(text.c_str()))
        std::abort();
    NavigationCommand command = NavigationCommand::Play;
    std::string argument;
    if (ParseNavigationCommand(text.c_str(), command, argument) != QZR_OK)
        return 0;
    const std::string url(text.c_str());
    const size_t open = url.find('(');
    const size_t close = url.rfind(')');
    if (open == std::string::npos || close == std::string::npos || argument != url.substr(open + 1, close - open - 1))
        std::abort();
    if (command == NavigationCommand::Seek)
        static_cast<void>(static_cast<uint32_t>(NPTime(argument.c_str())));
    return 0;
}
