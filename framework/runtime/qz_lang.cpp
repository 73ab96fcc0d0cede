#include "framework/runtime/qz_lang.h"

const CQZLang::Language CQZLang::Languages[] = {{"en-US", 1033}};

const char* CQZLang::GetISO639(int16_t nIndex)
{
    if (nIndex < 0 || nIndex >= kLanguageCount)
        return nullptr;
    return Languages[nIndex].pszISO639;
}

int16_t CQZLang::FindClosest(uint16_t unLanguageId)
{
    for (int16_t i = 0; i < kLanguageCount; ++i) {
        if (Languages[i].unLanguageId == unLanguageId)
            return i;
    }
    return -1;
}
