#include "app/Categories/NSDictionary+KZUIContext.h"

namespace {

std::uint64_t entry(const ValueDictionary& context, const char* key) {
    auto it = context.find(key);
    return it == context.end() ? 0 : static_cast<std::uint64_t>(it->second.integerValue());
}

}  // namespace

ValueDictionary UIContextInfoWithPage(std::uint64_t page, std::uint64_t subpage, std::uint64_t channel) {
    return {{KZUIContextPageKey, Value(page)}, {KZUIContextSubpageKey, Value(subpage)}, {KZUIContextChannelKey, Value(channel)}};
}

std::uint64_t UIContextPage(const ValueDictionary& context) {
    return entry(context, KZUIContextPageKey);
}

std::uint64_t UIContextSubpage(const ValueDictionary& context) {
    return entry(context, KZUIContextSubpageKey);
}

std::uint64_t UIContextChannel(const ValueDictionary& context) {
    return entry(context, KZUIContextChannelKey);
}
