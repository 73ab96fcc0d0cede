#include "framework/pipeline/header_metadata.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "framework/runtime/prop_tools.h"

namespace {

enum class MetaKind { Buffer, CString, Number };

struct KnownProperty {
    MetaKind kind;
    const char* pszName;
};

// In the order they are copied; "Abstract" is copied both as a string and as a buffer.
constexpr KnownProperty kKnownProperties[] = {
    {MetaKind::Buffer, "Title"},
    {MetaKind::Buffer, "Author"},
    {MetaKind::Buffer, "Copyright"},
    {MetaKind::CString, "Abstract"},
    {MetaKind::CString, "Keywords"},
    {MetaKind::Buffer, "GlobalLanguageEncoding"},
    {MetaKind::Buffer, "Abstract"},
    {MetaKind::Buffer, "Performer"},
    {MetaKind::Buffer, "Genre"},
    {MetaKind::Buffer, "RatingEntity"},
    {MetaKind::Buffer, "Rating"},
    {MetaKind::Buffer, "RatingInfo"},
    {MetaKind::Buffer, "ClassificationEntity"},
    {MetaKind::Buffer, "ClassificationInfo"},
    {MetaKind::Number, "ClassificationTable"},
    {MetaKind::Buffer, "LocationName"},
    {MetaKind::Buffer, "LocationAstronomicalBody"},
    {MetaKind::Buffer, "LocationAdditionalNotes"},
    {MetaKind::Number, "LocationRole"},
    {MetaKind::Buffer, "LocationLongitude"},
    {MetaKind::Buffer, "LocationLatitude"},
    {MetaKind::Buffer, "LocationAltitude"},
    {MetaKind::Buffer, "AlbumTitle"},
    {MetaKind::Number, "AlbumTrackNumber"},
    {MetaKind::Number, "RecordingYear"},
    {MetaKind::Buffer, "ID32BLOB"},
};

constexpr const char* kKeywordCount = "KeywordCount";
constexpr const char* kKeywordPrefix = "Keyword";

// The indexes below ulLimit of the buffers named "Keyword" and a decimal index. The counts come
// from files, so the keywords are found among the properties that are there rather than by
// trying every index up to a count.
std::vector<uint32_t> KeywordIndexes(IQZValues* pValues, uint32_t ulLimit)
{
    std::vector<uint32_t> indexes;
    const size_t prefix = std::strlen(kKeywordPrefix);
    const char* pszName = nullptr;
    IQZBuffer* pBuffer = nullptr;
    for (QZRESULT it = pValues->GetFirstPropertyBuffer(pszName, pBuffer); QZ_SUCCEEDED(it);
         it = pValues->GetNextPropertyBuffer(pszName, pBuffer)) {
        pBuffer->Release();
        if (strncasecmp(pszName, kKeywordPrefix, prefix) != 0)
            continue;
        const std::string digits = pszName + prefix;
        if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos ||
            (digits.size() > 1 && digits[0] == '0'))
            continue;
        const unsigned long long ullIndex = std::stoull(digits);
        if (ullIndex < ulLimit)
            indexes.push_back(static_cast<uint32_t>(ullIndex));
    }
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

std::string KeywordName(uint32_t ulIndex)
{
    return kKeywordPrefix + std::to_string(ulIndex);
}

}  // namespace

QZRESULT CopyKnownHeaderMetaData(IQZValues* pDestination, IQZValues* pSource)
{
    if (!pDestination || !pSource)
        return QZR_INVALID_PARAMETER;
    QZRESULT res = QZR_OK;
    for (const KnownProperty& property : kKnownProperties) {
        switch (property.kind) {
        case MetaKind::Buffer:
            PropTools::CopyPropertyBuffer(res, pDestination, pSource, property.pszName, false);
            break;
        case MetaKind::CString:
            PropTools::CopyPropertyCString(res, pDestination, pSource, property.pszName, false);
            break;
        case MetaKind::Number:
            PropTools::CopyPropertyULONG32(res, pDestination, pSource, property.pszName, false);
            break;
        }
    }

    uint32_t ulCount = 0;
    if (QZ_FAILED(pSource->GetPropertyULONG32(kKeywordCount, ulCount)) || ulCount == 0)
        return res;

    // The old keywords go, then the source's keywords below its count come in their place and
    // any other keyword of the destination below that count goes: the same as copying every
    // index with removal, without visiting the indexes that name nothing.
    uint32_t ulOldCount = 0;
    pDestination->GetPropertyULONG32(kKeywordCount, ulOldCount);
    PropTools::RemovePropertyULONG32(pDestination, kKeywordCount);
    for (uint32_t ulIndex : KeywordIndexes(pDestination, ulOldCount))
        PropTools::RemovePropertyBuffer(pDestination, KeywordName(ulIndex).c_str());
    pDestination->SetPropertyULONG32(kKeywordCount, ulCount);
    for (uint32_t ulIndex : KeywordIndexes(pDestination, ulCount))
        PropTools::RemovePropertyBuffer(pDestination, KeywordName(ulIndex).c_str());
    for (uint32_t ulIndex : KeywordIndexes(pSource, ulCount)) {
        if (QZ_FAILED(res))
            break;
        PropTools::CopyPropertyBuffer(res, pDestination, pSource, KeywordName(ulIndex).c_str(), true);
    }
    return res;
}
