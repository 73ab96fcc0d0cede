// The entries of the proxy exemption and subnet lists: a subnet (address and mask), a
// wildcard domain ("*.example.com", "intranet.*", "a.*.c") and a plain host name. Both list
// managers read their preference text into these entries with one reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/runtime/qz_result.h"

class CommonEntry {
public:
    explicit CommonEntry(std::string text);
    virtual ~CommonEntry() = default;
    // True when the host or address text is on the list through this entry.
    virtual bool IsEqual(const char* pszText) const = 0;
    const std::string& Text() const { return m_text; }

protected:
    std::string m_text;
    // The dot-separated labels of the text, empty ones included.
    std::vector<std::string> m_labels;
};

// "address:mask", both dotted; the address must be the network address itself.
class SubnetEntry final : public CommonEntry {
public:
    explicit SubnetEntry(std::string text);
    // Only dotted-decimal addresses are compared.
    bool IsEqual(const char* pszText) const override;
    uint32_t Address() const { return m_ulAddress; }
    uint32_t Mask() const { return m_ulMask; }

private:
    uint32_t m_ulAddress = 0;
    uint32_t m_ulMask = 0;
};

// A domain with one "*" label, which stands for zero or more labels of the host.
class WideCardEntry final : public CommonEntry {
public:
    using CommonEntry::CommonEntry;
    bool IsEqual(const char* pszText) const override;
};

// A host name compared whole, ignoring case.
class NonWideCardEntry final : public CommonEntry {
public:
    using CommonEntry::CommonEntry;
    bool IsEqual(const char* pszText) const override;
};

using QZListEntries = std::vector<std::unique_ptr<CommonEntry>>;

// Exactly one ":" with four dot-separated fields on each side.
bool IsValidSubnetEntry(const std::string& text);
// Begins with "*.", ends with ".*" or holds ".*.", and holds exactly one "*".
bool IsValidWildcardEntry(const std::string& text);
// Appends the entries of the text, cut at "," and line feeds, in order; QZR_FAIL for no text.
QZRESULT ReadListEntries(const char* pszText, QZListEntries& entries);
// True at the first entry that accepts the text.
bool ListHolds(const QZListEntries& entries, const char* pszText);
