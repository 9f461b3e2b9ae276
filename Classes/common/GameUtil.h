#pragma once
// The text-entry box of the login panels, the e-mail check and the two
// integer conversions.
#include "engine/base/Types.h"

#include <string>

namespace engine {
namespace ui {
class EditBox;
}
}

class GameUtil {
public:
    static constexpr const char* kEditBackground = "ui/loginAccountPanel/input.png";
    static constexpr const char* kEditFont = "fonts/American_Typewriter.ttf";
    static constexpr const char* kEmailPattern =
        "([0-9A-Za-z\\-_\\.]+)@([0-9a-z]+\\.[a-z]{2,3}(\\.[a-z]{2})?)";

    // kind 1 is a password box; the last argument is not used.
    static engine::ui::EditBox* createEditBox(const engine::Size& size, const engine::Vec2& position, int kind,
                                              const char* placeholder, int unused = 0);
    static bool checkEmailPattern(const char* text);
    static std::string convertIntToString(int value);
    // Leading blanks, an optional sign, decimal digits; 0 when there are
    // none; out-of-range values are clamped to the int range.
    static int convertStringToInt(const char* text);
};
