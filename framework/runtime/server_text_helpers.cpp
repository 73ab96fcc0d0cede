/*
 * Picks a packed version number out of a text and appends two HTML lines to a byte queue. The
 * version search hands the first field with four dotted parts to ParseVersion. The queue functions
 * add their line piece by piece through Append, which leaves out the terminating null.
 */
#include "framework/runtime/server_text_helpers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/runtime/qz_string.h"
#include "framework/runtime/utc_time_rep.h"

namespace {

void Append(CBigByteGrowingQueue* pQueue, const char* pszText)
{
    pQueue->EnQueue(pszText, static_cast<uint32_t>(std::strlen(pszText)));
}

uint32_t ParseVersion(const CQZString& strField)
{
    uint32_t parts[4] = {};
    for (uint32_t i = 0; i < 4; ++i) {
        CQZString strPart = strField.NthField('.', i + 1);
        strPart.TrimLeft();
        strPart.TrimRight();
        if (strPart.IsEmpty())
            break;
        parts[i] = static_cast<uint32_t>(std::atoi(strPart));
    }
    return parts[0] << 28 | parts[1] << 20 | parts[2] << 12 | parts[3];
}

}  // namespace

QZRESULT GetVersionFromString(const char* pszText, uint32_t& ulVersion)
{
    ulVersion = 0;
    const CQZString strText(pszText ? pszText : "");
    const uint32_t ulFields = strText.CountFields(' ');
    for (uint32_t n = 1; n <= ulFields; ++n) {
        const CQZString strField = strText.NthField(' ', n);
        if (strField.IsEmpty())
            break;
        if (strField.CountFields('.') == 4) {
            ulVersion = ParseVersion(strField);
            break;
        }
    }
    return QZR_OK;
}

void QueueModificationTime(CBigByteGrowingQueue* pQueue, uint32_t ulTime)
{
    if (!pQueue || ulTime == 0)
        return;
    UTCTimeRep time(static_cast<int32_t>(ulTime), true);
    Append(pQueue, "<strong>Last Modified:</strong> ");
    Append(pQueue, time.asRFC1123String());
    Append(pQueue, "<br>\n");
}

void QueueFileSize(CBigByteGrowingQueue* pQueue, uint32_t ulSize)
{
    if (!pQueue || ulSize == 0)
        return;
    // Groups are stored lowest first: 1234567 becomes 567, 234, 1. Four suffice, since the largest
    // 32-bit value has ten digits.
    uint32_t groups[4] = {};
    int nGroups = 0;
    for (uint32_t ulRest = ulSize; ulRest; ulRest /= 1000)
        groups[nGroups++] = ulRest % 1000;
    char szText[32];
    // The leading group is printed unpadded and the others with three digits, so 1000001 becomes
    // 1,000,001.
    int nLength = std::snprintf(szText, sizeof szText, "%u", groups[nGroups - 1]);
    for (int i = nGroups - 2; i >= 0; --i)
        nLength += std::snprintf(szText + nLength, sizeof szText - nLength, ",%03u", groups[i]);
    Append(pQueue, "<strong>File Size:</strong> ");
    Append(pQueue, szText);
    Append(pQueue, " Bytes<br>\n");
}
