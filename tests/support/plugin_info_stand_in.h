// The identity a test's plug-in gives: several instances allowed, no texts, version 0.
// Header-only.
#pragma once

#include <cstdint>

#include "framework/runtime/unknown.h"

#define QZ_TEST_PLUGIN_INFO                                                                                   \
    QZRESULT GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,       \
                           const char*& pszMoreInfoURL, uint32_t& ulVersionNumber) override                   \
    {                                                                                                         \
        bLoadMultiple = true;                                                                                 \
        pszDescription = pszCopyright = pszMoreInfoURL = "";                                                  \
        ulVersionNumber = 0;                                                                                  \
        return QZR_OK;                                                                                        \
    }
