#pragma once
// Property-list XML: <plist><dict>…</dict></plist> with dict, array, string,
// integer, real, true/false (date and data are kept as their text).
// A missing or malformed file gives an empty result and one log line with
// the path and the reason.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class PlistValue {
public:
    enum class Type { Null, String, Integer, Real, Bool, Array, Dict };
    using DictEntries = std::vector<std::pair<std::string, PlistValue>>;

    PlistValue() = default;
    static PlistValue makeString(std::string s);
    static PlistValue makeInteger(long long v, std::string text);
    static PlistValue makeReal(double v, std::string text);
    static PlistValue makeBool(bool v);
    static PlistValue makeArray();
    static PlistValue makeDict();

    Type type() const { return _type; }
    bool isNull() const { return _type == Type::Null; }
    bool isDict() const { return _type == Type::Dict; }
    bool isArray() const { return _type == Type::Array; }
    // Strings, numbers and booleans ("true"/"false"); numbers as written.
    bool isScalar() const;

    const std::string& asString() const { return _text; }   // the scalar as text
    long long asInteger() const { return _integer; }
    double asReal() const { return _real; }
    bool asBool() const { return _bool; }

    // Array.
    const std::vector<PlistValue>& items() const { return _items; }
    void append(PlistValue v) { _items.push_back(std::move(v)); }
    size_t size() const { return _type == Type::Dict ? _entries.size() : _items.size(); }

    // Dict, in file order; a repeated key replaces the earlier value.
    const DictEntries& entries() const { return _entries; }
    const PlistValue* find(const std::string& key) const;
    void set(const std::string& key, PlistValue v);

private:
    Type _type = Type::Null;
    std::string _text;
    long long _integer = 0;
    double _real = 0.0;
    bool _bool = false;
    std::vector<PlistValue> _items;
    DictEntries _entries;
};

class Plist {
public:
    // Parses a document; on failure returns a null value and sets *error.
    static PlistValue parse(const std::string& xml, std::string* error = nullptr);
    // Loads through FileUtils (search paths and lookup hook apply).
    static PlistValue loadFile(const std::string& filename);
    // The top-level dict's scalar values as text; nested arrays and dicts
    // are left out. Empty when the file is missing, malformed or not a dict.
    static std::map<std::string, std::string> loadStringMap(const std::string& filename);
    static std::map<std::string, std::string> toStringMap(const PlistValue& dict);
};

} // namespace engine
