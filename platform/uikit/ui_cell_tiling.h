#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/ns_index_path.h"

// The cells a tiled list shows by index path, and the cells set aside for reuse by identifier, for
// table and collection views alike. Cell is a view class with prepareForReuse.
template <class Cell>
class UICellTiling {
public:
    using CellPtr = std::shared_ptr<Cell>;

    CellPtr cellAt(const NSIndexPath& path) const {
        auto it = shown_.find(path);
        return it == shown_.end() ? nullptr : it->second;
    }
    std::optional<NSIndexPath> indexPathOf(const Cell* cell) const {
        for (const auto& [path, shown] : shown_)
            if (shown.get() == cell) return path;
        return std::nullopt;
    }
    std::vector<CellPtr> cells() const {
        std::vector<CellPtr> all;
        for (const auto& [path, cell] : shown_) all.push_back(cell);
        return all;
    }
    std::vector<NSIndexPath> indexPaths() const {
        std::vector<NSIndexPath> all;
        for (const auto& [path, cell] : shown_) all.push_back(path);
        return all;
    }
    void show(const NSIndexPath& path, CellPtr cell) { shown_[path] = std::move(cell); }

    // Takes out the shown cells that fail to stay, handing each to put aside (which pools it).
    void removeIf(const std::function<bool(const NSIndexPath&)>& leaves, const std::function<void(const CellPtr&)>& putAside) {
        for (auto it = shown_.begin(); it != shown_.end();) {
            if (!leaves(it->first)) {
                ++it;
                continue;
            }
            putAside(it->second);
            it = shown_.erase(it);
        }
    }

    // A pooled cell of the identifier, prepared for reuse; null when none is pooled.
    CellPtr takePooled(const std::string& identifier) {
        auto& pooled = pool_[identifier];
        if (pooled.empty()) return nullptr;
        CellPtr cell = pooled.back();
        pooled.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    void pool(const std::string& identifier, CellPtr cell) {
        if (!identifier.empty()) pool_[identifier].push_back(std::move(cell));
    }

private:
    std::map<NSIndexPath, CellPtr> shown_;
    std::map<std::string, std::vector<CellPtr>> pool_;
};
