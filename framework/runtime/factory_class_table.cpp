/*
 * Keeps the makers of factory classes in one locked list, searched from front to back by class id.
 */
#include "framework/runtime/factory_class_table.h"

#include <mutex>
#include <vector>

namespace {

struct FactoryClassEntry {
    GUID clsid;
    QZFactoryClassMaker maker;
};

struct FactoryClassTable {
    std::mutex mutex;
    std::vector<FactoryClassEntry> entries;
};

FactoryClassTable& FactoryClasses()
{
    // Built on first use, so a maker can be set even while other static objects are still being
    // initialised.
    static FactoryClassTable table;
    return table;
}

}  // namespace

QZFactoryClassMaker QZSetFactoryClass(const GUID& clsid, QZFactoryClassMaker maker)
{
    FactoryClassTable& table = FactoryClasses();
    std::lock_guard lock(table.mutex);
    QZFactoryClassMaker previous = nullptr;
    // The old entry goes before a new one is added, which keeps at most one maker for each class
    // id.
    std::erase_if(table.entries, [&](const FactoryClassEntry& entry) {
        if (!IsEqualGUID(entry.clsid, clsid))
            return false;
        previous = entry.maker;
        return true;
    });
    if (maker)
        table.entries.push_back({clsid, maker});
    return previous;
}

QZFactoryClassMaker QZFindFactoryClass(const GUID& clsid)
{
    FactoryClassTable& table = FactoryClasses();
    std::lock_guard lock(table.mutex);
    for (const FactoryClassEntry& entry : table.entries) {
        if (IsEqualGUID(entry.clsid, clsid))
            return entry.maker;
    }
    return nullptr;
}
