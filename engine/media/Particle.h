#pragma once
// Particle systems from plist files. Headless: the file's settings; a
// system stays until it is removed (or, when asked, until its emission ends).
#include "engine/scene/Node.h"

#include <string>

namespace engine {

class ParticleSystem : public Node {
public:
    static ParticleSystem* create(const std::string& plistFile);

    const std::string& getFile() const { return _file; }
    // Emission time in seconds; -1 = for ever.
    float getDuration() const { return _duration; }
    int getTotalParticles() const { return _total; }
    const std::string& getTextureFile() const { return _texture; }
    bool isActive() const { return _active; }
    void stopSystem() { _active = false; }
    void resetSystem();
    // Off by default: the system persists until removed.
    void setAutoRemoveOnFinish(bool on) { _autoRemove = on; }
    bool isAutoRemoveOnFinish() const { return _autoRemove; }
    float getElapsed() const { return _elapsed; }

    void onEnter() override;
    void update(float dt) override;

private:
    std::string _file, _texture;
    float _duration = -1.f;
    int _total = 0;
    bool _active = true;
    bool _autoRemove = false;
    float _elapsed = 0.f;
};

using ParticleSystemQuad = ParticleSystem;

} // namespace engine
