/*
 * Loads a particle system's settings from a plist and counts its emission time while the node
 * runs. A missing or unreadable file is reported and still gives a node, with default settings.
 * Entering the scene schedules update, which ends a finite system.
 */
#include "engine/media/Particle.h"

#include "engine/base/Plist.h"
#include "engine/media/Content.h"

namespace engine {

ParticleSystem* ParticleSystem::create(const std::string& plistFile) {
    auto* p = new ParticleSystem();
    p->autorelease();
    p->_file = plistFile;
    std::string text;
    if (!content::readText(plistFile, text)) {
        MissingContent::getInstance().report(plistFile, "particle system");
        return p;
    }
    std::string err;
    PlistValue dict = Plist::parse(text, &err);
    if (!dict.isDict()) {
        MissingContent::getInstance().report(plistFile, "particle system (unreadable)");
        return p;
    }
    // A plist may write the number as an integer or a real, so the stored type picks the accessor.
    if (auto* v = dict.find("duration")) p->_duration = float(v->type() == PlistValue::Type::Integer ? double(v->asInteger()) : v->asReal());
    if (auto* v = dict.find("maxParticles")) p->_total = int(v->type() == PlistValue::Type::Real ? v->asReal() : double(v->asInteger()));
    if (auto* v = dict.find("textureFileName")) p->_texture = v->asString();
    if (p->_duration < 0) p->_duration = -1.f;
    return p;
}

void ParticleSystem::resetSystem() {
    _active = true;
    _elapsed = 0.f;
}

void ParticleSystem::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void ParticleSystem::update(float dt) {
    if (!_active) return;
    _elapsed += dt;
    if (_duration >= 0.f && _elapsed >= _duration) {
        _active = false;
        // Stays the last step, since removal may drop the last reference to this node.
        if (_autoRemove) removeFromParent();
    }
}

} // namespace engine
