/*
 * Switches a widget between the cached grey and colour shader programs; a null widget is ignored.
 */
#include "Classes/common/ColorUtil.h"

#include "engine/media/Shader.h"

namespace {
void useProgram(engine::ProgramHolder* target, const char* key) {
    if (!target) return;
    target->setGLProgram(engine::ShaderCache::getInstance().getGLProgram(key));
}
} // namespace

void ColorUtil::addGray(engine::ProgramHolder* widget) {
    useProgram(widget, engine::ShaderCache::kGray);
}

// Sets the colour program outright; a different program set before addGray is not brought back.
void ColorUtil::removeGray(engine::ProgramHolder* widget) {
    useProgram(widget, engine::ShaderCache::kColor);
}
