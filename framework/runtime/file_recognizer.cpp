#include "framework/runtime/file_recognizer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "framework/runtime/file_type_tests.h"
#include "framework/runtime/qz_buffer.h"

namespace {

using namespace qz_file_type;

const char* const kKDExtensions[] = {"ew", "kd", "kdvb", "tw", nullptr};
const char* const kMP3Extensions[] = {"mp3", nullptr};
const char* const kAACExtensions[] = {"aac", nullptr};
const char* const kQuickTimeExtensions[] = {"mov", "mp4", "3gp", "m4a", "3ga", nullptr};
const char* const kAVIExtensions[] = {"avi", "divx", nullptr};
const char* const kWMExtensions[] = {"asf", "wma", "wmv", nullptr};
const char* const kOGGExtensions[] = {"ogg", nullptr};
const char* const kAPEExtensions[] = {"ape", nullptr};
const char* const kFLACExtensions[] = {"flac", nullptr};
const char* const kAMRExtensions[] = {"amr", nullptr};
const char* const kMPEGExtensions[] = {"mpg", "mpeg", nullptr};
const char* const kMKVExtensions[] = {"mkv", "mka", nullptr};
const char* const kFLVExtensions[] = {"flv", "f4v", nullptr};
const char* const kWAVEExtensions[] = {"wav", nullptr};
const char* const kTSExtensions[] = {"ts", "tp", "m2ts", nullptr};
const char* const kMIDIExtensions[] = {"mid", nullptr};
const char* const kAUExtensions[] = {"au", nullptr};
const char* const kAIFFExtensions[] = {"aiff", "aif", nullptr};
const char* const kSDPExtensions[] = {"sdp", nullptr};

const CQZFileRecognizer::Entry kTable[CQZFileRecognizer::kEntryCount + 1] = {
    {IsKDFile, "application/x-qj-kaldor", kKDExtensions},
    {IsMP3File, "audio/mp3", kMP3Extensions},
    {IsAACFile, "audio/aac", kAACExtensions},
    {IsQuickTimeFile, "video/mp4", kQuickTimeExtensions},
    {IsAVIFile, "application/x-qj-avi-plugin", kAVIExtensions},
    {IsWMFile, "application/vnd.ms-asf", kWMExtensions},
    {IsOGGFile, "application/ogg", kOGGExtensions},
    {IsAPEFile, "audio/x-ape", kAPEExtensions},
    {IsFLACFile, "audio/flac", kFLACExtensions},
    {IsAMRFile, "audio/amr", kAMRExtensions},
    {IsMPEGFile, "video/x-mpeg", kMPEGExtensions},
    {IsMKVFile, "video/x-matroska", kMKVExtensions},
    {IsFLVFile, "video/x-flv", kFLVExtensions},
    {IsWAVEFile, "audio/x-wav", kWAVEExtensions},
    {IsMPEG2TSFile, "video/MP2T", kTSExtensions},
    {IsMIDIFile, "application/x-midi", kMIDIExtensions},
    {IsAUFile, "audio/x-qj-au", kAUExtensions},
    {IsAIFFFile, "audio/x-qj-aiff", kAIFFExtensions},
    {IsSDPFile, "application/sdp", kSDPExtensions},
    {nullptr, nullptr, nullptr},
};

// The lower-case text after the last "."; empty when there is none or it ends the name.
std::string Extension(const char* pszName)
{
    if (!pszName)
        return {};
    const char* pszDot = std::strrchr(pszName, '.');
    if (!pszDot)
        return {};
    std::string extension(pszDot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

bool ListsExtension(const char* const* ppszExtensions, const std::string& extension)
{
    for (; *ppszExtensions; ++ppszExtensions)
        if (extension == *ppszExtensions)
            return true;
    return false;
}

} // namespace

const CQZFileRecognizer::Entry* CQZFileRecognizer::Table()
{
    return kTable;
}

CQZFileRecognizer::Result CQZFileRecognizer::Score(const char* pszName, const uint8_t* pData, uint32_t ulLength)
{
    const std::string extension = Extension(pszName);
    Result best;
    for (int32_t i = 0; kTable[i].pTest; ++i) {
        uint32_t ulScore = kTable[i].pTest(pData, ulLength);
        if (!extension.empty() && ulScore != 100 && ListsExtension(kTable[i].ppszExtensions, extension))
            ulScore = std::min<uint32_t>(100, ulScore + 25);
        if (ulScore > best.ulScore) {
            best.lEntry = i;
            best.ulScore = ulScore;
            if (ulScore == 100)
                break;
        }
    }
    return best;
}

QZRESULT CQZFileRecognizer::GetMimeType(const char* pszFileName, IQZBuffer* pData, IQZBuffer** ppMimeType)
{
    if (!pszFileName || !*pszFileName || !pData || !ppMimeType)
        return QZR_INVALID_PARAMETER;
    *ppMimeType = nullptr;
    Result result = Score(pszFileName, pData->GetBuffer(), pData->GetSize());
    if (result.lEntry < 0)
        return QZR_FAIL;
    return CQZBuffer::FromCharArray(kTable[result.lEntry].pszMimeType, ppMimeType);
}
