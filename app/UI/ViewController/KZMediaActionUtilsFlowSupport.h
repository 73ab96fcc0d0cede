#pragma once

#include <memory>
#include <string>

#include "app/Device/KZCloudDevice.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"

// Small pieces the action flows share.

// A completion that runs at most once; none stays none.
KZMediaActionUtils::FlowCompletion KZMediaActionFlowOnce(KZMediaActionUtils::FlowCompletion completion);
// Calls the completion when there is one.
void KZMediaActionFlowComplete(const KZMediaActionUtils::FlowCompletion& completion, const NSErrorPtr& error, bool cancelled);
// An alert with the title key's text, the message as given and the close button "SH_OK".
void KZMediaActionFlowShowAlert(const std::string& titleKey, const std::string& message);
// The alert of a flow's failure, its message a key.
void KZMediaActionFlowShowAlertWithKeys(const std::string& titleKey, const std::string& messageKey,
                                        const std::string& buttonKey = "SH_OK");
// An item's title or a collection's name; empty when it has none.
std::string KZMediaActionFlowEntityTitle(const KZMediaEntityPtr& entity);
// The cloud device of the registry, when there is one.
std::shared_ptr<KZCloudDevice> KZMediaActionFlowCloudDevice();
// The media items among the entities, in order.
KZMediaActionUtils::Items KZMediaActionFlowItems(const KZMediaActionUtils::Entities& entities);
