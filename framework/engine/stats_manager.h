// Mirrors a source's private statistics key into its public key: every property added below
// the watched key (and below its sub-keys, which are watched in turn) gets a property of the
// same relative name and type under the public key, deleted with it; Copy writes the current
// values into the mirrors. Watch callbacks and Copy run on the engine thread.
#pragma once

#include <cstdint>
#include <string>

#include "framework/runtime/hash_maps.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/simple_list.h"

class StatsManager final : public IQZPropWatchResponse {
public:
    // Watches ulWatchedId and mirrors below ulTargetId. Without a registry the object is
    // inert.
    StatsManager(IQZRegistry* pRegistry, uint32_t ulTargetId, uint32_t ulWatchedId);
    virtual ~StatsManager();
    StatsManager(const StatsManager&) = delete;
    StatsManager& operator=(const StatsManager&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT AddedProp(uint32_t ulId, _QZPropType propType, uint32_t ulParentId) override;
    QZRESULT ModifiedProp(uint32_t ulId, _QZPropType propType, uint32_t ulParentId) override;
    QZRESULT DeletedProp(uint32_t ulId, uint32_t ulParentId) override;

    // Writes every mirrored property's current value into its mirror.
    QZRESULT Copy();
    // New mirrors go below the key ulTargetId; existing ones stay where they are.
    QZRESULT UpdateRegistry(uint32_t ulTargetId);
    // QZR_FAIL when no watch could be made or initialised.
    QZRESULT SetWatch(uint32_t ulId);
    // Ends every watch and drops every mirror record.
    QZRESULT DoCleanup();

private:
    struct Mirror {
        uint32_t privateId;
        uint32_t publicId;
        _QZPropType type;
    };
    struct Watch {
        uint32_t watchedId;
        IQZPropWatch* watch;
    };

    // "<target name>.<name relative to the watched key>", or false when the name is gone.
    bool MirrorName(uint32_t ulId, std::string& mirrorName);
    void StoreMirror(uint32_t ulPrivateId, uint32_t ulPublicId, _QZPropType type);

    uint32_t m_ulTargetId = 0;
    uint32_t m_ulPrefixLength = 0;
    std::string m_targetName;
    IQZRegistry* m_pRegistry = nullptr;
    CQZMapLongToObj m_mirrors;
    CQZSimpleList* m_pWatches = nullptr;
};
