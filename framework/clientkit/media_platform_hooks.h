// Create hooks of the media platform: the video pacing object, the site and surface plug-in,
// and a table of class ids whose objects later components make. An unfilled hook answers as
// a failed creation.
#pragma once

#include "framework/runtime/factory_class_table.h"
#include "framework/runtime/unknown.h"

// Makes an object for the class id with the context; the object with one reference for the
// caller in *ppObject, which answers the class id's interface.
using QZCreateHook = QZFactoryClassMaker;
// Makes the site and surface factory plug-in (IQZPlugin, IQZCommonClassFactory) with one
// reference, or null.
using QZPluginEntryHook = IUnknown* (*)();

namespace QZMediaPlatformHooks {

// The pacing thread object of the video renderer (class id of IQZPaceMaker).
void SetPaceMakerHook(QZCreateHook pfHook);
QZCreateHook PaceMakerHook();
// The site and surface plug-in's entry function.
void SetVideoSiteHook(QZPluginEntryHook pfHook);
QZPluginEntryHook VideoSiteHook();
// Registers (or, with null, removes) the hook for a class id, in the process-wide table of
// factory classes.
void RegisterCreateHook(const GUID& clsid, QZCreateHook pfHook);
QZCreateHook FindCreateHook(const GUID& clsid);

}  // namespace QZMediaPlatformHooks
