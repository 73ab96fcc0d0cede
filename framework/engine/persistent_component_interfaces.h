// Persistent components: renderers from outside the engine whose presentation outlives the
// group that opened them. The renderer makes a component at the player's persistent
// component manager, initialises it with itself and adds it once its source entry exists;
// the manager keeps the components of a player as a tree and binds each to its renderer.
#pragma once

#include <cstdint>

#include "framework/engine/player_group_interfaces.h"
#include "framework/runtime/qz_renderer_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZPersistentComponentManager = {0x306CA8B6, 0x3E96, 0x43E7, {0x93, 0x9A, 0x66, 0x2F, 0xBE, 0xCA, 0xE7, 0xCA}};
inline constexpr GUID IID_IQZPersistentComponent = {0xC47E8A12, 0x5B3D, 0x4E90, {0x8C, 0x21, 0x6F, 0x0A, 0xD3, 0x94, 0x17, 0xBE}};
inline constexpr GUID IID_IQZPersistentRenderer = {0x2F8D4C67, 0xA1E3, 0x4B55, {0x96, 0x7C, 0x31, 0xB8, 0x0E, 0x5D, 0xA2, 0x49}};

// The renderer side as the engine calls it; the renderer's own further operations are not
// the engine's.
class IQZPersistentRenderer : public IUnknown {
public:
    // The component's id, the group and track of its source entry, and the persistent
    // renderer of the parent component (null for the root).
    virtual QZRESULT BindPersistentComponent(uint32_t ulComponentId, uint16_t unGroupIndex, uint16_t unTrackIndex,
                                             IQZPersistentRenderer* pParent) = 0;
    // With a reference for the caller; "PersistentType" when the renderer has one.
    virtual QZRESULT GetPersistentProperties(IQZValues*& pProperties) = 0;
    // The properties of the renderer's element at the group, track and time, with a
    // reference; their "Show" tells whether a finished track stays shown.
    virtual QZRESULT GetElementProperties(uint16_t unGroupIndex, uint16_t unTrackIndex, uint32_t ulTime,
                                          IQZValues*& pProperties) = 0;

protected:
    ~IQZPersistentRenderer() = default;
};

class IQZPersistentComponent : public IUnknown {
public:
    virtual QZRESULT Init(IQZPersistentRenderer* pRenderer) = 0;
    // Each holds its sink in place of an earlier one; the removals release the held sink
    // whatever is passed.
    virtual QZRESULT AddRendererAdviseSink(IQZRendererAdviseSink* pSink) = 0;
    virtual QZRESULT RemoveRendererAdviseSink(IQZRendererAdviseSink* pSink) = 0;
    virtual QZRESULT AddGroupSink(IQZGroupSink* pSink) = 0;
    virtual QZRESULT RemoveGroupSink(IQZGroupSink* pSink) = 0;
    // With a reference for the caller (null without one); QZR_OK.
    virtual QZRESULT GetPersistentRenderer(IQZPersistentRenderer*& pRenderer) = 0;
    // With a reference for the caller; QZR_FAIL when there are none.
    virtual QZRESULT GetPersistentProperties(IQZValues*& pProperties) = 0;

protected:
    ~IQZPersistentComponent() = default;
};

class IQZPersistentComponentManager : public IUnknown {
public:
    // A new, empty component without a reference: the caller's first AddRef owns it.
    virtual QZRESULT CreatePersistentComponent(IQZPersistentComponent*& pComponent) = 0;
    // QZR_FAIL for a missing or uninitialised component or one whose renderer no source
    // entry of the player holds; QZR_INVALID_PARAMETER when its renderer is no IQZRenderer.
    virtual QZRESULT AddPersistentComponent(IQZPersistentComponent* pComponent) = 0;
    virtual QZRESULT RemovePersistentComponent(uint32_t ulComponentId) = 0;
    // With a reference for the caller; QZR_FAIL and null when no component has the id.
    virtual QZRESULT GetPersistentComponent(uint32_t ulComponentId, IQZPersistentComponent*& pComponent) = 0;
    // Hooks the site user to the site the properties' "playto" names.
    virtual QZRESULT AttachPersistentComponentLayout(IUnknown* pSiteUserObject, IQZValues* pProperties) = 0;

protected:
    ~IQZPersistentComponentManager() = default;
};
