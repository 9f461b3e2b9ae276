#include "Classes/machine/CMachine.h"

#include "Classes/net/CMessage.h"

namespace {

std::vector<uint8_t> readList(CMessage* m) {
    std::vector<uint8_t> out;
    for (int n = m->getChar(); n > 0 && !m->isOverrun(); --n) out.push_back(m->getChar());
    return out;
}

}  // namespace

void CMachine::addGamble(uint8_t card) {
    while (m_gamble.size() >= kGambleHistory) m_gamble.erase(m_gamble.begin());
    m_gamble.push_back(card);
}

void CMachine::parseInit(CMessage* m) {
    setIsActived(m->getBool());
    setIsFreeGame(m->getBool());
    setFreeGameIndex(m->getChar());
    switch (getFreeGameIndex()) {
    case 0: {
        std::vector<uint8_t> choices;
        for (int i = 0; i < 4; ++i) choices.push_back(m->getChar());
        setBonusSelect(choices);
        break;
    }
    case 1:
        setFreeGameTotalScore(m->getInt());
        setCaptainDrinkSelected(readList(m));
        setCaptainDrinkChips(readList(m));
        setIsRotateBottle(m->getBool());
        break;
    case 2:
    case 3:
        setFreeGameTotalScore(m->getInt());
        setFreeGameSelectNum(m->getChar());
        break;
    case 4:
        setIsFreeSpin(m->getBool());
        setFreeSpinNum(m->getChar());
        break;
    case 5:
        setBoatmanAttackPirateSelectNum(m->getChar());
        setBoatmanAttackPirateScore(m->getShort());
        break;
    case 6: {
        std::vector<uint8_t> gifts = getMermaidGiftSelected();
        for (uint8_t v : readList(m)) gifts.push_back(v);
        setMermaidGiftSelected(gifts);
        break;
    }
    default:
        break;
    }
}
