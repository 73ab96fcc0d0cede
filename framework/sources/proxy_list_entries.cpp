#include "framework/sources/proxy_list_entries.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "framework/runtime/inet_addr.h"

namespace {

std::vector<std::string> SplitLabels(const std::string& text)
{
    std::vector<std::string> labels;
    size_t start = 0;
    for (;;) {
        size_t dot = text.find('.', start);
        labels.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            return labels;
        start = dot + 1;
    }
}

bool SameLabel(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

uint32_t HostOrderAddress(const std::string& text) { return ntohl(QZinet_addr(text.c_str())); }

std::string Trimmed(const std::string& token)
{
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    auto first = std::find_if(token.begin(), token.end(), notSpace);
    auto last = std::find_if(token.rbegin(), token.rend(), notSpace).base();
    return first < last ? std::string(first, last) : std::string();
}

} // namespace

CommonEntry::CommonEntry(std::string text) : m_text(std::move(text)), m_labels(SplitLabels(m_text)) {}

SubnetEntry::SubnetEntry(std::string text) : CommonEntry(std::move(text))
{
    size_t colon = m_text.find(':');
    m_ulAddress = HostOrderAddress(m_text.substr(0, colon));
    m_ulMask = colon == std::string::npos ? 0 : HostOrderAddress(m_text.substr(colon + 1));
}

bool SubnetEntry::IsEqual(const char* pszText) const
{
    if (!pszText || !IsNumericAddr(pszText, static_cast<uint32_t>(strlen(pszText))))
        return false;
    return (HostOrderAddress(pszText) & m_ulMask) == m_ulAddress;
}

bool WideCardEntry::IsEqual(const char* pszText) const
{
    if (m_text.empty() || !pszText)
        return false;
    std::vector<std::string> host = SplitLabels(pszText);
    if (host.size() == 1)
        return false;
    auto star = std::find(m_labels.begin(), m_labels.end(), "*");
    size_t front = static_cast<size_t>(star - m_labels.begin());
    size_t back = m_labels.size() - front - (star == m_labels.end() ? 0 : 1);
    // Every label but the "*" must meet one of the host's; the "*" takes what is left.
    if (host.size() < front + back)
        return false;
    for (size_t i = 0; i < front; ++i)
        if (!SameLabel(m_labels[i], host[i]))
            return false;
    for (size_t i = 1; i <= back; ++i)
        if (!SameLabel(m_labels[m_labels.size() - i], host[host.size() - i]))
            return false;
    return true;
}

bool NonWideCardEntry::IsEqual(const char* pszText) const
{
    return pszText && strcasecmp(m_text.c_str(), pszText) == 0;
}

bool IsValidSubnetEntry(const std::string& text)
{
    size_t colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos)
        return false;
    auto dots = [&](size_t from, size_t to) { return std::count(text.begin() + from, text.begin() + to, '.'); };
    return dots(0, colon) == 3 && dots(colon + 1, text.size()) == 3;
}

bool IsValidWildcardEntry(const std::string& text)
{
    bool shaped = text.rfind("*.", 0) == 0 || (text.size() >= 2 && text.compare(text.size() - 2, 2, ".*") == 0) ||
                  text.find(".*.") != std::string::npos;
    return shaped && text.find('*') == text.rfind('*');
}

QZRESULT ReadListEntries(const char* pszText, QZListEntries& entries)
{
    if (!pszText)
        return QZR_FAIL;
    std::string text(pszText);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(",\n", start);
        if (end == std::string::npos)
            end = text.size();
        std::string token = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (token.empty())
            continue;
        if (IsValidSubnetEntry(token))
            entries.push_back(std::make_unique<SubnetEntry>(std::move(token)));
        else if (IsValidWildcardEntry(token))
            entries.push_back(std::make_unique<WideCardEntry>(std::move(token)));
        else
            entries.push_back(std::make_unique<NonWideCardEntry>(std::move(token)));
    }
    return QZR_OK;
}

bool ListHolds(const QZListEntries& entries, const char* pszText)
{
    return std::any_of(entries.begin(), entries.end(), [&](const auto& entry) { return entry->IsEqual(pszText); });
}
