#pragma once

#include <string>
#include <vector>

#include "platform/coredata/ns_managed_object_model.h"
#include "platform/coredata/ns_predicate.h"

// A predicate as an SQL condition over the entity's table aliased t0; every value is a bound
// parameter, every name comes from the model. False (and the reason) for keys the model lacks.
bool predicateToSQL(const NSPredicate& predicate, const NSEntityDescription& entity, const NSManagedObjectModel& model,
                    std::string* sql, std::vector<Value>* parameters, std::string* failure);
