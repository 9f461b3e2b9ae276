#pragma once
// Builds widget trees from layout files (see engine/LAYOUT.md) and turns
// widget trees back into layout descriptions.
#include "engine/ui/LayoutData.h"
#include "engine/ui/Widget.h"

#include <string>

namespace engine {
namespace ui {

class LayoutLoader {
public:
    static LayoutLoader& getInstance();

    // A fresh tree on every call (autoreleased); null when the file is
    // missing or malformed, with a log line naming the path and the reason.
    Widget* widgetFromFile(const std::string& path);
    Widget* widgetFromJsonString(const std::string& json, const std::string& sourceName = "<string>");
    // Null when the root is not a widget kind.
    Widget* widgetFromDesc(const WidgetDesc& desc);

    // The description a widget tree would be loaded from.
    static WidgetDesc describe(const Node* node);
    static LayoutDesc describeLayout(const Widget* root);
};

} // namespace ui
} // namespace engine
