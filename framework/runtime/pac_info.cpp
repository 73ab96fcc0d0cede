#include "framework/runtime/pac_info.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "framework/runtime/text_helpers.h"

namespace {

char* Trim(char* s)
{
    while (std::isspace(static_cast<unsigned char>(*s)))
        ++s;
    size_t length = std::strlen(s);
    while (length > 0 && std::isspace(static_cast<unsigned char>(s[length - 1])))
        s[--length] = '\0';
    return s;
}

PACEntry* MakeEntry(char* token)
{
    auto* entry = new PACEntry{PAC_DIRECT, nullptr, 0};
    if (!std::strchr(token, ' '))
        return entry;
    entry->type = PAC_PROXY;
    char* fields = nullptr;
    strtok_r(token, " ", &fields);
    char* target = strtok_r(nullptr, " ", &fields);
    if (!target)
        return entry;
    char* colon = std::strchr(target, ':');
    if (colon) {
        *colon = '\0';
        entry->port = static_cast<uint32_t>(std::atoi(colon + 1));
    }
    StrAllocCopy(entry->host, target);
    return entry;
}

} // namespace

QZRESULT ParsePACInfo(char* text, CQZSimpleList*& list)
{
    if (!text)
        return QZR_OK;
    char* tokens = nullptr;
    for (char* token = strtok_r(text, ";", &tokens); token; token = strtok_r(nullptr, ";", &tokens)) {
        if (!list)
            list = new CQZSimpleList;
        list->AddTail(MakeEntry(Trim(token)));
    }
    return QZR_OK;
}
