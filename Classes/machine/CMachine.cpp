/*
 * Turns server payloads into the fields of one machine record and answers questions about the icon
 * matrix they leave behind. A list entry goes through parseInit and then, if progress data
 * follows, parseProgress, which relies on the feature number parseInit stored. A spin answer goes
 * through parseMachine or parseClassic, whose branches depend on the record's index, so the index
 * must be set before parsing. Reads move one cursor through the message, so the order of the read
 * calls is the wire layout. The matrix is a flat list with five columns per row, and the reel, win
 * and line helpers share that layout.
 */
#include "Classes/machine/CMachine.h"

#include "Classes/data/CPlayer.h"
#include "Classes/net/CMessage.h"
#include "Classes/net/CommandIds.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <cstddef>

namespace {

// A count comes first, then that many values; a zero count gives an empty list and reads nothing
// further.
std::vector<uint8_t> readList(CMessage* m) {
    std::vector<uint8_t> out;
    for (int n = m->getChar(); n > 0 && !m->isOverrun(); --n) out.push_back(m->getChar());
    return out;
}

}  // namespace

// Makes room at the front before appending, so the size never ends above the limit: with 1, 2, 3,
// 4, 5 held, adding 6 leaves 2, 3, 4, 5, 6.
void CMachine::addGamble(uint8_t card) {
    while (m_gamble.size() >= kGambleHistory) m_gamble.erase(m_gamble.begin());
    m_gamble.push_back(card);
}

void CMachine::parseInit(CMessage* m) {
    setIsActived(m->getBool());
    setIsFreeGame(m->getBool());
    setFreeGameIndex(m->getChar());
    // The feature number decides which fields follow. Each branch must consume exactly its own
    // layout, because the next entry of the machine list starts where this one leaves the cursor;
    // an unlisted number reads nothing more.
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
        // Appends to the gifts already held instead of replacing them. parseMachineList resets the
        // record first, so there the list starts empty; a second parseInit on the same record
        // would add to the first one's gifts.
        std::vector<uint8_t> gifts = getMermaidGiftSelected();
        for (uint8_t v : readList(m)) gifts.push_back(v);
        setMermaidGiftSelected(gifts);
        break;
    }
    default:
        break;
    }
}

void CMachine::parseProgress(CMessage* m) {
    // Both values are read before the feature number is looked at, so the cursor reaches the next
    // entry even for features 0 and 4, which keep nothing here. On an overrun the record stays as
    // it was.
    const int total = m->getInt();
    std::vector<uint8_t> taken = readList(m);
    if (m->isOverrun()) return;
    switch (getFreeGameIndex()) {
    case 1:
    case 5:
    case 6:
        setFreeGameTotalScore(total);
        break;
    case 2:
    case 3:
        setFreeGameTotalScore(total);
        setCaptainDrinkSelected(taken);
        break;
    default:
        break;
    }
}

namespace {

// A spin-answer list: count, then that many values. Stops at the end of the
// payload rather than padding with zeros.
std::vector<uint8_t> readSpinList(CMessage* m) {
    std::vector<uint8_t> out;
    int n = m->getChar();
    for (int i = 0; i < n && !m->isOverrun(); ++i) {
        uint8_t v = m->getChar();
        // The read itself can pass the end, so the value is checked again before it is kept.
        if (m->isOverrun()) break;
        out.push_back(v);
    }
    return out;
}

// Like readSpinList, but the caller supplies the count, for a fixed length or for several lists
// that share one count.
std::vector<uint8_t> readValues(CMessage* m, int n) {
    std::vector<uint8_t> out;
    for (int i = 0; i < n && !m->isOverrun(); ++i) {
        uint8_t v = m->getChar();
        if (m->isOverrun()) break;
        out.push_back(v);
    }
    return out;
}

// The stored history never holds more cards than the gamble shows.
std::vector<uint8_t> lastCards(std::vector<uint8_t> cards) {
    if (cards.size() > CMachine::kGambleHistory) {
        engine::log("CMachine: gamble history of %d cards, keeping the last %d",
                    static_cast<int>(cards.size()), static_cast<int>(CMachine::kGambleHistory));
        // Cuts from the front, where the oldest cards are: a list of 7 loses its first 2.
        cards.erase(cards.begin(), cards.end() - static_cast<std::ptrdiff_t>(CMachine::kGambleHistory));
    }
    return cards;
}

// Both spin commands carry the same payload, the bet and then the boost; only the command id
// differs.
CMessage buildSpin(short cmd, int totalBet, uint8_t boost) {
    CMessage m;
    m.setCmdId(cmd);
    m.setInt(totalBet);
    m.setChar(static_cast<char>(boost));
    return m;
}

}  // namespace

CMessage CMachine::spinRequest(int totalBet, uint8_t boost) {
    return buildSpin(cmd::out::VideoSpin, totalBet, boost);
}

CMessage CMachine::spinClassicRequest(int totalBet, uint8_t boost) {
    return buildSpin(cmd::out::ClassicSpin, totalBet, boost);
}

void CMachine::parseMachine(CMessage* m) {
    // Index 2 receives a series of steps, each with its own lists and score; other indexes receive
    // one set of three lists. Only the fields of the layout in use are written, so the other
    // layout's fields keep their earlier values.
    if (getIndex() == 2) {
        std::vector<ResultStops> steps;
        int s = m->getChar();
        for (int i = 0; i < s && !m->isOverrun(); ++i) {
            ResultStops step;
            step.stops = readSpinList(m);
            step.second = readSpinList(m);
            step.lineMask = readSpinList(m);
            step.score = m->getInt();
            // A step cut short by the end of the payload is dropped whole, so stored steps are
            // complete.
            if (m->isOverrun()) break;
            steps.push_back(std::move(step));
        }
        setResultStopsVec(steps);
    } else {
        setStopsVec(readSpinList(m));
        setLineWinVec(readSpinList(m));
        setLineMaskVec(readSpinList(m));
    }
    setTotalScore(m->getInt());
    setIsFreeGame(m->getBool());
    setFreeGameIndex(m->getChar());
    // The four choices follow here only while feature 0 is pending, so the flag and number above
    // must be stored first.
    if (getIsFreeGame() && getFreeGameIndex() == 0) setBonusSelect(readValues(m, 4));
    setIsFreeSpin(m->getBool());
    setFreeGameTotalScore(m->getInt());
    setFreeSpinNum(m->getChar());
    setGambleHistory(lastCards(readSpinList(m)));

    // These flags are present only for a free spin on index 1; after any other answer the previous
    // list stays in place.
    if (getIndex() == 1 && getIsFreeSpin()) {
        std::vector<bool> flags;
        int n = m->getChar();
        for (int i = 0; i < n && !m->isOverrun(); ++i) {
            bool flag = m->getBool();
            if (m->isOverrun()) break;
            engine::log("bigWild=%d", flag ? 1 : 0);
            flags.push_back(flag);
        }
        setFreeSpinBigWild(flags);
    }

    if (getIndex() == 0) {
        setHaveWildReward(m->getBool());
        if (getHaveWildReward()) {
            std::vector<uint8_t> cells, icons, recorded;
            std::vector<uint8_t> matrix = getStopsVec();
            int n = m->getChar();
            for (int i = 0; i < n && !m->isOverrun(); ++i) {
                uint8_t cell = m->getChar();
                uint8_t icon = m->getChar();
                if (m->isOverrun()) break;
                if (cell >= matrix.size()) {
                    engine::log("CMachine: wild reward cell %d outside the %d-cell matrix, skipped", cell,
                                static_cast<int>(matrix.size()));
                    continue;
                }
                cells.push_back(cell);
                icons.push_back(icon);
                // The old icon is saved before it is overwritten, and the three lists match by
                // position. If cell 7 holds 3 and the pair is 7, 9, the lists gain 7, 9 and 3 and
                // the matrix gets 9. A later pair for cell 7 would record 9 as the old icon.
                recorded.push_back(matrix[cell]);
                matrix[cell] = icon;
            }
            setChangeIconPos(cells);
            setChangeIconIds(icons);
            setRecordIconIds(recorded);
            setStopsVec(matrix);
        } else {
            // Empties the lists so that changes from an earlier spin are not taken for this one's.
            setChangeIconPos({});
            setChangeIconIds({});
            setRecordIconIds({});
        }
    }
}

void CMachine::parseClassic(CMessage* m) {
    setStopsVec(readSpinList(m));
    setLineWinVec(readSpinList(m));
    setLineMaskVec(readSpinList(m));
    setTotalScore(m->getInt());
    setIsFreeGame(m->getBool());
    setIsFreeSpin(m->getBool());
    setFreeGameTotalScore(m->getInt());
    setFreeSpinNum(m->getChar());
    setBonusNum(m->getChar());
    setIsReelVampire(m->getBool());
    setJackpot(m->getInt());

    if (getIndex() == 2 && getIsFreeSpin()) {
        // One count serves all three lists: a count of 4 means 12 values follow.
        int n = m->getChar();
        setSpecialStopsVec(readValues(m, n));
        setNinjaPosVec(readValues(m, n));
        setShadowPosVec(readValues(m, n));
    }
    if (getIndex() == 3) {
        setPumpkinNum(m->getShort());
        int total = m->getInt();
        // The short above belongs to this record, the int to the shared player, whose number is
        // left alone if the payload ran out.
        if (!m->isOverrun()) CPlayer::sharedPlayer()->setPumpkinNum(total);
        if (getIsFreeSpin() && getFreeGameSelectNum() <= 4) {
            int n = m->getChar();
            setFreeSpinLineWinVec(readValues(m, n));
            setFreeSpinLineMaskVec(readValues(m, n));
        }
    }
}

int CMachine::getIconAt(int row, int column) const {
    if (row < 0 || column < 0 || column > 4) return -1;
    // Row 2, column 3 is cell 13. The column limit above matters because row 0, column 5 would
    // otherwise land on cell 5, the start of row 1.
    size_t cell = static_cast<size_t>(5 * row + column);
    const std::vector<uint8_t>& stops = m_StopsVec;
    return cell < stops.size() ? stops[cell] : -1;
}

std::vector<uint8_t> CMachine::getReelStops(int column, int rows) const {
    std::vector<uint8_t> out;
    if (column < 0 || column > 4 || rows <= 0) {
        engine::log("CMachine: no reel column %d with %d rows", column, rows);
        return out;
    }
    // Column 1 with 3 rows visits cells 11, 6 and 1.
    for (int r = rows - 1; r >= 0; --r) {
        int icon = getIconAt(r, column);
        if (icon < 0) {
            engine::log("CMachine: cell %d of reel %d is outside the %d-cell matrix", 5 * r + column, column,
                        static_cast<int>(m_StopsVec.size()));
            // One missing cell discards the icons gathered so far, so the caller gets a whole reel
            // or nothing.
            return {};
        }
        out.push_back(static_cast<uint8_t>(icon));
    }
    return out;
}

std::vector<int> CMachine::winningCells(const std::vector<uint8_t>& lineWins,
                                        const std::vector<uint8_t>& lineMasks,
                                        const std::vector<std::vector<int>>& table) {
    std::vector<bool> seen;
    size_t lines = std::min(lineWins.size(), lineMasks.size());
    if (lineWins.size() > table.size()) {
        engine::log("CMachine: %d line values for a %d-line table", static_cast<int>(lineWins.size()),
                    static_cast<int>(table.size()));
    }
    for (size_t k = 0; k < lines && k < table.size(); ++k) {
        if (lineWins[k] == 0) continue;
        const std::vector<int>& rows = table[k];
        for (size_t i = 0; i < 5 && i < rows.size(); ++i) {
            // Bit i of the mask stands for column i. Rows 1, 1, 1, 1, 1 with mask 7 mark cells 5,
            // 6 and 7.
            if (!(lineMasks[k] & (1u << i))) continue;
            size_t cell = static_cast<size_t>(5 * rows[i]) + i;
            if (cell >= seen.size()) seen.resize(cell + 1, false);
            // Marking by cell number merges cells shared by several lines and lets the scan below
            // return them in ascending order.
            seen[cell] = true;
        }
    }
    std::vector<int> out;
    for (size_t c = 0; c < seen.size(); ++c)
        if (seen[c]) out.push_back(static_cast<int>(c));
    return out;
}

bool CMachine::isFiveOfAKind(const std::vector<uint8_t>& matrix, int line,
                             const std::vector<std::vector<int>>& table) {
    if (line < 0 || static_cast<size_t>(line) >= table.size()) return false;
    const std::vector<int>& rows = table[static_cast<size_t>(line)];
    if (rows.size() < 5) return false;
    // Icons are 0 to 255, so -1 can mean that no cell has been read yet; the first cell then sets
    // the icon the other four must match.
    int first = -1;
    for (size_t i = 0; i < 5; ++i) {
        size_t cell = static_cast<size_t>(5 * rows[i]) + i;
        if (rows[i] < 0 || cell >= matrix.size()) return false;
        if (first < 0) first = matrix[cell];
        else if (matrix[cell] != first) return false;
    }
    return true;
}
