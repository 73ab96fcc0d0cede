// A media handler class: its name (what a meta URL stores), whether it can open a meta URL, and
// how to make a handler. Only the classes registered with the media handler base resolve by name.
#pragma once

#include <functional>
#include <memory>
#include <string>

class VXMediaHandlerOwner;
class VXMediaHandlerProtocol;
class VXMetaURL;

struct VXMediaHandlerClass {
    std::string name;
    std::function<bool(const VXMetaURL&)> canOpen;
    std::function<std::shared_ptr<VXMediaHandlerProtocol>(std::weak_ptr<VXMediaHandlerOwner> owner)> make;
    // Empty: the class cannot export.
    std::function<bool()> canExportToKaldor;
};

// The registered class of that name; none for any other name.
const VXMediaHandlerClass* VXRegisteredMediaHandlerClassNamed(const std::string& name);
