#include "platform/coredata/stored_row.h"

#include <cstring>

namespace {

using Word = std::uint32_t;

std::size_t bytesOf(const StoredValueRef& value) {
    switch (value.index()) {
    case 1:
    case 2: return 8;
    case 3: return std::get<3>(value).size();
    default: return 0;
    }
}

}  // namespace

StoredRow StoredRow::packed(const std::vector<StoredValueRef>& values) {
    const std::size_t header = (values.size() + 1) * sizeof(Word);
    std::size_t bytes = 0;
    for (const auto& value : values) bytes += bytesOf(value);
    StoredRow row;
    // Offsets beyond a column word's reach stay unpacked.
    if (bytes >= (std::size_t(1) << (8 * sizeof(Word) - 2))) {
        row.size_ = values.size();
        row.wide_.reserve(values.size());
        for (const auto& value : values) row.wide_.push_back(storedCopy(value));
        return row;
    }
    row.size_ = values.size();
    row.packed_ = std::make_unique_for_overwrite<std::byte[]>(header + bytes);
    std::byte* words = row.packed_.get();
    std::byte* data = words + header;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const StoredValueRef& value = values[i];
        const Word word = static_cast<Word>(offset << 2) | static_cast<Word>(value.index());
        std::memcpy(words + i * sizeof(Word), &word, sizeof(Word));
        switch (value.index()) {
        case 1: std::memcpy(data + offset, &std::get<1>(value), 8); break;
        case 2: std::memcpy(data + offset, &std::get<2>(value), 8); break;
        case 3: {
            const std::string_view text = std::get<3>(value);
            if (!text.empty()) std::memcpy(data + offset, text.data(), text.size());
            break;
        }
        default: break;
        }
        offset += bytesOf(value);
    }
    const Word end = static_cast<Word>(offset << 2);
    std::memcpy(words + values.size() * sizeof(Word), &end, sizeof(Word));
    return row;
}

StoredRow::StoredRow(const StoredRow& other) : wide_(other.wide_), size_(other.size_) {
    if (!other.packed_) return;
    Word end;
    std::memcpy(&end, other.packed_.get() + size_ * sizeof(Word), sizeof(Word));
    const std::size_t length = (size_ + 1) * sizeof(Word) + (end >> 2);
    packed_ = std::make_unique_for_overwrite<std::byte[]>(length);
    std::memcpy(packed_.get(), other.packed_.get(), length);
}

StoredRow& StoredRow::operator=(const StoredRow& other) {
    if (this != &other) *this = StoredRow(other);
    return *this;
}

StoredValueRef StoredRow::operator[](std::size_t column) const {
    if (!packed_) return storedRef(wide_[column]);
    Word word, next;
    std::memcpy(&word, packed_.get() + column * sizeof(Word), sizeof(Word));
    std::memcpy(&next, packed_.get() + (column + 1) * sizeof(Word), sizeof(Word));
    const std::byte* bytes = packed_.get() + (size_ + 1) * sizeof(Word) + (word >> 2);
    switch (word & 3) {
    case 1: {
        std::int64_t integer;
        std::memcpy(&integer, bytes, 8);
        return integer;
    }
    case 2: {
        double number;
        std::memcpy(&number, bytes, 8);
        return number;
    }
    case 3: return std::string_view(reinterpret_cast<const char*>(bytes), (next >> 2) - (word >> 2));
    default: return std::monostate{};
    }
}

void StoredRow::set(std::size_t column, StoredValue value) {
    if (packed_) unpack();
    wide_[column] = std::move(value);
}

void StoredRow::unpack() {
    std::vector<StoredValue> values;
    values.reserve(size_);
    for (std::size_t i = 0; i < size_; ++i) values.push_back(storedCopy((*this)[i]));
    wide_ = std::move(values);
    packed_.reset();
}
