#pragma once
// The engine's layout format (see engine/LAYOUT.md): JSON describing a
// widget tree. This is the parsed description; LayoutLoader builds widgets
// from it.
#include "engine/base/Types.h"

#include <string>
#include <vector>

namespace engine {
namespace ui {

struct WidgetDesc {
    std::string type;              // "Panel", "ImageView", "Button", ...
    std::string name;
    int tag = -1;
    Vec2 position;
    Vec2 anchor;
    bool hasAnchor = false;        // else the kind's own default
    Size size;
    bool hasSize = false;          // else the kind's natural size
    float scaleX = 1.f, scaleY = 1.f;
    float rotation = 0.f;
    int z = 0;
    bool visible = true;
    bool touchEnabled = false;
    bool hasTouchEnabled = false;  // else the kind's default (buttons on)
    bool enabled = true;
    bool bright = true;
    int opacity = 255;
    Color3B color;

    // Pictures: image texture, button normal/pressed/disabled, check box
    // background/backgroundSelected/cross/backgroundDisabled/crossDisabled,
    // loading bar texture.
    std::string texture;
    std::string pressed;
    std::string disabled;
    std::string background;
    std::string backgroundSelected;
    std::string cross;
    std::string backgroundDisabled;
    std::string crossDisabled;
    bool scale9 = false;
    Rect capInsets;

    // Texts
    std::string text;
    std::string font;
    float fontSize = 20.f;
    Color3B textColor;
    Size textArea;                 // 0 × 0: no wrapping
    std::string fntFile;
    std::string charMap;
    Size cellSize;
    std::string startChar;
    std::string placeholder;
    int maxLength = 0;             // 0: unlimited
    bool password = false;

    // Check box, loading bar
    bool selected = false;
    float percent = 100.f;
    std::string direction;         // loading bar "left"/"right"; scroll "vertical"/"horizontal"/"both"

    // Panels and scroll views
    bool hasBackgroundColor = false;
    Color3B backgroundColor;
    int backgroundOpacity = 255;
    bool clipping = false;
    Size innerSize;
    bool hasInnerSize = false;
    bool bounce = false;
    float itemMargin = 0.f;

    std::vector<WidgetDesc> children;
};

struct LayoutDesc {
    int version = 1;
    WidgetDesc root;
};

// Parses layout JSON. On failure returns false and sets error to a reason
// naming the offending widget path where there is one.
bool parseLayout(const std::string& json, LayoutDesc& out, std::string& error);
// Writes the description back as layout JSON (defaults omitted).
std::string writeLayout(const LayoutDesc& layout, bool pretty = true);

// Known widget kinds.
const std::vector<std::string>& layoutWidgetTypes();

// Every widget name in tree order with its depth, for checking a layout
// against the names a window looks up.
struct NamedWidget {
    std::string path;   // names from the root joined by '/'
    std::string type;
    int depth = 0;
};
std::vector<NamedWidget> listWidgetNames(const LayoutDesc& layout);

} // namespace ui
} // namespace engine
