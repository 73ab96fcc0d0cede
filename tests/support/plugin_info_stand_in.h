// The identity a test's plug-in gives: several instances allowed, no texts, version 0; and the
// names a test's file system gives.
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

// The two file-system slots a test's file system has besides InitFileSystem and CreateFile: its
// names, and no directory objects.
#define QZ_TEST_FILE_SYSTEM_INFO(shortName, protocols)                                                        \
    QZRESULT GetFileSystemInfo(const char*& pszShortName, const char*& pszProtocols) override                 \
    {                                                                                                         \
        pszShortName = shortName;                                                                             \
        pszProtocols = protocols;                                                                             \
        return QZR_OK;                                                                                        \
    }                                                                                                         \
    QZRESULT CreateDir(IUnknown*& pDirObject) override                                                        \
    {                                                                                                         \
        pDirObject = nullptr;                                                                                 \
        return QZR_NOTIMPL;                                                                                   \
    }
