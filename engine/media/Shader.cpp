/*
 * Keeps named shader programs in one shared cache that starts with the two built-in ones. The
 * cache owns a reference to each program, and lookups return a plain pointer, null for an unknown
 * key.
 */
#include "engine/media/Shader.h"

namespace engine {

GLProgram* GLProgram::create(const std::string& name) {
    auto* p = new GLProgram();
    p->_name = name;
    p->autorelease();
    return p;
}

ShaderCache& ShaderCache::getInstance() {
    static ShaderCache* c = new ShaderCache();
    return *c;
}

ShaderCache::ShaderCache() { reset(); }

void ShaderCache::reset() {
    _programs.clear();
    for (const char* k : {kGray, kColor}) {
        auto p = adoptRef(new GLProgram());
        p->_name = k;
        _programs[k] = p;
    }
}

GLProgram* ShaderCache::getGLProgram(const std::string& key) const {
    auto it = _programs.find(key);
    return it == _programs.end() ? nullptr : it->second.get();
}

void ShaderCache::addGLProgram(GLProgram* program, const std::string& key) {
    if (!program) {
        // Adding null removes the key, so the map holds no null entries and the reload loop can
        // dereference each one.
        _programs.erase(key);
        return;
    }
    _programs[key] = program;
}

void ShaderCache::reloadDefaultGLPrograms() {
    for (auto& p : _programs) p.second->reset();
}

} // namespace engine
