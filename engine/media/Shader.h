#pragma once
// Shader programs by name. Headless there is nothing to compile; a node
// carries the program it was given so tests can see the grey state.
#include "engine/base/Ref.h"

#include <map>
#include <string>

namespace engine {

class GLProgram : public Ref {
public:
    static GLProgram* create(const std::string& name);   // autoreleased
    const std::string& getName() const { return _name; }
    int reloadCount() const { return _reloads; }
    void reset() { ++_reloads; }

private:
    friend class ShaderCache;
    GLProgram() = default;
    std::string _name;
    int _reloads = 0;
};

class ShaderCache {
public:
    static constexpr const char* kGray = "ShaderPositionTextureGray";
    static constexpr const char* kColor = "ShaderPositionTextureColor";

    static ShaderCache& getInstance();

    // The built-in programs are always there.
    GLProgram* getGLProgram(const std::string& key) const;
    void addGLProgram(GLProgram* program, const std::string& key);
    // After a GL context loss: every program is rebuilt in place, so keys
    // and the programs nodes hold stay valid.
    void reloadDefaultGLPrograms();
    // Only the two default programs again, never reloaded (tests start clean).
    void reset();

private:
    ShaderCache();
    std::map<std::string, RefPtr<GLProgram>> _programs;
};

// Mixed into nodes that draw a picture of their own.
class ProgramHolder {
public:
    void setGLProgram(GLProgram* program) { _program = program; }
    GLProgram* getGLProgram() const { return _program ? _program.get() : defaultProgram(); }
    bool isGray() const { return _program && _program->getName() == ShaderCache::kGray; }

protected:
    static GLProgram* defaultProgram() { return ShaderCache::getInstance().getGLProgram(ShaderCache::kColor); }
    RefPtr<GLProgram> _program;
};

} // namespace engine
