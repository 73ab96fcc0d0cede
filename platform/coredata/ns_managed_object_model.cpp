/*
 * Builds checked entity models from code or property lists and writes them back out as property
 * lists. A path is first resolved to one description file, its value is turned into plain entity
 * descriptions, and modelWithEntities then checks names and relationships and assigns the indexes.
 * The two loaders thus end in the same checks as a model built in code. Once built, entities are
 * shared as const, so the index set during the build stays fixed for code that addresses tables by
 * it.
 */
#include "platform/coredata/ns_managed_object_model.h"

#include <filesystem>
#include <set>

#include "platform/coredata/core_data_errors.h"
#include "platform/foundation/property_list.h"

namespace {

// Read in both directions: attributeTypeName writes a kind with it and kindNamed reads it back. A
// new kind needs an entry here, or its name is written as empty text and the description can no
// longer be loaded.
const std::pair<NSAttributeType, const char*> kKindNames[] = {
    {NSAttributeType::String, "String"},   {NSAttributeType::Integer64, "Integer64"},
    {NSAttributeType::Double, "Double"},   {NSAttributeType::Boolean, "Boolean"},
    {NSAttributeType::Date, "Date"},
};

std::optional<NSAttributeType> kindNamed(const std::string& name) {
    for (const auto& [kind, text] : kKindNames) {
        if (name == text) return kind;
    }
    return std::nullopt;
}

// Accepts 1 to 128 ASCII letters, digits and underscores, with no digit in front. The names become
// table, column and index names in the store, and names beginning with Z_ are kept for the store's
// own use, such as Z_PK and Z_METADATA.
bool isIdentifier(const std::string& name) {
    if (name.empty() || name.size() > 128 || name.rfind("Z_", 0) == 0) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return !(name[0] >= '0' && name[0] <= '9');
}

// Returns null so that callers can report and leave in one statement. The failures here share one
// code and differ only in their text.
NSManagedObjectModelPtr fail(NSErrorPtr* error, const std::string& text) {
    setCoreDataError(error, CoreDataErrorCode::ModelMissing, text);
    return nullptr;
}

}  // namespace

const char* attributeTypeName(NSAttributeType type) {
    for (const auto& [kind, text] : kKindNames) {
        if (kind == type) return text;
    }
    return "";
}

NSEntityDescription::NSEntityDescription(std::string name, std::vector<NSAttributeDescription> attributes,
                                         std::vector<NSRelationshipDescription> relationships)
    : name_(std::move(name)), attributes_(std::move(attributes)), relationships_(std::move(relationships)) {
    // emplace keeps the first position when a name repeats. That does not fail here;
    // modelWithEntities refuses such an entity by walking the lists themselves.
    for (std::size_t i = 0; i < attributes_.size(); ++i) attributeIndex_.emplace(attributes_[i].name, i);
    for (std::size_t i = 0; i < relationships_.size(); ++i) {
        relationshipIndex_.emplace(relationships_[i].name, i);
        // Holds positions in relationships_, so a list of to-many, to-one, to-many, to-one gives
        // {1, 3}.
        if (!relationships_[i].toMany) toOne_.push_back(i);
    }
}

std::optional<std::size_t> NSEntityDescription::attributeIndex(const std::string& name) const {
    auto it = attributeIndex_.find(name);
    if (it == attributeIndex_.end()) return std::nullopt;
    return it->second;
}

// The pointer leads into this entity's own list, so it is valid only as long as the entity lives.
const NSAttributeDescription* NSEntityDescription::attributeNamed(const std::string& name) const {
    auto index = attributeIndex(name);
    return index ? &attributes_[*index] : nullptr;
}

const NSRelationshipDescription* NSEntityDescription::relationshipNamed(const std::string& name) const {
    auto it = relationshipIndex_.find(name);
    return it == relationshipIndex_.end() ? nullptr : &relationships_[it->second];
}

// Counts to-one relationships only: with toOne_ as {1, 3}, the name at position 3 gives 1. The
// name of a to-many relationship gives none, as it has no column.
std::optional<std::size_t> NSEntityDescription::toOneIndex(const std::string& name) const {
    for (std::size_t i = 0; i < toOne_.size(); ++i) {
        if (relationships_[toOne_[i]].name == name) return i;
    }
    return std::nullopt;
}

NSManagedObjectModelPtr NSManagedObjectModel::modelWithEntities(std::string versionIdentifier,
                                                                std::vector<NSEntityDescription> entities,
                                                                NSErrorPtr* error) {
    auto model = std::make_shared<NSManagedObjectModel>();
    model->version_ = std::move(versionIdentifier);
    for (auto& entity : entities) {
        if (!isIdentifier(entity.name()) || model->byName_.count(entity.name()))
            return fail(error, "Bad or duplicate entity name \"" + entity.name() + "\"");
        // Attributes and relationships share one set of names, because attributes and to-one
        // relationships become columns of the same table.
        std::set<std::string> names;
        for (const auto& a : entity.attributes()) {
            if (!isIdentifier(a.name) || !names.insert(a.name).second)
                return fail(error, "Bad or duplicate property \"" + a.name + "\" in " + entity.name());
        }
        for (const auto& r : entity.relationships()) {
            if (!isIdentifier(r.name) || !names.insert(r.name).second)
                return fail(error, "Bad or duplicate property \"" + r.name + "\" in " + entity.name());
        }
        // Must be set before the entity is moved into its const shared object. It equals the
        // position that push_back gives the entity below.
        entity.index_ = model->entities_.size();
        auto shared = std::make_shared<const NSEntityDescription>(std::move(entity));
        model->entities_.push_back(shared);
        model->byName_.emplace(shared->name(), shared);
    }
    // Needs a second pass: a relationship may point to an entity later in the list or to its own,
    // so the names must all be registered first.
    for (const auto& entity : model->entities_) {
        for (const auto& r : entity->relationships()) {
            auto destination = model->entityNamed(r.destinationEntityName);
            const NSRelationshipDescription* inverse =
                destination ? destination->relationshipNamed(r.inverseName) : nullptr;
            // The two sides must name each other and exactly one must be to-many. Equal flags are
            // refused, which rules out one-to-one pairs as well as many-to-many. For instance, a
            // to-many childGroups needs a to-one parentGroup that names it as its inverse.
            if (!inverse || inverse->inverseName != r.name || inverse->destinationEntityName != entity->name() ||
                inverse->toMany == r.toMany)
                return fail(error, "Relationship " + entity->name() + "." + r.name +
                                       " needs a one-to-many inverse in its destination");
        }
    }
    return model;
}

NSEntityDescriptionPtr NSManagedObjectModel::entityNamed(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

NSManagedObjectModelPtr NSManagedObjectModel::modelWithDescription(const Value& description, NSErrorPtr* error) {
    const Value::Array* entityList = description["Entities"].asArray();
    if (!entityList) return fail(error, "Model description without entities");
    std::vector<NSEntityDescription> entities;
    for (const Value& e : *entityList) {
        std::vector<NSAttributeDescription> attributes;
        std::vector<NSRelationshipDescription> relationships;
        if (const auto* list = e["Attributes"].asArray()) {
            for (const Value& a : *list) {
                auto kind = kindNamed(a["Kind"].stringValue());
                if (!kind) return fail(error, "Unknown attribute kind \"" + a["Kind"].stringValue() + "\"");
                attributes.push_back(
                    {a["Name"].stringValue(), *kind, a["SetsInsertionDate"].boolValue(), a["Indexed"].boolValue()});
            }
        }
        if (const auto* list = e["Relationships"].asArray()) {
            for (const Value& r : *list) {
                std::string rule = r["DeleteRule"].stringValue();
                // An empty rule is let through and becomes Nullify below; only other unknown text
                // is an error.
                if (!rule.empty() && rule != "Nullify" && rule != "Cascade")
                    return fail(error, "Unknown delete rule \"" + rule + "\"");
                relationships.push_back({r["Name"].stringValue(), r["Destination"].stringValue(),
                                         r["Inverse"].stringValue(), r["ToMany"].boolValue(),
                                         rule == "Cascade" ? NSDeleteRule::Cascade : NSDeleteRule::Nullify});
            }
        }
        entities.emplace_back(e["Name"].stringValue(), std::move(attributes), std::move(relationships));
    }
    // Names, duplicates and inverses are not checked above, since modelWithEntities does so for
    // models from either source.
    return modelWithEntities(description["Version"].stringValue(), std::move(entities), error);
}

NSManagedObjectModelPtr NSManagedObjectModel::modelWithContentsOfFile(const std::string& path, NSErrorPtr* error) {
    std::error_code ec;
    std::string file = path;
    // With the error code argument a missing path does not throw; it counts as no folder and goes
    // on as a plain file, which then fails to read.
    if (std::filesystem::is_directory(path, ec)) {
        Value info = readPropertyListFile(path + "/VersionInfo.plist");
        std::string current = info["CurrentVersion"].stringValue();
        // A slash is refused so that the current version is a file directly inside the model
        // folder.
        if (current.empty() || current.find('/') != std::string::npos)
            return fail(error, "No current version in model folder " + path);
        file = path + "/" + current;
    }
    Value description = readPropertyListFile(file);
    if (!description.isDictionary()) return fail(error, "No model description at " + file);
    return modelWithDescription(description, error);
}

Value NSManagedObjectModel::modelDescription() const {
    Value::Array entities;
    for (const auto& entity : entities_) {
        Value::Array attributes, relationships;
        for (const auto& a : entity->attributes()) {
            Value::Dictionary d{{"Name", a.name}, {"Kind", attributeTypeName(a.attributeType)}};
            // The two flags are written only when set. The store compares descriptions as text, so
            // writing false flags as well would make existing stores look changed.
            if (a.setsInsertionDate) d["SetsInsertionDate"] = true;
            if (a.indexed) d["Indexed"] = true;
            attributes.push_back(std::move(d));
        }
        for (const auto& r : entity->relationships()) {
            relationships.push_back(Value::Dictionary{
                {"Name", r.name}, {"Destination", r.destinationEntityName}, {"Inverse", r.inverseName},
                {"ToMany", r.toMany}, {"DeleteRule", r.deleteRule == NSDeleteRule::Cascade ? "Cascade" : "Nullify"}});
        }
        entities.push_back(Value::Dictionary{
            {"Name", entity->name()}, {"Attributes", attributes}, {"Relationships", relationships}});
    }
    return Value::Dictionary{{"Version", version_}, {"Entities", entities}};
}
