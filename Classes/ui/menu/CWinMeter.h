#pragma once
// A row of tokens: the tries or seconds left in a bonus game.
#include "Classes/ui/CWinNode.h"

class CWinMeter : public CWinNode {
public:
    static constexpr const char* kToken = "ui/images/meter.png";
    static CWinMeter* create();
    void enter() override;
    void setMaxNumber(char n) { m_maxNumber = n; }
    char getMaxNumber() const { return m_maxNumber; }
    void setNumber(char n);

private:
    CWinMeter() = default;
    char m_maxNumber = 5;
};
