/*
 * Reads the header of a local media file on a detached thread and turns the parser's text record
 * into typed values for the keys asked for. extractMetadataForKeys starts run, which picks a
 * parser by the file's extension, hands the filled record to ValuesForKeys and gives the handler
 * either the values or an error. The thread holds a shared pointer to the reader, so the reader
 * must be owned by one. The cancel flag belongs to the reader, not to a request, and is looked at
 * between keys and before the values are delivered.
 */
#include "framework/wrapper/metadata_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <thread>

#include "framework/wrapper/tessolan_parser.h"
#include "framework/wrapper/vx_text.h"
#include "framework/wrapper/wm_parser.h"

namespace {

// The domain and the code 1 are the same for each failure, so only the message tells them apart.
NSErrorPtr MetadataError(const std::string& message)
{
    return NSError::errorWithDomain(MetadataReaderDomain, 1, {{NSLocalizedDescriptionKey, Value(message)}});
}


// The cast is needed where char is signed: there the byte 0xC3 is negative and would pass as below
// 0x80. Empty text counts as ASCII.
bool IsASCII(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A name not in the table gives 0, so an unknown codec is still reported under its key. Case
// matters: WMV2 gives 5, wmv2 gives 0.
int CodeOf(const std::string& text, const std::map<std::string, int>& codes)
{
    const auto it = codes.find(text);
    return it == codes.end() ? 0 : it->second;
}

// Callers receive these numbers, so they must stay as they are; 0 is kept for CodeOf's unknown.
const std::map<std::string, int> kVideoCodecs = {{"TW20", 1}, {"TW30", 2}, {"TW40", 3}, {"WMV1", 4}, {"WMV2", 5},
                                                 {"WMV3", 6}, {"WVC1", 7}, {"MP43", 8}, {"DIV2", 9}};
// ASF format tags stand here as upper-case hex without leading zeros: 0x0161 is 161 and 0x000A is
// A.
const std::map<std::string, int> kAudioCodecs = {{"ewac", 1}, {"tarv", 2},     {"sipr", 3}, {"atrc", 4}, {"MPEG1AL3", 5},
                                                 {"ewlf", 6}, {"161", 7},      {"162", 8},  {"A", 9}};

}  // namespace

// The constructor is private, so make_shared cannot reach it.
std::shared_ptr<MetadataReader> MetadataReader::initWithContentURL(const NSURL& url)
{
    return std::shared_ptr<MetadataReader>(new MetadataReader(url));
}

void MetadataReader::extractMetadataForKeys(const std::vector<std::string>& keys, Handler handler)
{
    if (keys.empty() || !handler)
        return;
    // Cleared before the thread exists, so a cancel made right after this call returns is kept.
    // Clearing it inside run could wipe out that cancel.
    mCancel = false;
    // The captured self keeps the reader alive if the caller drops it, and the keys are copied
    // because nothing joins the thread.
    std::thread([self = shared_from_this(), keys, handler = std::move(handler)] { self->run(keys, handler); }).detach();
}

void MetadataReader::run(const std::vector<std::string>& keys, const Handler& handler)
{
    // Lowercased so that clip.KDVB finds its parser too.
    const std::string extension = VXLowercased(mContentURL.pathExtension());
    const std::string path = mContentURL.isFileURL() ? mContentURL.path() : std::string();
    VortaneMetaData record;
    bool windowsMedia = false;
    if (extension == "kd" || extension == "kdvb" || extension == "tw" || extension == "ew") {
        TessolanParser(path).GetMetaData(record);
    } else if (extension == "wma" || extension == "wmv") {
        WMParser(path).GetMetaData(record);
        windowsMedia = true;
    } else {
        handler(std::nullopt, MetadataError("Unsupport media file format."));
        return;
    }
    const ValueDictionary values = ValuesForKeys(keys, record, windowsMedia, &mCancel);
    // Checked before the empty test, since a cancel can leave the values partial or empty, and
    // neither may be reported as a result or a failure.
    if (mCancel)
        return;
    if (values.empty())
        handler(std::nullopt, MetadataError("Fail to get metadata."));
    else
        handler(values, nullptr);
}

// Only keys whose field is present and usable get an entry; unknown keys are passed over, and a
// repeated key just writes the same value again.
ValueDictionary MetadataReader::ValuesForKeys(const std::vector<std::string>& keys, const VortaneMetaData& record,
                                              bool isWindowsMedia, const std::atomic<bool>* cancel)
{
    ValueDictionary values;
    // Text that is not ASCII counts as missing, except an ASF title: an accented title is kept
    // from a .wmv and dropped from a .kd.
    auto text = [&](int slot) -> std::optional<std::string> {
        const auto& field = record.field(slot);
        if (!field)
            return std::nullopt;
        if (slot == kMetaTitle && isWindowsMedia)
            return field;
        return IsASCII(*field) ? field : std::nullopt;
    };
    for (const std::string& key : keys) {
        if (cancel && *cancel)
            break;
        if (key == AssetMetadataKeyTitle) {
            if (auto title = text(kMetaTitle))
                values[key] = Value(*title);
        } else if (key == AssetMetadataKeyDuration) {
            if (auto duration = text(kMetaDuration))
                values[key] = Value(std::atof(duration->c_str()));
        } else if (key == AssetMetadataKeyContainerType) {
            if (auto container = text(kMetaContainer))
                values[key] = Value(*container == "Kaldor" ? 1 : *container == "WindowsMedia" ? 2 : 0);
        } else if (key == AssetMetadataKeyContainerBitrate) {
            if (auto bitrate = text(kMetaContainerBitrate))
                values[key] = Value(std::atoi(bitrate->c_str()));
        } else if (key == AssetMetadataKeyVideoCodec) {
            if (auto codec = text(kMetaVideoCodec))
                values[key] = Value(CodeOf(*codec, kVideoCodecs));
        } else if (key == AssetMetadataKeyVideoSize) {
            auto width = text(kMetaVideoWidth);
            auto height = text(kMetaVideoHeight);
            // Half a size is of no use, so both sides must be present or the key is left out.
            if (width && height)
                values[key] = Value(ValueDictionary{{"Width", Value(static_cast<double>(std::atoi(width->c_str())))},
                                                    {"Height", Value(static_cast<double>(std::atoi(height->c_str())))}});
        } else if (key == AssetMetadataKeyVideoBitrate) {
            if (auto bitrate = text(kMetaVideoBitrate))
                values[key] = Value(std::atoi(bitrate->c_str()));
        } else if (key == AssetMetadataKeyVideoFramerate) {
            if (auto rate = text(kMetaVideoFramerate))
                values[key] = Value(std::atof(rate->c_str()));
        } else if (key == AssetMetadataKeyAudioCodec) {
            if (auto codec = text(kMetaAudioCodec))
                values[key] = Value(CodeOf(*codec, kAudioCodecs));
        } else if (key == AssetMetadataKeyAudioBitrate) {
            if (auto bitrate = text(kMetaAudioBitrate))
                values[key] = Value(std::atoi(bitrate->c_str()));
        }
    }
    return values;
}
