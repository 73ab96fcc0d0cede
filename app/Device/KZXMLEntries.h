#pragma once

// The entries of one drive answer as the parser gathers them: each entry is a run of fields (a name and
// its text), and every name and text of the answer sits in one shared buffer, so reading a listing of
// thousands of entries costs a handful of allocations rather than several per field.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class KZXMLEntries {
public:
    using NameID = std::uint32_t;

    // A view of one entry; valid while its entries live and are not changed.
    class Entry {
    public:
        // The field's text, or nothing when the entry lacks the field.
        std::optional<std::string_view> field(std::string_view name) const;
        // The field's text, or "" when the entry lacks it.
        std::string text(std::string_view name) const { return std::string(field(name).value_or(std::string_view())); }
        bool has(std::string_view name) const { return field(name).has_value(); }
        std::size_t fieldCount() const { return count_; }
        std::string_view nameAt(std::size_t index) const;
        std::string_view textAt(std::size_t index) const;

    private:
        friend class KZXMLEntries;
        Entry(const KZXMLEntries& owner, std::size_t first, std::size_t count) : owner_(&owner), first_(first), count_(count) {}
        const KZXMLEntries* owner_;
        std::size_t first_;
        std::size_t count_;
    };

    std::size_t size() const { return entryStarts_.size() - (open_ ? 1 : 0); }
    bool empty() const { return size() == 0; }
    Entry operator[](std::size_t index) const;

    // Building, as the parser reads. A name is interned once per answer and then named by its number.
    void clear();
    // Room for the entries of a document of that many bytes, as a hint.
    void reserve(std::size_t documentBytes);
    NameID nameID(std::string_view name);
    // Starts an entry; one still open is dropped with its fields.
    void beginEntry();
    bool entryOpen() const { return open_; }
    // Sets the open entry's field to the text, replacing what it held.
    void setField(NameID name, std::string_view text);
    // Appends the text to the open entry's field; a field not yet there is made, even for empty text.
    void appendToField(NameID name, std::string_view text);
    // Closes the open entry: it joins the entries.
    void endEntry();

private:
    struct Field {
        NameID name;
        std::size_t textOffset;
        std::size_t textLength;
    };
    Field* openField(NameID name);
    std::string_view textOf(const Field& field) const { return std::string_view(texts_).substr(field.textOffset, field.textLength); }

    std::string texts_;
    std::vector<Field> fields_;
    // Where each entry's fields start; the last one is the open entry's while one is open.
    std::vector<std::size_t> entryStarts_;
    bool open_ = false;
    // The interned names (a deque keeps them in place as it grows) and their numbers.
    std::deque<std::string> names_;
    std::unordered_map<std::string_view, NameID> nameIDs_;
};
