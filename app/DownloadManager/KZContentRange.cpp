#include "app/DownloadManager/KZContentRange.h"

#include <charconv>
#include <regex>

namespace {

bool toInt64(const std::ssub_match& group, std::int64_t& out) {
    if (!group.matched) return false;
    const char* begin = &*group.first;
    const char* end = begin + group.length();
    const auto [last, error] = std::from_chars(begin, end, out);
    return error == std::errc() && last == end;
}

}  // namespace

std::optional<KZContentRange> KZParseContentRange(const std::string& value) {
    static const std::regex pattern(R"(bytes (\d+)-(\d+)/(\d+))", std::regex::icase | std::regex::ECMAScript);
    std::smatch match;
    if (!std::regex_search(value, match, pattern, std::regex_constants::match_continuous) || match.size() != 4) return std::nullopt;
    KZContentRange range;
    if (!toInt64(match[1], range.first) || !toInt64(match[2], range.last) || !toInt64(match[3], range.total)) return std::nullopt;
    return range;
}
