// The create functions the file source calls for formats and file systems that other
// components supply: the container reader, the ASF format and the HTTP file system. Each is
// a hook that its component fills; an unfilled hook answers as a failed creation.
#pragma once

#include "framework/runtime/unknown.h"

// Makes the object with one reference for the caller in *ppObject.
using QZCreateInstanceFunction = QZRESULT (*)(IUnknown** ppObject);

namespace QZFileSourceHooks {

// The container reader (filled by the container reader's component).
void SetContainerFormatHook(QZCreateInstanceFunction pfCreate);
// The ASF file format (filled by the ASF component).
void SetASFFormatHook(QZCreateInstanceFunction pfCreate);
// The HTTP file system (filled by the HTTP file system's component).
void SetHTTPFileSystemHook(QZCreateInstanceFunction pfCreate);

// The hooks as the file source calls them: QZR_NOTIMPL while unfilled.
QZRESULT CreateContainerFormat(IUnknown** ppObject);
QZRESULT CreateASFFormat(IUnknown** ppObject);
QZRESULT CreateHTTPFileSystem(IUnknown** ppObject);

}  // namespace QZFileSourceHooks
