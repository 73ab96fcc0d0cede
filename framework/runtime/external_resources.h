// Localised resources (strings, bitmaps, dialogs) kept in external resource files and opened
// through a resource-file plug-in, in the user's language. Without such a plug-in no file is
// found and every lookup answers nothing.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/simple_list.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZXResFile = {0x26084637, 0xB80D, 0x4834, {0x8A, 0xA9, 0x71, 0x37, 0x76, 0x6C, 0xE7, 0xA7}};

// Resource types a reader looks up.
inline constexpr uint32_t QZ_RESOURCE_BITMAP = 2;
inline constexpr uint32_t QZ_RESOURCE_DIALOG = 5;
inline constexpr uint32_t QZ_RESOURCE_STRING = 6;

// A resource file, and the resource-file plug-in (a member of the IQZXResFile plug-in group),
// which opens files. Resource objects carry one reference for the caller; null is none.
class IQZXResFile : public IUnknown {
public:
    // A new file object opened on the name, with one reference for the caller.
    virtual QZRESULT Open(const char* pszFileName, IQZXResFile*& pFile) = 0;
    virtual QZRESULT Close() = 0;
    // The file's languages in turn; a failure past the last.
    virtual QZRESULT GetFirstLanguage(uint32_t& ulLanguageId) = 0;
    virtual QZRESULT GetNextLanguage(uint32_t& ulLanguageId) = 0;
    virtual QZRESULT SetLanguage(uint32_t ulLanguageId) = 0;
    virtual bool IncludesShortName(const char* pszShortName) = 0;
    virtual IUnknown* GetString(uint32_t ulId) = 0;
    virtual IUnknown* GetBitmap(uint32_t ulId) = 0;
    virtual IUnknown* GetDialog(uint32_t ulId) = 0;

protected:
    ~IQZXResFile() = default;
};

class IQZExternalResourceReader : public IUnknown {
public:
    // Opens the named file as the reader's default file; always QZR_OK.
    virtual QZRESULT SetDefaultResourceFile(const char* pszFileName) = 0;
    // The resource object of a string, bitmap or dialog, or null.
    virtual IUnknown* GetResource(uint32_t ulType, uint32_t ulId) = 0;

protected:
    ~IQZExternalResourceReader() = default;
};

class IQZExternalResourceManager : public IUnknown {
public:
    virtual QZRESULT Init() = 0;
    // A new reader (one reference) on every file of the manager that answers to the name.
    virtual QZRESULT CreateExternalResourceReader(const char* pszShortName, IQZExternalResourceReader*& pReader) = 0;

protected:
    ~IQZExternalResourceManager() = default;
};

class QZExternalResourceManager : public IQZExternalResourceManager {
public:
    // The process-wide manager with a reference for the caller, made (with the context) on the
    // first call and again after its last release.
    static QZExternalResourceManager* Instance(IUnknown* pContext);

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // QZR_FAIL without a resource-file plug-in; else takes preferences and registry from the
    // context and the language from the registry's "ApplicationData.LangID".
    QZRESULT Init() override;
    QZRESULT CreateExternalResourceReader(const char* pszShortName, IQZExternalResourceReader*& pReader) override;

    // The named file opened through the plug-in in the manager's language, or null.
    IQZXResFile* OpenFile(const char* pszFileName);
    uint32_t GetLanguageId() const { return m_ulLanguageId; }

    static constexpr uint32_t kDefaultLanguageId = 1033;

private:
    explicit QZExternalResourceManager(IUnknown* pContext);
    virtual ~QZExternalResourceManager();
    QZExternalResourceManager(const QZExternalResourceManager&) = delete;
    QZExternalResourceManager& operator=(const QZExternalResourceManager&) = delete;

    void FindPlugin();

    CQZSimpleList* m_pResourceFiles = nullptr;
    IUnknown* m_pContext;
    IQZXResFile* m_pPlugin = nullptr;
    IQZPreferences* m_pPreferences = nullptr;
    IQZRegistry* m_pRegistry = nullptr;
    uint32_t m_ulLanguageId = kDefaultLanguageId;
};

class QZExternalResourceReader : public IQZExternalResourceReader {
public:
    // Holds a reference on each file; the manager is not held.
    QZExternalResourceReader(QZExternalResourceManager* pManager, CQZSimpleList* pFiles);
    virtual ~QZExternalResourceReader();
    QZExternalResourceReader(const QZExternalResourceReader&) = delete;
    QZExternalResourceReader& operator=(const QZExternalResourceReader&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT SetDefaultResourceFile(const char* pszFileName) override;
    IUnknown* GetResource(uint32_t ulType, uint32_t ulId) override;

private:
    CQZSimpleList* m_pResourceFiles;
    QZExternalResourceManager* m_pManager;
    IQZXResFile* m_pDefaultFile = nullptr;
};
