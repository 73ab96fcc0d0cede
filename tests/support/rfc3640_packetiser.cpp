/*
 * Field values are packed bit by bit into a header section, which is followed by an optional
 * auxiliary section and then by the bytes of all units in order. The same layout drives both the
 * payload and the parameter text, so a receiver configured from the text reads the fields at the
 * widths written here. A width of zero leaves its field out of both.
 */
#include "tests/support/rfc3640_packetiser.h"

#include <string>

namespace {

class BitWriter {
public:
    // Writes the low bits of the value, highest first, and drops those above the width: Put(5, 3)
    // into an empty writer gives 101, the byte 0xA0. A new byte starts as zero, so an unfinished
    // last byte is already padded.
    void Put(uint64_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            if (m_used % 8 == 0)
                m_bytes.push_back(0);
            if ((value >> i) & 1u)
                m_bytes.back() |= uint8_t(0x80u >> (m_used % 8));
            ++m_used;
        }
    }
    size_t Bits() const { return m_used; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_used = 0;
};

} // namespace

std::vector<uint8_t> rfc3640Payload(const std::vector<Rfc3640Unit>& units, const Rfc3640Layout& layout, uint32_t auxBits)
{
    BitWriter headers;
    bool first = true;
    for (const Rfc3640Unit& unit : units) {
        headers.Put(unit.statedSize ? unit.statedSize : uint32_t(unit.bytes.size()), layout.sizeLength);
        headers.Put(unit.indexField, first ? layout.indexLength : layout.indexDeltaLength);
        if (layout.ctsDeltaLength) {
            headers.Put(unit.hasCtsDelta ? 1 : 0, 1);
            if (unit.hasCtsDelta)
                headers.Put(unit.ctsDelta, layout.ctsDeltaLength);
        }
        if (layout.dtsDeltaLength) {
            headers.Put(unit.hasDtsDelta ? 1 : 0, 1);
            // Two's complement cut to the field's width: -3 in 4 bits is written as 13.
            if (unit.hasDtsDelta)
                headers.Put(uint64_t(int64_t(unit.dtsDelta)) & ((uint64_t(1) << layout.dtsDeltaLength) - 1),
                            layout.dtsDeltaLength);
        }
        first = false;
    }
    std::vector<uint8_t> out;
    const bool hasHeaders = layout.sizeLength || layout.indexLength || layout.indexDeltaLength ||
                            layout.ctsDeltaLength || layout.dtsDeltaLength;
    if (hasHeaders) {
        // The length counts bits without the padding. One 5-byte unit with the default layout and
        // index 0 has 13 + 3 = 16 bits, so the section is 00 10 00 28.
        out.push_back(uint8_t(headers.Bits() >> 8));
        out.push_back(uint8_t(headers.Bits()));
        out.insert(out.end(), headers.Bytes().begin(), headers.Bytes().end());
    }
    if (layout.auxDataSizeLength) {
        // A writer of its own starts this section on a fresh byte, behind the header's padding.
        BitWriter aux;
        aux.Put(auxBits, layout.auxDataSizeLength);
        aux.Put(0, int(auxBits));
        out.insert(out.end(), aux.Bytes().begin(), aux.Bytes().end());
    }
    for (const Rfc3640Unit& unit : units)
        out.insert(out.end(), unit.bytes.begin(), unit.bytes.end());
    return out;
}

std::string rfc3640Parameters(const Rfc3640Layout& layout)
{
    std::string text;
    // The separator goes only between entries; the default layout gives "SizeLength=13;
    // IndexLength=3; IndexDeltaLength=3".
    const auto add = [&](const char* name, int value) {
        if (value)
            text += std::string(text.empty() ? "" : "; ") + name + "=" + std::to_string(value);
    };
    add("SizeLength", layout.sizeLength);
    add("IndexLength", layout.indexLength);
    add("IndexDeltaLength", layout.indexDeltaLength);
    add("CTSDeltaLength", layout.ctsDeltaLength);
    add("DTSDeltaLength", layout.dtsDeltaLength);
    add("AuxDataSizeLength", layout.auxDataSizeLength);
    return text;
}
