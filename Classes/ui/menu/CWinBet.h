/*
 * A node showing a short bet number; getLabel() is null except between enter() and exit(), while
 * setBet() may be called at any time.
 */
#pragma once
// "bet × n" label of the bonus games.
#include "Classes/ui/CWinNode.h"

namespace engine {
namespace ui {
class TextBMFont;
}
}

class CWinBet : public CWinNode {
public:
    static constexpr const char* kFont = "ui/images/bmpTxt/betNum.fnt";
    static CWinBet* create();
    void enter() override;
    void exit() override;
    void setBet(short n);
    engine::ui::TextBMFont* getLabel() const { return m_label; }

private:
    CWinBet() = default;
    engine::ui::TextBMFont* m_label = nullptr;
    short m_bet = 0;
};
