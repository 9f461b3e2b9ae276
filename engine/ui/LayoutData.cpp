/*
 * Turns layout JSON into a WidgetDesc tree and back into text. parseLayout checks the outer
 * object, then parseWidget walks the tree recursively and sends each property through the table
 * from setters(), whose entries call the typed get readers to check and store the value. A reader
 * that refuses a value records its message in the Ctx shared by the whole walk and returns false,
 * and the callers pass that straight up, so the first error ends the parse. writeLayout goes the
 * other way and leaves out values equal to their defaults, which the reader then restores from
 * WidgetDesc's initialisers. A new property therefore needs both a table entry and a matching line
 * in writeWidget to survive a round trip.
 */
#include "engine/ui/LayoutData.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace engine {
namespace ui {
namespace {

using Value = rapidjson::Value;

// State carried through one parse. path names the widget being read and is moved by parseWidget as
// it descends; error holds the single message that parseLayout hands to its caller.
struct Ctx {
    std::string path;
    std::string error;
    bool fail(const std::string& key, const std::string& why) {
        // With path "win/ok", key "size" and why "must not be negative" this gives: win/ok: "size"
        // must not be negative. An empty key drops the quoted part, for errors about the widget
        // itself. The result is false so that a reader can return the call directly.
        error = path + (key.empty() ? "" : ": \"" + key + "\"") + " " + why;
        return false;
    }
};

bool getNumber(Ctx& c, const std::string& k, const Value& v, float& out) {
    // Integers and decimals both count as numbers here, so 5 and 5.0 are equally good. The output
    // stays untouched when the value is refused.
    if (!v.IsNumber()) return c.fail(k, "must be a number");
    double d = v.GetDouble();
    if (!std::isfinite(d)) return c.fail(k, "must be finite");
    out = float(d);
    return true;
}

bool getInt(Ctx& c, const std::string& k, const Value& v, int& out, int lo, int hi) {
    // IsInt looks at how the number was parsed, so 3.0 is refused because it is stored as a
    // double, and 3000000000 because it does not fit in 32 bits. Both limits lo and hi are allowed
    // values.
    if (!v.IsInt()) return c.fail(k, "must be an integer");
    int i = v.GetInt();
    if (i < lo || i > hi) return c.fail(k, "is out of range " + std::to_string(lo) + ".." + std::to_string(hi));
    out = i;
    return true;
}

bool getBool(Ctx& c, const std::string& k, const Value& v, bool& out) {
    if (!v.IsBool()) return c.fail(k, "must be true or false");
    out = v.GetBool();
    return true;
}

bool getString(Ctx& c, const std::string& k, const Value& v, std::string& out) {
    if (!v.IsString()) return c.fail(k, "must be a string");
    // Copying by length keeps a string whole even if it contains an escaped zero character.
    out.assign(v.GetString(), v.GetStringLength());
    return true;
}

// Needs exactly n elements; shorter and longer arrays are both errors. Elements before a bad one
// have already been written to out, which is why the callers read into a local array and copy it
// on only after success.
bool getFloats(Ctx& c, const std::string& k, const Value& v, float* out, unsigned n) {
    if (!v.IsArray() || v.Size() != n) return c.fail(k, "must be an array of " + std::to_string(n) + " numbers");
    for (unsigned i = 0; i < n; ++i)
        if (!getNumber(c, k, v[i], out[i])) return false;
    return true;
}

bool getVec2(Ctx& c, const std::string& k, const Value& v, Vec2& out) {
    float f[2];
    if (!getFloats(c, k, v, f, 2)) return false;
    out = Vec2(f[0], f[1]);
    return true;
}

bool getSize(Ctx& c, const std::string& k, const Value& v, Size& out) {
    float f[2];
    if (!getFloats(c, k, v, f, 2)) return false;
    // Zero is allowed, so [0, 0] is a valid size. The check comes before the assignment, so a
    // refused size leaves the output as it was.
    if (f[0] < 0 || f[1] < 0) return c.fail(k, "must not be negative");
    out = Size(f[0], f[1]);
    return true;
}

bool getColor(Ctx& c, const std::string& k, const Value& v, Color3B& out) {
    if (!v.IsArray() || v.Size() != 3) return c.fail(k, "must be an array of 3 integers 0..255");
    int rgb[3];
    // The 0..255 limit is what makes the narrowing to uint8_t below lossless.
    for (unsigned i = 0; i < 3; ++i)
        if (!getInt(c, k, v[i], rgb[i], 0, 255)) return false;
    out = Color3B(uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2]));
    return true;
}

using Setter = std::function<bool(Ctx&, const std::string&, const Value&, WidgetDesc&)>;

// Maps each JSON property name to the function that checks and stores it; built on the first call
// and shared afterwards. "children" is absent because parseWidget handles it itself. Entries with
// a has flag raise it before reading the value, which does no harm because a refused value makes
// parseLayout drop the whole description.
const std::map<std::string, Setter>& setters() {
    static const std::map<std::string, Setter> s = {
        {"type", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getString(c, k, v, d.type); }},
        {"name", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getString(c, k, v, d.name); }},
        {"tag", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getInt(c, k, v, d.tag, INT32_MIN, INT32_MAX); }},
        {"position", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getVec2(c, k, v, d.position); }},
        {"anchor", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { d.hasAnchor = true; return getVec2(c, k, v, d.anchor); }},
        {"size", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { d.hasSize = true; return getSize(c, k, v, d.size); }},
        {"scale", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) {
             // One number scales both axes: 2 gives scaleX and scaleY of 2, while [2, 3] sets them
             // apart. Any other kind of value falls through to getFloats, so a string is reported
             // as not being an array of 2 numbers.
             if (v.IsNumber()) {
                 if (!getNumber(c, k, v, d.scaleX)) return false;
                 d.scaleY = d.scaleX;
                 return true;
             }
             float f[2];
             if (!getFloats(c, k, v, f, 2)) return false;
             d.scaleX = f[0];
             d.scaleY = f[1];
             return true;
         }},
        {"rotation", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getNumber(c, k, v, d.rotation); }},
        {"z", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getInt(c, k, v, d.z, INT32_MIN, INT32_MAX); }},
        {"visible", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getBool(c, k, v, d.visible); }},
        {"touchEnabled", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { d.hasTouchEnabled = true; return getBool(c, k, v, d.touchEnabled); }},
        {"enabled", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getBool(c, k, v, d.enabled); }},
        {"bright", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getBool(c, k, v, d.bright); }},
        {"opacity", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getInt(c, k, v, d.opacity, 0, 255); }},
        {"color", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getColor(c, k, v, d.color); }},
        {"texture", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getString(c, k, v, d.texture); }},
        {"pressed", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getString(c, k, v, d.pressed); }},
        {"disabled", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getString(c, k, v, d.disabled); }},
        {"background", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getString(c, k, v, d.background); }},
        {"backgroundSelected", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getString(c, k, v, d.backgroundSelected); }},
        {"cross", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getString(c, k, v, d.cross); }},
        {"backgroundDisabled", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getString(c, k, v, d.backgroundDisabled); }},
        {"crossDisabled", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getString(c, k, v, d.crossDisabled); }},
        {"scale9", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getBool(c, k, v, d.scale9); }},
        {"capInsets", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) {
             float f[4];
             if (!getFloats(c, k, v, f, 4)) return false;
             // The order is x, y, width, height, and writeWidget must emit the same order.
             d.capInsets = Rect(f[0], f[1], f[2], f[3]);
             return true;
         }},
        {"text", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getString(c, k, v, d.text); }},
        {"font", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getString(c, k, v, d.font); }},
        {"fontSize", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) {
             if (!getNumber(c, k, v, d.fontSize)) return false;
             // Zero is refused as well as negative sizes. The value is already stored by then, but
             // the failure discards the description it was stored in.
             return d.fontSize > 0 ? true : c.fail(k, "must be positive");
         }},
        {"textColor", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getColor(c, k, v, d.textColor); }},
        {"textArea", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getSize(c, k, v, d.textArea); }},
        {"fntFile", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getString(c, k, v, d.fntFile); }},
        {"charMap", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getString(c, k, v, d.charMap); }},
        {"cellSize", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getSize(c, k, v, d.cellSize); }},
        {"startChar", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) {
             if (!getString(c, k, v, d.startChar)) return false;
             // size() counts bytes, so the character has to be a single byte in UTF-8: "0" passes,
             // while an accented letter taking two bytes is refused.
             return d.startChar.size() == 1 ? true : c.fail(k, "must be one character");
         }},
        {"placeholder", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getString(c, k, v, d.placeholder); }},
        {"maxLength", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getInt(c, k, v, d.maxLength, 0, 1 << 20); }},
        {"password", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getBool(c, k, v, d.password); }},
        {"selected", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getBool(c, k, v, d.selected); }},
        {"percent", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) {
             if (!getNumber(c, k, v, d.percent)) return false;
             // Both ends are included: 0 and 100 pass, 100.5 does not.
             return (d.percent >= 0 && d.percent <= 100) ? true : c.fail(k, "must be within 0..100");
         }},
        {"direction", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) {
             if (!getString(c, k, v, d.direction)) return false;
             static const char* ok[] = {"left", "right", "vertical", "horizontal", "both", "none"};
             // One list serves all widget kinds and the match is case-sensitive. A value meant for
             // another kind still parses, such as "left" on a ScrollView, and the loader then
             // finds no branch for it and leaves the direction alone.
             for (auto* o : ok)
                 if (d.direction == o) return true;
             return c.fail(k, "must be one of left, right, vertical, horizontal, both, none");
         }},
        {"backgroundColor", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { d.hasBackgroundColor = true; return getColor(c, k, v, d.backgroundColor); }},
        {"backgroundOpacity", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getInt(c, k, v, d.backgroundOpacity, 0, 255); }},
        {"clipping", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getBool(c, k, v, d.clipping); }},
        {"innerSize", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { d.hasInnerSize = true; return getSize(c, k, v, d.innerSize); }},
        {"bounce", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getBool(c, k, v, d.bounce); }},
        {"itemMargin", [](Ctx& c, auto& k, auto& v, WidgetDesc& d) { return getNumber(c, k, v, d.itemMargin); }},
    };
    return s;
}

// Bounds the recursion of parseWidget. The root has depth 0, so a widget at depth 64 is accepted
// and a child of it, at depth 65, is refused.
constexpr int kMaxDepth = 64;

// Fills d from one JSON object and recurses into its children. d has to arrive
// default-constructed, since properties absent from the JSON are simply not touched. On false the
// message is in c.error and d may be half filled.
bool parseWidget(Ctx& c, const Value& v, WidgetDesc& d, int depth) {
    if (depth > kMaxDepth) return c.fail("", "nests deeper than " + std::to_string(kMaxDepth) + " levels");
    if (!v.IsObject()) return c.fail("", "must be an object");
    // The type is looked up ahead of the loop so that a missing or unknown kind is reported before
    // any complaint about other properties, wherever it stands in the object. The loop stores it
    // once more through the table.
    auto t = v.FindMember("type");
    if (t == v.MemberEnd()) return c.fail("type", "is missing");
    if (!getString(c, "type", t->value, d.type)) return false;
    auto& types = layoutWidgetTypes();
    if (std::find(types.begin(), types.end(), d.type) == types.end())
        return c.fail("type", "names an unknown widget kind \"" + d.type + "\"");
    auto& s = setters();
    const Value* children = nullptr;
    for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
        std::string key(it->name.GetString(), it->name.GetStringLength());
        if (key == "children") {
            // Only remembered here and parsed after the loop, so a widget's own properties are
            // checked before its children whatever order the JSON has them in.
            children = &it->value;
            continue;
        }
        auto f = s.find(key);
        // Unknown names are errors rather than being skipped, so a misspelt property shows up at
        // load time.
        if (f == s.end()) return c.fail(key, "is not a layout property");
        if (!f->second(c, key, it->value, d)) return false;
    }
    if (children) {
        if (!children->IsArray()) return c.fail("children", "must be an array");
        // c.path is rewritten for each child, so the parent's path is saved here and put back
        // after the loop. On failure it is not restored, as the message has already been built
        // from it.
        std::string base = c.path;
        for (unsigned i = 0; i < children->Size(); ++i) {
            const Value& cv = (*children)[i];
            std::string label = "#" + std::to_string(i);
            // FindMember may only be called on an object, and at this point the child can be any
            // JSON value. One that is not an object keeps its index label and is refused by the
            // recursive call. Under "win", an unnamed third child is "win/#2" and one named "ok"
            // is "win/ok".
            if (cv.IsObject()) {
                auto n = cv.FindMember("name");
                if (n != cv.MemberEnd() && n->value.IsString()) label = n->value.GetString();
            }
            c.path = base + "/" + label;
            // The child is parsed in place at the end of the vector. The reference stays valid
            // during the call because the recursion only grows the child's own children, not this
            // vector.
            d.children.emplace_back();
            if (!parseWidget(c, cv, d.children.back(), depth + 1)) return false;
        }
        c.path = base;
    }
    return true;
}

// Writes whole values without a decimal part, so 12.0 comes out as 12. The 1e9 bound keeps the
// conversion to int64_t within range; larger values are written as doubles. Fractions show the
// float's exact neighbour, for example 0.1 appears as 0.10000000149 and a few more digits, and
// read back to the same float.
template <class W>
void writeFloats(W& w, std::initializer_list<float> fs) {
    w.StartArray();
    for (float f : fs) {
        if (f == std::floor(f) && std::fabs(f) < 1e9f)
            w.Int64(int64_t(f));
        else
            w.Double(double(f));
    }
    w.EndArray();
}

template <class W>
void writeColor(W& w, const Color3B& c) {
    w.StartArray();
    w.Int(c.r);
    w.Int(c.g);
    w.Int(c.b);
    w.EndArray();
}

// Writes one widget and its subtree, with members in the order coded here rather than the order
// they were read in. It is a template so that the pretty and the compact writer share it.
template <class W>
void writeWidget(W& w, const WidgetDesc& d) {
    // Supplies the defaults to compare against. Fields tested against def follow a change in
    // WidgetDesc by themselves, but those tested against literals (scale, opacity, z, visible and
    // others) must be changed here too, or the omitted value will read back as something else.
    const WidgetDesc def;
    auto str = [&](const char* k, const std::string& v) {
        // An empty string is also what WidgetDesc starts with, so leaving it out loses nothing.
        if (v.empty()) return;
        w.Key(k);
        w.String(v.c_str(), rapidjson::SizeType(v.size()));
    };
    auto boolean = [&](const char* k, bool v, bool dflt) {
        if (v == dflt) return;
        w.Key(k);
        w.Bool(v);
    };
    auto num = [&](const char* k, float v, float dflt) {
        if (v == dflt) return;
        w.Key(k);
        if (v == std::floor(v) && std::fabs(v) < 1e9f)
            w.Int64(int64_t(v));
        else
            w.Double(double(v));
    };
    w.StartObject();
    str("type", d.type);
    str("name", d.name);
    if (d.tag != def.tag) { w.Key("tag"); w.Int(d.tag); }
    if (d.position != def.position) { w.Key("position"); writeFloats(w, {d.position.x, d.position.y}); }
    // Fields with a has flag are written whenever the flag is set, even if the value is all zeros,
    // because leaving them out means the kind's own default and not zero.
    if (d.hasAnchor) { w.Key("anchor"); writeFloats(w, {d.anchor.x, d.anchor.y}); }
    if (d.hasSize) { w.Key("size"); writeFloats(w, {d.size.width, d.size.height}); }
    if (d.scaleX != 1.f || d.scaleY != 1.f) {
        w.Key("scale");
        // Equal factors collapse to one number, the short form that the "scale" entry in setters()
        // accepts; otherwise the pair is written.
        if (d.scaleX == d.scaleY) {
            if (d.scaleX == std::floor(d.scaleX)) w.Int64(int64_t(d.scaleX)); else w.Double(double(d.scaleX));
        } else {
            writeFloats(w, {d.scaleX, d.scaleY});
        }
    }
    num("rotation", d.rotation, 0.f);
    if (d.z != 0) { w.Key("z"); w.Int(d.z); }
    boolean("visible", d.visible, true);
    if (d.hasTouchEnabled) { w.Key("touchEnabled"); w.Bool(d.touchEnabled); }
    boolean("enabled", d.enabled, true);
    boolean("bright", d.bright, true);
    if (d.opacity != 255) { w.Key("opacity"); w.Int(d.opacity); }
    if (d.color != def.color) { w.Key("color"); writeColor(w, d.color); }
    str("texture", d.texture);
    str("pressed", d.pressed);
    str("disabled", d.disabled);
    str("background", d.background);
    str("backgroundSelected", d.backgroundSelected);
    str("cross", d.cross);
    str("backgroundDisabled", d.backgroundDisabled);
    str("crossDisabled", d.crossDisabled);
    boolean("scale9", d.scale9, false);
    if (!(d.capInsets == def.capInsets)) {
        w.Key("capInsets");
        writeFloats(w, {d.capInsets.origin.x, d.capInsets.origin.y, d.capInsets.size.width, d.capInsets.size.height});
    }
    str("text", d.text);
    str("font", d.font);
    num("fontSize", d.fontSize, def.fontSize);
    if (d.textColor != def.textColor) { w.Key("textColor"); writeColor(w, d.textColor); }
    if (d.textArea != def.textArea) { w.Key("textArea"); writeFloats(w, {d.textArea.width, d.textArea.height}); }
    str("fntFile", d.fntFile);
    str("charMap", d.charMap);
    if (d.cellSize != def.cellSize) { w.Key("cellSize"); writeFloats(w, {d.cellSize.width, d.cellSize.height}); }
    str("startChar", d.startChar);
    str("placeholder", d.placeholder);
    if (d.maxLength != 0) { w.Key("maxLength"); w.Int(d.maxLength); }
    boolean("password", d.password, false);
    boolean("selected", d.selected, false);
    // The default is 100, so a full bar is omitted while an empty one is written as 0.
    num("percent", d.percent, def.percent);
    str("direction", d.direction);
    if (d.hasBackgroundColor) { w.Key("backgroundColor"); writeColor(w, d.backgroundColor); }
    if (d.backgroundOpacity != 255) { w.Key("backgroundOpacity"); w.Int(d.backgroundOpacity); }
    boolean("clipping", d.clipping, false);
    if (d.hasInnerSize) { w.Key("innerSize"); writeFloats(w, {d.innerSize.width, d.innerSize.height}); }
    boolean("bounce", d.bounce, false);
    num("itemMargin", d.itemMargin, 0.f);
    if (!d.children.empty()) {
        w.Key("children");
        w.StartArray();
        for (auto& c : d.children) writeWidget(w, c);
        w.EndArray();
    }
    w.EndObject();
}

// Adds the widget before its children, so a parent precedes its subtree. A root "win" with a child
// "ok" gives "win" at depth 0 and "win/ok" at depth 1. An unnamed widget below "win" leaves an
// empty segment, "win/", while an unnamed root adds nothing and its child is listed as just "ok".
void collectNames(const WidgetDesc& d, const std::string& prefix, int depth, std::vector<NamedWidget>& out) {
    std::string path = prefix.empty() ? d.name : prefix + "/" + d.name;
    out.push_back({path, d.type, depth});
    for (auto& c : d.children) collectNames(c, path, depth + 1, out);
}

} // namespace

// parseWidget accepts exactly these spellings, case included, and createNode in the loader has one
// branch for each. A new kind has to be added in both places.
const std::vector<std::string>& layoutWidgetTypes() {
    static const std::vector<std::string> t = {
        "Node", "Panel", "ImageView", "Button", "CheckBox", "Text", "TextBMFont", "TextAtlas",
        "ListView", "ScrollView", "LoadingBar", "TextField", "EditBox", "Sprite",
    };
    return t;
}

// out is written only on success and error only on failure, so a caller's earlier description
// survives a bad file.
bool parseLayout(const std::string& json, LayoutDesc& out, std::string& error) {
    rapidjson::Document doc;
    doc.Parse(json.c_str(), json.size());
    if (doc.HasParseError()) {
        error = "not valid JSON at offset " + std::to_string(doc.GetErrorOffset()) + ": " +
                rapidjson::GetParseError_En(doc.GetParseError());
        return false;
    }
    if (!doc.IsObject()) {
        error = "the document must be an object";
        return false;
    }
    LayoutDesc result;
    // The version may be left out. Since 1 is the only value let through, it is not copied:
    // result.version already starts at 1.
    auto ver = doc.FindMember("version");
    if (ver != doc.MemberEnd()) {
        if (!ver->value.IsInt() || ver->value.GetInt() != 1) {
            error = "\"version\" must be 1";
            return false;
        }
    }
    // Runs before the test for "root", so a misspelling such as "Root" is reported as an unknown
    // property instead of a missing root.
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
        std::string k = it->name.GetString();
        if (k != "version" && k != "root") {
            error = "\"" + k + "\" is not a document property (expected version, root)";
            return false;
        }
    }
    auto root = doc.FindMember("root");
    if (root == doc.MemberEnd()) {
        error = "\"root\" is missing";
        return false;
    }
    // Error paths start with the root's own name if it has one, otherwise with the word root. The
    // value is tested for being an object first because parseWidget, which would refuse it, has
    // not run yet.
    Ctx c;
    c.path = "root";
    if (root->value.IsObject()) {
        auto n = root->value.FindMember("name");
        if (n != root->value.MemberEnd() && n->value.IsString()) c.path = n->value.GetString();
    }
    if (!parseWidget(c, root->value, result.root, 0)) {
        error = c.error;
        return false;
    }
    out = std::move(result);
    return true;
}

std::string writeLayout(const LayoutDesc& layout, bool pretty) {
    rapidjson::StringBuffer buf;
    // Generic because PrettyWriter and Writer are different types; both run through the same steps
    // and fill the same buffer.
    auto body = [&](auto& w) {
        w.StartObject();
        w.Key("version");
        w.Int(layout.version);
        w.Key("root");
        writeWidget(w, layout.root);
        w.EndObject();
    };
    if (pretty) {
        rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buf);
        w.SetIndent(' ', 2);
        // Keeps number arrays on one line, so a position reads [10, 20] instead of taking a line
        // for each element.
        w.SetFormatOptions(rapidjson::kFormatSingleLineArray);
        body(w);
    } else {
        rapidjson::Writer<rapidjson::StringBuffer> w(buf);
        body(w);
    }
    return std::string(buf.GetString(), buf.GetSize());
}

std::vector<NamedWidget> listWidgetNames(const LayoutDesc& layout) {
    std::vector<NamedWidget> out;
    // The empty prefix makes the root's path its bare name. The result has at least one entry, for
    // the root, even when that is unnamed.
    collectNames(layout.root, std::string(), 0, out);
    return out;
}

} // namespace ui
} // namespace engine
