/*
 * Converts between the program's values and property lists by way of libplist's node tree. Reading
 * screens the bytes, lets libplist parse them and copies the tree into values; writing tries the
 * direct XML writer first when XML is asked for, and otherwise builds a tree and has libplist
 * serialize it. Trees are owned by a handle that frees them once the result is copied out. The
 * file helpers at the end join these conversions to whole-file reads and atomic writes.
 */
#include "platform/foundation/property_list.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/foundation/file_io.h"
#include "platform/foundation/property_list_xml.h"

namespace {

struct PlistDeleter {
    void operator()(plist_t p) const {
        if (p) plist_free(p);
    }
};
using PlistHandle = std::unique_ptr<void, PlistDeleter>;

NSErrorPtr formatError(const std::string& text) {
    return NSError::errorWithDomain(NSCocoaErrorDomain, 3840, {{NSLocalizedDescriptionKey, text}});
}

// libplist aborts on a dictionary key that holds a NUL byte, so a binary list with one is refused before
// it gets there. The walk reads every dictionary's key references once; a file whose objects overlap
// enough to need more reads than it has bytes is malformed and refused too. Anything else that is
// malformed is left to libplist, which refuses it.
bool binaryPlistKeyHoldsNul(const NSData& data) {
    const uint8_t* const bytes = data.data();
    const size_t size = data.size();
    // 40 bytes are the 8-byte header and the 32-byte trailer, so the trailer reads below stay
    // inside the data.
    if (size < 40 || std::memcmp(bytes, "bplist", 6) != 0) return false;
    auto readUInt = [&](uint64_t at, uint64_t width, uint64_t& value) {
        // Comparing with size - at, after checking that at is not past the end, avoids a sum that
        // could wrap on huge offsets from the file.
        if (width == 0 || width > 8 || at > size || width > size - at) return false;
        value = 0;
        // Big-endian: the bytes 01 02 give 258.
        for (uint64_t i = 0; i < width; ++i) value = value << 8 | bytes[at + i];
        return true;
    };
    // The trailer gives the width of an offset table entry and of an object reference, then the
    // object count and the position of the table.
    const uint64_t offsetSize = bytes[size - 26], refSize = bytes[size - 25];
    uint64_t count = 0, table = 0;
    if (!readUInt(size - 24, 8, count) || !readUInt(size - 8, 8, table)) return false;
    // Dividing instead of multiplying keeps a huge count from overflowing. It also limits the
    // count to the file's size, and with it the memory for seenKey.
    if (offsetSize == 0 || offsetSize > 8 || refSize == 0 || refSize > 8 || table >= size ||
        count > (size - table) / offsetSize) {
        return false;
    }
    auto objectAt = [&](uint64_t index, uint64_t& at) {
        return index < count && readUInt(table + index * offsetSize, offsetSize, at) && at < size;
    };
    // An object's element count and where its elements start.
    auto elementsOf = [&](uint64_t at, uint64_t& length, uint64_t& start) {
        // The low four bits hold the count unless they are all set; then an integer object follows
        // with the real one. D3 means 3 entries starting one byte on; DF 10 14 means 20 entries
        // starting three bytes on.
        length = bytes[at] & 0x0F;
        start = at + 1;
        if (length != 0x0F) return true;
        if (start >= size || (bytes[start] & 0xF0) != 0x10) return false;
        const uint64_t width = uint64_t(1) << (bytes[start] & 0x0F);
        if (!readUInt(start + 1, width, length)) return false;
        start += 1 + width;
        return true;
    };
    // Dictionaries are marked by file offset, so several table entries pointing at one dictionary
    // cost a single walk; keys are marked by object number.
    std::vector<bool> seenDict(size), seenKey(count);
    uint64_t work = 0;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t at = 0, entries = 0, refs = 0;
        if (!objectAt(i, at) || (bytes[at] & 0xF0) != 0xD0 || seenDict[at] || !elementsOf(at, entries, refs)) continue;
        seenDict[at] = true;
        // References that would run past the end are malformed input of the kind left to libplist.
        if (refs > size || entries > (size - refs) / refSize) continue;
        // The key references come before the value references, so the first ones, as many as there
        // are entries, are the keys.
        for (uint64_t k = 0; k < entries; ++k) {
            uint64_t ref = 0, key = 0, length = 0, text = 0;
            // Here true means too much work, not a NUL that was found; the caller refuses the data
            // either way.
            if (++work > size) return true;
            if (!readUInt(refs + k * refSize, refSize, ref) || !objectAt(ref, key) || seenKey[ref]) continue;
            seenKey[ref] = true;
            const uint8_t marker = bytes[key] & 0xF0;
            // Bytes per character: one for an ASCII string, two for UTF-16. Other object types are
            // passed over.
            const uint64_t unit = marker == 0x50 ? 1 : marker == 0x60 ? 2 : 0;
            if (unit == 0 || !elementsOf(key, length, text) || text > size || length > (size - text) / unit) continue;
            work += length;
            if (work > size) return true;
            for (uint64_t c = 0; c < length; ++c) {
                const uint8_t* p = bytes + text + c * unit;
                // In UTF-16 both bytes must be zero: 00 41 is the letter A and no NUL.
                if (p[0] == 0 && (unit == 1 || p[1] == 0)) return true;
            }
        }
    }
    return false;
}

Value toValue(plist_t node, int depth) {
    // Bounds the recursion. The root is at depth 0, so a node at depth 513 becomes none and its
    // container leaves it out.
    if (depth > 512) return Value();
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        // libplist keeps every integer as 64 bits; the signed reading is the one the app writes.
        return Value(static_cast<long long>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING: {
        // A binary list's string may hold NUL bytes; the copying getter asserts that it does not.
        uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        return Value(s ? std::string(s, length) : std::string());
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        // libplist hands over a buffer of its own, which is copied here and then freed.
        NSData data(reinterpret_cast<uint8_t*>(bytes), reinterpret_cast<uint8_t*>(bytes) + length);
        std::free(bytes);
        return Value(std::move(data));
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Both sides count from 2001, so no shift is needed: 10 seconds and 500000 microseconds
        // give 10.5.
        return Value(NSDate::dateWithTimeIntervalSinceReferenceDate(sec + usec / 1e6));
    }
    case PLIST_ARRAY: {
        ValueArray array;
        uint32_t n = plist_array_get_size(node);
        array.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            Value element = toValue(plist_array_get_item(node, i), depth + 1);
            // Dropping a none element moves the later ones down, so positions can differ from the
            // file's.
            if (element) array.push_back(std::move(element));
        }
        return Value(std::move(array));
    }
    case PLIST_DICT: {
        ValueDictionary dict;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (!item) {
                // The key is allocated on each step and freed on both ways out of it; the item
                // still belongs to the tree and must not be freed.
                std::free(key);
                break;
            }
            Value element = toValue(item, depth + 1);
            if (key && element) dict[key] = std::move(element);
            std::free(key);
        }
        std::free(it);
        return Value(std::move(dict));
    }
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        // Becomes an ordinary integer, so writing the value again produces an integer and not a
        // UID.
        return Value(static_cast<long long>(u));
    }
    default:
        return Value();
    }
}

// Builds a tree that the caller must free, or returns null when anything inside, at any depth, has
// no property-list form. No partly built tree is left behind.
plist_t plistFromValue(const Value& v) {
    switch (v.type()) {
    case Value::Type::Bool: return plist_new_bool(v.boolValue() ? 1 : 0);
    // A negative number travels as its 64-bit pattern, which toValue turns back into the same
    // number.
    case Value::Type::Integer: return plist_new_uint(static_cast<uint64_t>(v.integerValue()));
    case Value::Type::Double: return plist_new_real(v.doubleValue());
    case Value::Type::String: return plist_new_string(v.asString()->c_str());
    case Value::Type::Data: {
        const NSData& d = *v.asData();
        return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
    }
    case Value::Type::Date: {
        double t = v.asDate()->timeIntervalSinceReferenceDate();
        // Rounding down keeps the fraction from being negative: -1.25 becomes -2 seconds and
        // 750000 microseconds.
        double whole = std::floor(t);
        if (whole < std::numeric_limits<int32_t>::min() || whole > std::numeric_limits<int32_t>::max()) return nullptr;
        return plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>(std::lround((t - whole) * 1e6)));
    }
    case Value::Type::Array: {
        plist_t array = plist_new_array();
        for (const Value& element : *v.asArray()) {
            plist_t item = plistFromValue(element);
            if (!item) {
                plist_free(array);
                return nullptr;
            }
            // The array now owns the item, so freeing the array on a later failure frees it too.
            plist_array_append_item(array, item);
        }
        return array;
    }
    case Value::Type::Dictionary: {
        plist_t dict = plist_new_dict();
        for (const auto& [key, element] : *v.asDictionary()) {
            plist_t item = plistFromValue(element);
            if (!item) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, key.c_str(), item);
        }
        return dict;
    }
    default:
        return nullptr;
    }
}

}  // namespace

Value NSPropertyListSerialization::propertyListWithData(const NSData& data, NSErrorPtr* error) {
    plist_t root = nullptr;
    // libplist takes a 32-bit length, so larger data is refused instead of being cut short. When a
    // check fails, root stays null and takes the same error path as a failed parse.
    if (!data.empty() && data.size() < std::numeric_limits<uint32_t>::max() && !binaryPlistKeyHoldsNul(data)) {
        plist_from_memory(reinterpret_cast<const char*>(data.data()), static_cast<uint32_t>(data.size()), &root);
    }
    PlistHandle handle(root);
    if (!root) {
        if (error) *error = formatError("The data is not a property list.");
        return Value();
    }
    return toValue(root, 0);
}

NSData NSPropertyListSerialization::dataWithPropertyList(const Value& plist, Format format, NSErrorPtr* error) {
    if (format == Format::XML) {
        // Written straight from the value; what the writer leaves alone goes through libplist below.
        std::string text;
        // On failure the text may hold half a document; it is local and dropped, and libplist's
        // path decides whether the value is an error.
        if (appendXMLPropertyList(plist, text)) return NSData(text.begin(), text.end());
    }
    PlistHandle root(plistFromValue(plist));
    if (!root) {
        if (error) *error = formatError("The value cannot be written as a property list.");
        return {};
    }
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == Format::XML) {
        plist_to_xml(root.get(), &bytes, &length);
    } else {
        plist_to_bin(root.get(), &bytes, &length);
    }
    NSData out(reinterpret_cast<uint8_t*>(bytes), reinterpret_cast<uint8_t*>(bytes) + length);
    std::free(bytes);
    return out;
}

bool NSPropertyListSerialization::propertyList(const Value& plist, bool) {
    // Answers by building the whole tree, so a check costs about as much as the first half of a
    // write.
    PlistHandle root(plistFromValue(plist));
    return root != nullptr;
}

Value readPropertyListFile(const std::string& path, NSErrorPtr* error) {
    auto data = readFileContents(path, error);
    if (!data) return Value();
    return NSPropertyListSerialization::propertyListWithData(*data, error);
}

bool writePropertyListFile(const Value& plist, const std::string& path, NSPropertyListSerialization::Format format,
                           NSErrorPtr* error) {
    NSData data = NSPropertyListSerialization::dataWithPropertyList(plist, format, error);
    // Empty data can only mean failure. Returning here leaves an existing file at the path
    // untouched.
    if (data.empty()) return false;
    return writeFileContentsAtomically(path, data, error);
}
