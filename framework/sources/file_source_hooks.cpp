/*
 * Keeps three create functions in file-wide pointers that start as null. The setters fill them,
 * and the create calls go through one helper that answers QZR_NOTIMPL while a pointer is null. A
 * setter replaces the earlier function without a lock, so nothing here orders a set against a
 * create on another thread.
 */
#include "framework/sources/file_source_hooks.h"

namespace {

QZCreateInstanceFunction g_pfContainerFormat = nullptr;
QZCreateInstanceFunction g_pfASFFormat = nullptr;
QZCreateInstanceFunction g_pfHTTPFileSystem = nullptr;

QZRESULT CallFileSourceHook(QZCreateInstanceFunction pfCreate, IUnknown** ppObject)
{
    // Cleared before the hook is tested, so the caller finds null even when no hook is set.
    if (ppObject)
        *ppObject = nullptr;
    if (!pfCreate)
        return QZR_NOTIMPL;
    return pfCreate(ppObject);
}

}  // namespace

namespace QZFileSourceHooks {

void SetContainerFormatHook(QZCreateInstanceFunction pfCreate) { g_pfContainerFormat = pfCreate; }
void SetASFFormatHook(QZCreateInstanceFunction pfCreate) { g_pfASFFormat = pfCreate; }
void SetHTTPFileSystemHook(QZCreateInstanceFunction pfCreate) { g_pfHTTPFileSystem = pfCreate; }

QZRESULT CreateContainerFormat(IUnknown** ppObject) { return CallFileSourceHook(g_pfContainerFormat, ppObject); }
QZRESULT CreateASFFormat(IUnknown** ppObject) { return CallFileSourceHook(g_pfASFFormat, ppObject); }
QZRESULT CreateHTTPFileSystem(IUnknown** ppObject) { return CallFileSourceHook(g_pfHTTPFileSystem, ppObject); }

}  // namespace QZFileSourceHooks
