/*
 * Keeps the entries in flat arrays: one string holds the texts, each field points into it by
 * offset and length, and entryStarts_ marks where an entry's run of fields begins. A writer gets
 * name numbers from nameID, then calls beginEntry, sets or appends fields, and calls endEntry;
 * field writes with no entry open are ignored.
 */
#include "app/Device/KZXMLEntries.h"

std::optional<std::string_view> KZXMLEntries::Entry::field(std::string_view name) const {
    for (std::size_t i = 0; i < count_; ++i) {
        const Field& field = owner_->fields_[first_ + i];
        if (owner_->names_[field.name] == name) return owner_->textOf(field);
    }
    return std::nullopt;
}

std::string_view KZXMLEntries::Entry::nameAt(std::size_t index) const {
    return owner_->names_[owner_->fields_[first_ + index].name];
}

std::string_view KZXMLEntries::Entry::textAt(std::size_t index) const {
    return owner_->textOf(owner_->fields_[first_ + index]);
}

KZXMLEntries::Entry KZXMLEntries::operator[](std::size_t index) const {
    const std::size_t first = entryStarts_[index];
    // An entry ends where the next one starts, the last one at the end of fields_. With starts 0
    // and 3 and five fields, entry 1 holds fields 3 and 4. The index is not checked.
    const std::size_t end = index + 1 < entryStarts_.size() ? entryStarts_[index + 1] : fields_.size();
    return Entry(*this, first, end - first);
}

void KZXMLEntries::clear() {
    // The interned names stay, so numbers handed out before a clear remain valid after it.
    texts_.clear();
    fields_.clear();
    entryStarts_.clear();
    open_ = false;
}

void KZXMLEntries::reserve(std::size_t documentBytes) {
    // Texts are parts of the document; a field takes a few dozen bytes of markup.
    texts_.reserve(documentBytes);
    fields_.reserve(documentBytes / 48);
}

KZXMLEntries::NameID KZXMLEntries::nameID(std::string_view name) {
    if (auto found = nameIDs_.find(name); found != nameIDs_.end()) return found->second;
    const auto id = static_cast<NameID>(names_.size());
    names_.emplace_back(name);
    // The key must view the string kept in names_, not the caller's text, which may not live as
    // long as the map.
    nameIDs_.emplace(names_.back(), id);
    return id;
}

void KZXMLEntries::beginEntry() {
    if (open_) {
        // The new entry takes over the start of the dropped one, so no second start is pushed.
        fields_.resize(entryStarts_.back());
        return;
    }
    entryStarts_.push_back(fields_.size());
    open_ = true;
}

KZXMLEntries::Field* KZXMLEntries::openField(NameID name) {
    for (std::size_t i = entryStarts_.back(); i < fields_.size(); ++i) {
        if (fields_[i].name == name) return &fields_[i];
    }
    return nullptr;
}

void KZXMLEntries::setField(NameID name, std::string_view text) {
    if (!open_) return;
    Field* field = openField(name);
    if (!field) field = &fields_.emplace_back(Field{name, 0, 0});
    // Replaced text is not reclaimed; the field just points at the new text at the end.
    field->textOffset = texts_.size();
    field->textLength = text.size();
    texts_.append(text);
}

void KZXMLEntries::appendToField(NameID name, std::string_view text) {
    if (!open_) return;
    Field* field = openField(name);
    if (!field) return setField(name, text);
    if (text.empty()) return;
    // Only the text at the very end of texts_ can grow in place. A field with offset 0 and length
    // 2 in a buffer of 5 bytes ends at 2, not 5, so its text is first copied to offset 5.
    if (field->textOffset + field->textLength != texts_.size()) {
        // Another field was written since: the text so far moves to the end, where it can grow.
        const std::string sofar(textOf(*field));
        field->textOffset = texts_.size();
        texts_.append(sofar);
    }
    texts_.append(text);
    field->textLength += text.size();
}

void KZXMLEntries::endEntry() { open_ = false; }
