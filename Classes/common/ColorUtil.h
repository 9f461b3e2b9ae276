#pragma once
// Greys a widget out (disabled buttons) and back.
namespace engine {
class ProgramHolder;
}

class ColorUtil {
public:
    static void addGray(engine::ProgramHolder* widget);
    static void removeGray(engine::ProgramHolder* widget);
};
