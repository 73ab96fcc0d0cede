#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/value.h"

// The kinds an attribute can hold. Values written to an attribute are converted to its kind.
enum class NSAttributeType { String, Integer64, Double, Boolean, Date };

struct NSAttributeDescription {
    std::string name;
    NSAttributeType attributeType = NSAttributeType::String;
    bool setsInsertionDate = false;  // a date attribute set to now when the object is inserted
    bool indexed = false;            // the store keeps an index on the attribute's column
};

enum class NSDeleteRule { Nullify, Cascade };

// A relationship is either to-one (stored as a foreign key column of its entity's table) or
// to-many (the inverse of a to-one of the destination, read through that column).
struct NSRelationshipDescription {
    std::string name;
    std::string destinationEntityName;
    std::string inverseName;
    bool toMany = false;
    NSDeleteRule deleteRule = NSDeleteRule::Nullify;
};

class NSEntityDescription {
public:
    NSEntityDescription(std::string name, std::vector<NSAttributeDescription> attributes,
                        std::vector<NSRelationshipDescription> relationships);

    const std::string& name() const { return name_; }
    const std::vector<NSAttributeDescription>& attributes() const { return attributes_; }
    const std::vector<NSRelationshipDescription>& relationships() const { return relationships_; }
    // Index into attributes(), or none.
    std::optional<std::size_t> attributeIndex(const std::string& name) const;
    const NSAttributeDescription* attributeNamed(const std::string& name) const;
    const NSRelationshipDescription* relationshipNamed(const std::string& name) const;
    // The to-one relationships in declaration order; each has a column after the attributes.
    const std::vector<std::size_t>& toOneRelationships() const { return toOne_; }
    // Index of a to-one relationship among toOneRelationships(), or none.
    std::optional<std::size_t> toOneIndex(const std::string& name) const;
    // Position in the model's entity list.
    std::size_t index() const { return index_; }

private:
    friend class NSManagedObjectModel;
    std::string name_;
    std::vector<NSAttributeDescription> attributes_;
    std::vector<NSRelationshipDescription> relationships_;
    std::vector<std::size_t> toOne_;
    // Hashed: property reads look attributes up by name on every access.
    std::unordered_map<std::string, std::size_t> attributeIndex_;
    std::unordered_map<std::string, std::size_t> relationshipIndex_;
    std::size_t index_ = 0;
};

using NSEntityDescriptionPtr = std::shared_ptr<const NSEntityDescription>;

// A versioned set of entities. Built in code or read from a model description: a property list
// {"Version", "Entities": [{"Name", "Attributes": [{"Name", "Kind", "SetsInsertionDate", "Indexed"}],
// "Relationships": [{"Name", "Destination", "Inverse", "ToMany", "DeleteRule"}]}]}, with the kinds
// "String", "Integer64", "Double", "Boolean", "Date" and the rules "Nullify", "Cascade". A versioned
// model folder (extension "momd") holds "VersionInfo.plist" naming the "CurrentVersion" file.
class NSManagedObjectModel {
public:
    // Null (and the error) when the entities do not form a model: duplicate names, a relationship
    // whose destination or inverse is missing or does not match.
    static std::shared_ptr<NSManagedObjectModel> modelWithEntities(std::string versionIdentifier,
                                                                   std::vector<NSEntityDescription> entities,
                                                                   NSErrorPtr* error = nullptr);
    static std::shared_ptr<NSManagedObjectModel> modelWithDescription(const Value& description,
                                                                      NSErrorPtr* error = nullptr);
    // A model description file or a versioned model folder; null (and the error) when missing or unreadable.
    static std::shared_ptr<NSManagedObjectModel> modelWithContentsOfFile(const std::string& path,
                                                                         NSErrorPtr* error = nullptr);

    const std::string& versionIdentifier() const { return version_; }
    const std::vector<NSEntityDescriptionPtr>& entities() const { return entities_; }
    NSEntityDescriptionPtr entityNamed(const std::string& name) const;
    // The description property list of this model (the form modelWithDescription reads).
    Value modelDescription() const;

private:
    std::string version_;
    std::vector<NSEntityDescriptionPtr> entities_;
    std::map<std::string, NSEntityDescriptionPtr> byName_;
};

using NSManagedObjectModelPtr = std::shared_ptr<NSManagedObjectModel>;

const char* attributeTypeName(NSAttributeType type);
