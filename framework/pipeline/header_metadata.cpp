#include "framework/pipeline/header_metadata.h"

#include <string>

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

std::string KeywordName(uint32_t ulIndex)
{
    return "Keyword" + std::to_string(ulIndex);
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

    uint32_t ulOldCount = 0;
    pDestination->GetPropertyULONG32(kKeywordCount, ulOldCount);
    PropTools::RemovePropertyULONG32(pDestination, kKeywordCount);
    for (uint32_t i = 0; i < ulOldCount; ++i)
        PropTools::RemovePropertyBuffer(pDestination, KeywordName(i).c_str());
    pDestination->SetPropertyULONG32(kKeywordCount, ulCount);
    for (uint32_t i = 0; i < ulCount && QZ_SUCCEEDED(res); ++i)
        PropTools::CopyPropertyBuffer(res, pDestination, pSource, KeywordName(i).c_str(), true);
    return res;
}
