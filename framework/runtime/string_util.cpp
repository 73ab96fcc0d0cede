#include "framework/runtime/string_util.h"

#include <cstring>

namespace QZStringUtil {

void Split(const CQZString& text, const CQZString& separator, CQZStringList& parts)
{
    if (text.IsEmpty() || separator.IsEmpty())
        return;
    const char* p = text;
    const auto separatorLength = static_cast<size_t>(separator.GetLength());
    for (const char* q; (q = std::strstr(p, separator)); p = q + separatorLength)
        parts.AddTail(new CQZString(p, static_cast<int32_t>(q - p)));
    parts.AddTail(new CQZString(p));
}

CQZString Join(const CQZStringList& parts, const CQZString& separator)
{
    CQZString joined;
    bool first = true;
    for (auto pos = parts.GetHeadPosition(); pos;) {
        const auto* part = static_cast<const CQZString*>(parts.GetNext(pos));
        if (!part)
            continue;
        if (!first)
            joined += separator;
        joined += *part;
        first = false;
    }
    return joined;
}

} // namespace QZStringUtil
