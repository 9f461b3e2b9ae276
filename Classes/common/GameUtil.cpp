/*
 * Builds the login text box and holds the e-mail check and integer conversions; the methods are
 * static and keep no state between calls.
 */
#include "Classes/common/GameUtil.h"

#include "engine/ui/EditBox.h"

#include <cctype>
#include <climits>
#include <regex.h>

using engine::ui::EditBox;

EditBox* GameUtil::createEditBox(const engine::Size& size, const engine::Vec2& position, int kind,
                                 const char* placeholder, int) {
    EditBox* box = EditBox::create(size, kEditBackground);
    box->setPosition(position);
    box->setFont(kEditFont, 30);
    box->setPlaceHolder(placeholder ? placeholder : "");
    box->setPlaceholderFontColor(engine::Color3B(196, 196, 196));
    box->setMaxLength(50);
    box->setReturnType(EditBox::KeyboardReturnType::DONE);
    // Any kind other than 1 gets the e-mail keyboard.
    if (kind == 1) {
        box->setInputMode(EditBox::InputMode::SINGLE_LINE);
        box->setInputFlag(EditBox::InputFlag::PASSWORD);
    } else {
        box->setInputMode(EditBox::InputMode::EMAIL_ADDRESS);
        box->setInputFlag(EditBox::InputFlag::INITIAL_CAPS_SENTENCE);
    }
    return box;
}

bool GameUtil::checkEmailPattern(const char* text) {
    if (!text) return false;
    regex_t re;
    if (regcomp(&re, kEmailPattern, REG_EXTENDED) != 0) return false;   // nothing to free
    // No match positions are requested, just whether the pattern matches; the compiled pattern
    // must be freed before returning.
    bool match = regexec(&re, text, 0, nullptr, 0) == 0;
    regfree(&re);
    return match;
}

std::string GameUtil::convertIntToString(int value) {
    return std::to_string(value);
}

// Stops at the first character that isn't a digit: " -12ab" gives -12, "abc" gives 0.
int GameUtil::convertStringToInt(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    long long value = 0;
    // The negative limit is 2147483648, one more than INT_MAX, so it is negated as long long; in
    // int it would overflow.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Leaving at the limit also keeps value from overflowing on long input: "99999999999" ends
        // as 2147483647.
        if (value >= limit) {
            value = limit;
            break;
        }
    }
    return static_cast<int>(negative ? -value : value);
}
