/*
 * Turns the properties of a stream header into what is asked for later: flags for each rule, a
 * verdict on each rule and one coded-format record in host order. OnHeader reads the flag table
 * and then walks the opaque data, and the getters reflect the last such call. The walk keeps its
 * reference on the opaque data because the chosen record is a pointer into that memory. In a
 * multi-rate bundle a map leads from rules to sub-headers, and marks parsed from the rule book
 * decide which sub-headers are passed over.
 */
#include "framework/video/vistrel/twx_header.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/codecs/interface/codec_records.h"
#include "framework/formats/kaldor/kaldor_records.h"
#include "framework/runtime/big_endian.h"
#include "framework/runtime/rule_flags.h"

namespace {

// TWT2 becomes TW30 and TWTR becomes TW20, while other tags pass through. Replacing them before
// tags are compared lets one bundle mix TWT2 and TW30.
uint32_t ReplaceAlias(uint32_t tag)
{
    if (tag == kQZTagTWT2) {
        return kQZTagTW30;
    }
    if (tag == kQZTagTWTR) {
        return kQZTagTW20;
    }
    return tag;
}

constexpr char kOldPlayerMarker[] = "$OldQJMPlayer";
constexpr size_t kOldPlayerMarkerLength = sizeof kOldPlayerMarker - 1;

}  // namespace

CTWXHeader::CTWXHeader(IUnknown* ctx) : context(ctx)
{
    if (context) {
        context->AddRef();
    }
}

CTWXHeader::~CTWXHeader()
{
    if (opaqueData) {
        opaqueData->Release();
    }
    if (context) {
        context->Release();
    }
}

QZRESULT CTWXHeader::OnHeader(IQZValues* header)
{
    ruleFlags.clear();
    if (!header) {
        return QZR_INVALID_PARAMETER;
    }
    IQZBuffer* flags = nullptr;
    if (QZ_SUCCEEDED(header->GetPropertyBuffer("KDFF 1.0 Flags", flags)) && flags) {
        QZReadRuleFlags(flags->GetBuffer(), flags->GetSize(), ruleFlags);
        flags->Release();
    }
    return WalkOpaqueData(header);
}

QZRESULT CTWXHeader::WalkOpaqueData(IQZValues* header)
{
    // The chosen record points into the old buffer, so that pointer is cleared below along with
    // the reference dropped here.
    if (opaqueData) {
        opaqueData->Release();
        opaqueData = nullptr;
    }
    multiRate = false;
    subHeaderCount = 0;
    ruleCount = 0;
    ruleSubHeaders.clear();
    oldPlayerSubHeaders.clear();
    chosenHeader = nullptr;
    chosenHeaderSize = 0;
    codecTag = 0;
    QZRESULT result = header->GetPropertyBuffer("OpaqueData", opaqueData);
    if (QZ_FAILED(result) || !opaqueData) {
        opaqueData = nullptr;
        return QZ_FAILED(result) ? result : QZR_FAIL;
    }
    uint8_t* data = nullptr;
    uint32_t size = 0;
    result = opaqueData->Get(data, size);
    if (QZ_FAILED(result)) {
        return result;
    }
    // The size test comes first so that the tag is read from four bytes that exist. Data without
    // the bundle tag counts as one record; 10 bytes of it still give QZR_OK with codec tag 0, and
    // UnpackHeader refuses them later.
    if (size < 4 || QZReadBE32(data) != QZFourCC("MLTI")) {
        subHeaderCount = 1;
        if (size >= 12) {
            codecTag = ReplaceAlias(QZReadBE32(data + 8));
        }
        chosenHeader = data;
        chosenHeaderSize = size;
        return QZR_OK;
    }
    multiRate = true;
    MultiStreamHeader bundle;
    bool complete = false;
    if (!bundle.unpackSubHeaders(data, size, complete)) {
        return QZR_CORRUPT_FILE;
    }
    subHeaderCount = bundle.num_headers;
    ruleCount = static_cast<uint16_t>(bundle.rule_to_header_map.size());
    ruleSubHeaders = bundle.rule_to_header_map;
    oldPlayerSubHeaders.assign(subHeaderCount, 0);

    IQZBuffer* ruleBook = nullptr;
    if (QZ_SUCCEEDED(header->GetPropertyCString("ASMRuleBook", ruleBook)) && ruleBook) {
        const uint8_t* text = ruleBook->GetBuffer();
        const uint32_t textSize = ruleBook->GetSize();
        if (text && textSize) {
            // The text is scanned within its buffer, terminated or not.
            std::string book(reinterpret_cast<const char*>(text), strnlen(reinterpret_cast<const char*>(text), textSize));
            std::vector<uint8_t> ruleMarks(ruleCount, 0);
            ParseRuleBookForOldQJMPlayer(book.c_str(), ruleMarks);
            // Plain assignment lets the last rule naming a sub-header decide. With marks {0, 1,
            // 0}, the map {0, 1, 1} sets sub-header 1 and then clears it, while {0, 1, 0} leaves
            // it set.
            for (uint32_t i = 0; i < ruleCount; ++i) {
                // A rule naming a sub-header that does not exist marks nothing.
                if (ruleSubHeaders[i] < subHeaderCount) {
                    oldPlayerSubHeaders[ruleSubHeaders[i]] = ruleMarks[i];
                }
            }
        }
        ruleBook->Release();
    }

    for (uint32_t index = 0; index < bundle.sub_headers.size(); ++index) {
        const auto [record, length] = bundle.sub_headers[index];
        // This comes before the length test, so a reserved sub-header of fewer than 12 bytes does
        // not fail the bundle.
        if (oldPlayerSubHeaders[index] || length == 0) {
            continue;
        }
        if (length < 12) {
            return QZR_CORRUPT_FILE;
        }
        const uint32_t tag = ReplaceAlias(QZReadBE32(record + 8));
        if (!chosenHeader) {
            chosenHeader = record;
            // The record's own length, kept within its sub-header.
            chosenHeaderSize = std::min(QZReadBE32(record), length);
            codecTag = tag;
        } else if (tag != codecTag) {
            return QZR_FAIL;
        }
    }
    return complete ? QZR_OK : QZR_CORRUPT_FILE;
}

QZRESULT CTWXHeader::GetUnpackedHeader(uint8_t* destination) const
{
    return UnpackHeader(chosenHeader, chosenHeaderSize, destination);
}

uint16_t CTWXHeader::GetFlags(uint32_t ruleNumber) const
{
    return ruleNumber < ruleFlags.size() ? ruleFlags[ruleNumber] : 0;
}

QZRESULT CTWXHeader::CheckASMRule(uint32_t ruleNumber) const
{
    // A single record has no rule map, so any rule number is accepted.
    if (!multiRate) {
        return QZR_OK;
    }
    if (ruleNumber >= ruleCount) {
        return QZR_UNEXPECTED;
    }
    return IsOldPlayerSubHeader(ruleSubHeaders[ruleNumber]) ? QZR_UNEXPECTED : QZR_OK;
}

QZRESULT CTWXHeader::UnpackHeader(const uint8_t* source, uint32_t size, uint8_t* destination)
{
    if (!source || size == 0 || size < 8) {
        return QZR_DEC_TYPE_MISMATCH;
    }
    const uint32_t tag = QZReadBE32(source + 4);
    uint32_t fixed = 0;
    // The minimum sizes cover the fixed fields read below and keep size - fixed from wrapping in
    // the last copy.
    if (tag == kQZTagVIDO && size >= 26) {
        fixed = 26;
    } else if (tag == kQZTagIMAG && size >= 22) {
        fixed = 22;
    } else {
        return QZR_DEC_TYPE_MISMATCH;
    }
    QZVideoFormat host{};
    host.header.length = QZReadBE32(source);
    host.header.tag = tag;
    host.header.subTag = QZReadBE32(source + 8);
    if (fixed == 26) {
        host.header.subTag = ReplaceAlias(host.header.subTag);
    }
    host.width = QZReadBE16(source + 12);
    host.height = QZReadBE16(source + 14);
    host.bitCount = QZReadBE16(source + 16);
    host.padWidth = QZReadBE16(source + 18);
    host.padHeight = QZReadBE16(source + 20);
    std::memcpy(destination, &host, fixed == 26 ? sizeof host : 22);
    // The struct's frame rate was left zero, so bytes 22 to 25 are filled after the struct copy,
    // which would otherwise overwrite them.
    if (fixed == 26) {
        const uint32_t fps = QZReadBE32(source + 22);
        std::memcpy(destination + 22, &fps, 4);
    }
    // The codec data keeps its byte order; a 34-byte VIDO record has 34 - 26 = 8 such bytes.
    std::memcpy(destination + fixed, source + fixed, size - fixed);
    return QZR_OK;
}

void CTWXHeader::ParseRuleBookForOldQJMPlayer(const char* ruleBook, std::vector<uint8_t>& flags)
{
    if (!ruleBook) {
        return;
    }
    // Positions are counted in size_t, so books of any length are scanned to their end.
    uint32_t rule = 0;
    bool quoted = false;
    // One pass counts semicolons outside quotes to know the current rule. In "a; $oldqjmplayer; b"
    // the semicolon at 1 starts rule 1 and the marker at 3 marks it; i then moves to 15, and the
    // loop's increment lands on the semicolon at 16. An unclosed quote hides the rest of the book.
    for (size_t i = 0; ruleBook[i]; ++i) {
        const char c = ruleBook[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == ';') {
            ++rule;
        } else if (c == '$' && strncasecmp(ruleBook + i, kOldPlayerMarker, kOldPlayerMarkerLength) == 0) {
            if (rule < flags.size()) {
                flags[rule] = 1;
            }
            i += kOldPlayerMarkerLength - 1;
        }
    }
}
