// The M3U, PLS and ewm list texts of VXMetaURL.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "framework/wrapper/vx_meta_url.h"
#include "framework/wrapper/vx_ns_additions.h"
#include "framework/wrapper/vx_text.h"

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::vector<std::string> Lines(const std::string& text)
{
    const std::string normalized = stringByNormalizingReturns(text);
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t end = normalized.find('\n', start);
        lines.push_back(normalized.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

std::string Folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string SkipBlanks(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    return text.substr(i);
}

std::optional<NSURL> EntryLocation(const std::string& entry, const std::string& playlistPath)
{
    NSURL url;
    if (StartsWith(entry, "/"))
        url = NSURL::fileURLWithPath(entry);
    else if (entry.find(':') != std::string::npos)
        url = NSURL::URLWithString(entry);
    else
        url = NSURL::fileURLWithPath(Folder(playlistPath)).URLByAppendingPathComponent(entry);
    if (url.isNull())
        return std::nullopt;
    return url;
}

// The writers' duration: whole seconds, -1 when that is 0; a length beyond the field's range is written
// as its largest value.
int WrittenDuration(const VXMetaURL& item)
{
    const double seconds = std::trunc(item.duration());
    if (!(std::fabs(seconds) >= 1))
        return -1;
    return static_cast<int>(std::clamp(seconds, double(INT_MIN), double(INT_MAX)));
}

// The numbers N of the "fileN" keys (N written without leading zeros) from 1 to the entry count, in
// order: a count far beyond the keys a list holds costs nothing.
std::vector<int> PLSEntryNumbers(const std::map<std::string, std::string>& values, int entries)
{
    std::vector<int> numbers;
    for (const auto& [key, value] : values) {
        if (!StartsWith(key, "file") || key.size() == 4 || key.size() > 14 || key[4] == '0')
            continue;
        const std::string digits = key.substr(4);
        if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;
        const long long number = std::stoll(digits);
        if (number <= entries)
            numbers.push_back(static_cast<int>(number));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::string WrittenLocation(const VXMetaURL& item)
{
    const auto url = item.URL();
    if (url && url->isFileURL())
        return url->path();
    return item.absoluteString();
}

std::string WithoutNewlines(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

// "#EXTINF:", an integer, a comma and a title, without regard to case after leading blanks.
bool ScanInformation(const std::string& line, int& duration, std::string& title)
{
    const std::string text = SkipBlanks(line);
    if (VXUppercased(text.substr(0, 8)) != "#EXTINF:")
        return false;
    size_t i = 8;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    const char* begin = text.c_str() + i;
    char* end = nullptr;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin)
        return false;
    i = static_cast<size_t>(end - text.c_str());
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i >= text.size() || text[i] != ',')
        return false;
    const std::string rest = text.substr(i + 1);
    if (rest.empty())
        return false;
    duration = static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
    title = rest;
    return true;
}

}  // namespace

std::string VXMetaURL::stringWithM3UForMetaURLArray(const VXMetaURLArray& items)
{
    std::string text = "#EXTM3U\n";
    for (const VXMetaURLPtr& item : items)
        text += "#EXTINF:" + std::to_string(WrittenDuration(*item)) + "," + WithoutNewlines(item->title()) + "\n" +
                WrittenLocation(*item) + "\n";
    return text;
}

std::string VXMetaURL::stringWithPLSForMetaURLArray(const VXMetaURLArray& items)
{
    std::string text = "[playlist]\n";
    int number = 1;
    for (const VXMetaURLPtr& item : items) {
        const std::string n = std::to_string(number++);
        text += "File" + n + "=" + WrittenLocation(*item) + "\nTitle" + n + "=" + WithoutNewlines(item->title()) +
                "\nLength" + n + "=" + std::to_string(WrittenDuration(*item)) + "\n";
    }
    text += "NumberOfEntries=" + std::to_string(items.size()) + "\nVersion=2\n";
    return text;
}

std::string VXMetaURL::stringWithEWMForMetaURLArray(const VXMetaURLArray& items)
{
    std::string text;
    for (const VXMetaURLPtr& item : items)
        text += item->absoluteString() + "\n";
    return text;
}

std::optional<VXMetaURLArray> VXMetaURL::arrayOfMetaURLsWithM3UString(const std::optional<std::string>& text,
                                                                     const std::string& path)
{
    if (!text)
        return std::nullopt;
    const std::vector<std::string> lines = Lines(*text);
    VXMetaURLArray items;
    size_t i = 0;
    while (i < lines.size()) {
        const std::string upper = VXUppercased(lines[i]);
        if (StartsWith(upper, "#EXTM3U")) {
            ++i;
            continue;
        }
        bool hasInformation = false;
        int duration = 0;
        std::string title;
        if (StartsWith(upper, "#EXTINF:")) {
            while (i < lines.size() && StartsWith(VXUppercased(lines[i]), "#EXTINF:")) {
                int scannedDuration = 0;
                std::string scannedTitle;
                if (ScanInformation(lines[i], scannedDuration, scannedTitle)) {
                    hasInformation = true;
                    duration = scannedDuration;
                    title = scannedTitle;
                }
                ++i;
            }
            if (i >= lines.size())
                break;
        }
        const std::string& entry = lines[i];
        ++i;
        if (entry.empty() || StartsWith(VXUppercased(entry), "#"))
            continue;
        const auto url = EntryLocation(entry, path);
        if (!url)
            continue;
        VXMetaURLPtr item = metaURLWithURL(url);
        if (hasInformation) {
            item->setTitle(title);
            if (duration >= 1)
                item->setDuration(duration);
        }
        items.push_back(item);
    }
    return items;
}

std::optional<VXMetaURLArray> VXMetaURL::arrayOfMetaURLsWithPLSString(const std::optional<std::string>& text,
                                                                     const std::string& path)
{
    if (!text)
        return std::nullopt;
    std::map<std::string, std::string> values;
    for (const std::string& line : Lines(*text)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0)
            continue;
        const std::string key = VXLowercased(SkipBlanks(line.substr(0, equals)));
        const std::string value = SkipBlanks(line.substr(equals + 1));
        if (key.empty())
            continue;
        if (value.empty())
            values.erase(key);
        else
            values[key] = value;
    }
    VXMetaURLArray items;
    const auto count = values.find("numberofentries");
    const int entries = count == values.end() ? 0 : std::atoi(count->second.c_str());
    for (const int number : PLSEntryNumbers(values, entries)) {
        const std::string n = std::to_string(number);
        const auto file = values.find("file" + n);
        const auto url = EntryLocation(file->second, path);
        if (!url)
            continue;
        VXMetaURLPtr item = metaURLWithURL(url);
        if (const auto title = values.find("title" + n); title != values.end())
            item->setTitle(title->second);
        if (const auto length = values.find("length" + n); length != values.end()) {
            const double seconds = std::atof(length->second.c_str());
            if (seconds > 0)
                item->setDuration(seconds);
        }
        items.push_back(item);
    }
    return items;
}

std::optional<VXMetaURLArray> VXMetaURL::arrayOfMetaURLsWithEWMString(const std::optional<std::string>& text,
                                                                     const std::string& path)
{
    if (!text)
        return std::nullopt;
    VXMetaURLArray items;
    for (std::string line : Lines(*text)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (StartsWith(line, "file://") && !StartsWith(line, "file:///") && !StartsWith(line, "file://localhost/"))
            line = "file://" + percentEscapedPath(Folder(path)) + "/" + line.substr(7);
        NSURL url = NSURL::URLWithString(line);
        items.push_back(url.isNull() ? initWithURLString("") : metaURLWithURL(url));
    }
    return items;
}
