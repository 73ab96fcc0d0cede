#include "framework/engine/navigation_commands.h"

#include <strings.h>

#include <cstring>

namespace {

constexpr const char kPrefix[] = "command:";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;

struct CommandName {
    const char* name;
    NavigationCommand command;
};

// Matched in this order, each as a prefix of the text after "command:".
constexpr CommandName kCommands[] = {
    {"seek(", NavigationCommand::Seek},
    {"play(", NavigationCommand::Play},
    {"pause(", NavigationCommand::Pause},
    {"stop(", NavigationCommand::Stop},
    {"previousclip(", NavigationCommand::PreviousClip},
    {"nextclip(", NavigationCommand::NextClip},
    {"adscookies(", NavigationCommand::AdsCookies},
};

} // namespace

bool IsNavigationCommand(const char* pszURL)
{
    return pszURL && strncasecmp(pszURL, kPrefix, kPrefixLength) == 0;
}

QZRESULT ParseNavigationCommand(const char* pszURL, NavigationCommand& command, std::string& argument)
{
    const char* open = std::strchr(pszURL, '(');
    const char* close = std::strrchr(pszURL, ')');
    if (!open || !close || close < open)
        return QZR_FAIL;
    const char* text = pszURL + kPrefixLength;
    for (const CommandName& entry : kCommands) {
        if (strncasecmp(text, entry.name, std::strlen(entry.name)) == 0) {
            command = entry.command;
            argument.assign(open + 1, close);
            return QZR_OK;
        }
    }
    return QZR_NOTIMPL;
}
