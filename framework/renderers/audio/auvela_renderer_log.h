// The Auvela renderer's debug lines: formatted into a 2048-byte buffer and handed to the
// error messages with severity 7, result 0, no link, and the line's user code.
#pragma once

#include "framework/renderers/audio/auvela_renderer.h"
#include "framework/net/net_utilities.h"

template <class... Args>
void CAuvelaRenderer::Log(uint32_t ulUserCode, const char* pszFormat, Args... args)
{
    if (!m_pErrorMessages)
        return;
    char line[QZ_DEBUG_OUT_SIZE];
    if constexpr (sizeof...(Args) == 0)
        debug_out_sprintf(line, "%s", pszFormat);
    else
        debug_out_sprintf(line, pszFormat, args...);
    m_pErrorMessages->Report(7, QZR_OK, ulUserCode, line, nullptr);
}
