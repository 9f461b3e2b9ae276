/*
 * Turns property-list XML into a tree of PlistValue objects. loadFile reads the text through
 * FileUtils and passes it to parse, which lets pugixml build a document and then walks it with
 * parseNode and parseDict, two functions that call each other for nested containers. The first
 * error stops the walk, travels back up as false with a message, and makes parse return a null
 * value. The string-map functions flatten a parsed dict to its scalar entries.
 */
#include "engine/base/Plist.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace engine {

PlistValue PlistValue::makeString(std::string s) {
    PlistValue v;
    v._type = Type::String;
    v._text = std::move(s);
    return v;
}

// Keeps the number in both numeric forms and as written: "007" reads as 7 and 7.0, while asString
// still gives "007".
PlistValue PlistValue::makeInteger(long long i, std::string text) {
    PlistValue v;
    v._type = Type::Integer;
    v._integer = i;
    v._real = static_cast<double>(i);
    v._text = std::move(text);
    return v;
}

PlistValue PlistValue::makeReal(double r, std::string text) {
    PlistValue v;
    v._type = Type::Real;
    v._real = r;
    v._integer = static_cast<long long>(r);
    v._text = std::move(text);
    return v;
}

// Fills the numeric fields too, so asInteger and asReal give 1 or 0.
PlistValue PlistValue::makeBool(bool b) {
    PlistValue v;
    v._type = Type::Bool;
    v._bool = b;
    v._integer = b ? 1 : 0;
    v._real = b ? 1.0 : 0.0;
    v._text = b ? "true" : "false";
    return v;
}

PlistValue PlistValue::makeArray() {
    PlistValue v;
    v._type = Type::Array;
    return v;
}

PlistValue PlistValue::makeDict() {
    PlistValue v;
    v._type = Type::Dict;
    return v;
}

bool PlistValue::isScalar() const {
    return _type == Type::String || _type == Type::Integer || _type == Type::Real || _type == Type::Bool;
}

// Searches linearly and returns null for an absent key. The pointer refers into _entries, so
// adding a key with set can invalidate it.
const PlistValue* PlistValue::find(const std::string& key) const {
    for (const auto& e : _entries) {
        if (e.first == key) return &e.second;
    }
    return nullptr;
}

// A repeated key keeps its first position and takes the new value: setting a=1, b=2, a=3 leaves
// a=3, b=2.
void PlistValue::set(const std::string& key, PlistValue v) {
    for (auto& e : _entries) {
        if (e.first == key) {
            e.second = std::move(v);
            return;
        }
    }
    _entries.emplace_back(key, std::move(v));
}

namespace {

// Needed for numbers because strtoll and strtod skip leading blanks but stop at trailing ones,
// which the callers would reject. Text of blanks alone gives "".
std::string trimmed(const char* s) {
    const char* b = s;
    while (*b == ' ' || *b == '\t' || *b == '\n' || *b == '\r') ++b;
    const char* e = b + std::strlen(b);
    while (e > b && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\n' || e[-1] == '\r')) --e;
    return std::string(b, e);
}

// Text of an element, CDATA included.
std::string textOf(const pugi::xml_node& n) {
    // Plain text next to CDATA arrives as separate child nodes, so the pieces are joined in order.
    std::string out;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
    }
    return out;
}

bool isElement(const pugi::xml_node& n) {
    return n.type() == pugi::node_element;
}

bool parseNode(const pugi::xml_node& n, PlistValue& out, std::string& error, int depth);

// Expects keys and values in turn, skipping nodes that are not elements. Each round consumes one
// pair and goes on after the value.
bool parseDict(const pugi::xml_node& n, PlistValue& out, std::string& error, int depth) {
    out = PlistValue::makeDict();
    pugi::xml_node c = n.first_child();
    while (c) {
        if (!isElement(c)) {
            c = c.next_sibling();
            continue;
        }
        if (std::strcmp(c.name(), "key") != 0) {
            error = std::string("<") + c.name() + "> in a dict where a <key> belongs";
            return false;
        }
        std::string key = textOf(c);
        pugi::xml_node v = c.next_sibling();
        while (v && !isElement(v)) v = v.next_sibling();
        // A second <key> right after the first means the value was left out; catching it here
        // gives an error that names the key.
        if (!v || std::strcmp(v.name(), "key") == 0) {
            error = "key '" + key + "' has no value";
            return false;
        }
        PlistValue value;
        // A failure can leave out partly filled; parse throws the whole result away in that case.
        if (!parseNode(v, value, error, depth + 1)) return false;
        out.set(key, std::move(value));
        c = v.next_sibling();
    }
    return true;
}

bool parseNode(const pugi::xml_node& n, PlistValue& out, std::string& error, int depth) {
    // Limits the recursion, and so the stack a document can use. The top value has depth 0, so
    // depth 256 is the last one accepted.
    if (depth > 256) {
        error = "nested too deeply";
        return false;
    }
    const char* name = n.name();
    if (std::strcmp(name, "dict") == 0) return parseDict(n, out, error, depth);
    if (std::strcmp(name, "array") == 0) {
        out = PlistValue::makeArray();
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
            if (!isElement(c)) continue;
            PlistValue item;
            if (!parseNode(c, item, error, depth + 1)) return false;
            out.append(std::move(item));
        }
        return true;
    }
    if (std::strcmp(name, "string") == 0 || std::strcmp(name, "date") == 0 ||
        std::strcmp(name, "data") == 0) {
        // The text is kept untrimmed, and the content of <data> is not decoded.
        out = PlistValue::makeString(textOf(n));
        return true;
    }
    if (std::strcmp(name, "integer") == 0) {
        std::string t = trimmed(textOf(n).c_str());
        // strtoll reports overflow only through errno, so an older value has to be cleared first.
        errno = 0;
        char* end = nullptr;
        long long v = std::strtoll(t.c_str(), &end, 10);
        // The whole text must be used up: "12x" stops at the x and is refused. Empty text needs
        // its own test, because there end already points at the terminator and 0 would be
        // accepted.
        if (t.empty() || *end != '\0' || errno == ERANGE) {
            error = "'" + t + "' is not an integer";
            return false;
        }
        out = PlistValue::makeInteger(v, t);
        return true;
    }
    if (std::strcmp(name, "real") == 0) {
        std::string t = trimmed(textOf(n).c_str());
        char* end = nullptr;
        double v = std::strtod(t.c_str(), &end);
        // The same test as for integers: "1.5" passes and "1.5pt" does not.
        if (t.empty() || *end != '\0') {
            error = "'" + t + "' is not a number";
            return false;
        }
        out = PlistValue::makeReal(v, t);
        return true;
    }
    if (std::strcmp(name, "true") == 0) {
        out = PlistValue::makeBool(true);
        return true;
    }
    if (std::strcmp(name, "false") == 0) {
        out = PlistValue::makeBool(false);
        return true;
    }
    error = std::string("unknown element <") + name + ">";
    return false;
}

} // namespace

PlistValue Plist::parse(const std::string& xml, std::string* error) {
    std::string err;
    PlistValue result;
    pugi::xml_document doc;
    // Keep whitespace inside <string> exactly as written.
    unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single;
    pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size(), options);
    if (!r) {
        err = std::string("XML error at offset ") + std::to_string(r.offset) + ": " + r.description();
    } else {
        pugi::xml_node root = doc.document_element();
        // The <plist> wrapper is optional, as a bare <dict> is parsed directly. Inside the wrapper
        // only the first element counts; with none, root becomes null and the error below is set.
        if (root && std::strcmp(root.name(), "plist") == 0) {
            pugi::xml_node first = root.first_child();
            while (first && !isElement(first)) first = first.next_sibling();
            root = first;
        }
        if (!root) {
            err = "the document holds no value";
        } else if (!parseNode(root, result, err, 0)) {
            result = PlistValue();
        }
    }
    // *error is written only on failure, so a caller that tests it must pass in an empty string,
    // as loadFile does.
    if (!err.empty() && error) *error = err;
    return result;
}

PlistValue Plist::loadFile(const std::string& filename) {
    std::string text;
    // Tested ahead of the read so that the log line can tell a missing file from an unreadable
    // one.
    if (!FileUtils::getInstance().isFileExist(filename)) {
        log("Plist: cannot load %s: file not found", filename.c_str());
        return PlistValue();
    }
    if (!FileUtils::getInstance().readFile(filename, text)) {
        log("Plist: cannot load %s: file cannot be read", filename.c_str());
        return PlistValue();
    }
    std::string error;
    PlistValue v = parse(text, &error);
    if (!error.empty()) log("Plist: cannot load %s: %s", filename.c_str(), error.c_str());
    return v;
}

// Anything but a dict gives an empty map. The result is ordered by key, not by position in the
// file.
std::map<std::string, std::string> Plist::toStringMap(const PlistValue& dict) {
    std::map<std::string, std::string> out;
    if (!dict.isDict()) return out;
    for (const auto& e : dict.entries()) {
        if (e.second.isScalar()) out[e.first] = e.second.asString();
    }
    return out;
}

std::map<std::string, std::string> Plist::loadStringMap(const std::string& filename) {
    PlistValue v = loadFile(filename);
    // A null value was already logged by loadFile, so only a wrong top-level type is reported
    // here.
    if (!v.isNull() && !v.isDict()) {
        log("Plist: cannot load %s: the top level is not a dict", filename.c_str());
        return {};
    }
    return toStringMap(v);
}

} // namespace engine
