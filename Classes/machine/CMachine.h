#pragma once
// One machine of the catalogue: unlock and pending-feature state, the last
// spin's result and the resume data of a pending bonus game. A new record
// holds 0, false and empty lists everywhere.
#include "Classes/net/CMessage.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>


// One step of the third video machine's result.
struct ResultStops {
    std::vector<uint8_t> stops;
    std::vector<uint8_t> second;
    std::vector<uint8_t> lineMask;
    int score = 0;
};

#define TM_MACHINE_FIELD(Type, Name)                                  \
public:                                                               \
    virtual Type get##Name() const { return m_##Name; }               \
    virtual void set##Name(Type value) { m_##Name = std::move(value); } \
                                                                      \
private:                                                              \
    Type m_##Name{};

class CMachine {
    TM_MACHINE_FIELD(uint8_t, Index)
    TM_MACHINE_FIELD(std::vector<uint8_t>, StopsVec)
    TM_MACHINE_FIELD(std::vector<uint8_t>, LineWinVec)
    TM_MACHINE_FIELD(std::vector<uint8_t>, LineMaskVec)
    TM_MACHINE_FIELD(bool, IsFreeGame)
    TM_MACHINE_FIELD(bool, IsFreeSpin)
    TM_MACHINE_FIELD(uint8_t, FreeGameIndex)
    TM_MACHINE_FIELD(uint8_t, FreeSpinNum)
    TM_MACHINE_FIELD(int, TotalScore)
    TM_MACHINE_FIELD(std::vector<ResultStops>, ResultStopsVec)

public:
    virtual std::vector<uint8_t> getGameble() const { return m_gamble; }

private:
    std::vector<uint8_t> m_gamble;

    TM_MACHINE_FIELD(bool, IsActived)
    TM_MACHINE_FIELD(int, FreeGameTotalScore)
    TM_MACHINE_FIELD(std::vector<uint8_t>, CaptainDrinkSelected)
    TM_MACHINE_FIELD(std::vector<uint8_t>, CaptainDrinkChips)
    TM_MACHINE_FIELD(bool, IsRotateBottle)
    TM_MACHINE_FIELD(uint8_t, FreeGameSelectNum)
    TM_MACHINE_FIELD(std::vector<uint8_t>, MermaidGiftSelected)
    TM_MACHINE_FIELD(std::vector<bool>, FreeSpinBigWild)
    TM_MACHINE_FIELD(std::vector<uint8_t>, BonusSelect)
    TM_MACHINE_FIELD(uint8_t, BoatmanAttackPirateSelectNum)
    TM_MACHINE_FIELD(short, BoatmanAttackPirateScore)
    TM_MACHINE_FIELD(uint8_t, BonusNum)
    TM_MACHINE_FIELD(bool, IsReelVampire)
    TM_MACHINE_FIELD(int, Jackpot)
    TM_MACHINE_FIELD(bool, HaveWildReward)
    TM_MACHINE_FIELD(std::vector<uint8_t>, RecordIconIds)
    TM_MACHINE_FIELD(std::vector<uint8_t>, ChangeIconPos)
    TM_MACHINE_FIELD(std::vector<uint8_t>, ChangeIconIds)
    TM_MACHINE_FIELD(std::vector<uint8_t>, SpecialStopsVec)
    TM_MACHINE_FIELD(std::vector<uint8_t>, NinjaPosVec)
    TM_MACHINE_FIELD(std::vector<uint8_t>, ShadowPosVec)
    TM_MACHINE_FIELD(int, PumpkinNum)
    TM_MACHINE_FIELD(std::vector<uint8_t>, FreeSpinLineWinVec)
    TM_MACHINE_FIELD(std::vector<uint8_t>, FreeSpinLineMaskVec)

public:
    static constexpr std::size_t kGambleHistory = 5;

    CMachine() = default;
    virtual ~CMachine() = default;
    CMachine(const CMachine&) = default;
    CMachine& operator=(const CMachine&) = default;

    // Keeps at most five cards, oldest first.
    void addGamble(uint8_t card);
    // The spin result replaces the whole history.
    void setGambleHistory(std::vector<uint8_t> cards) { m_gamble = std::move(cards); }

    // One machine entry of the machine list: unlock, pending flag, feature
    // number and the resume fields that number carries (read whether or
    // not the feature is pending).
    void parseInit(CMessage* message);
    // What follows the machine list for this entry: a bonus game's running
    // total and the items it has taken (by item, 0 free). Taken by the games
    // whose own entry lacks them: the total for every game, the items for
    // features 2 and 3 (in the captain-drink selected list).
    void parseProgress(CMessage* message);

    // Spin answers, field by field in wire order: reply 12 on a video record,
    // reply 1002 on a classic-list record. Counts are taken as sent; a cell
    // index outside the icon matrix is logged and its pair skipped.
    void parseMachine(CMessage* message);
    void parseClassic(CMessage* message);

    // Spin requests: command 12 (video) or 1002 (classic list), total bet and
    // boost level (0 for none). Built unpacked; CMessageSend packs them.
    static CMessage spinRequest(int totalBet, uint8_t boost);
    static CMessage spinClassicRequest(int totalBet, uint8_t boost);

    // Icon at row r, column c of the matrix; -1 outside it.
    int getIconAt(int row, int column) const;
    // The stop list of one reel, bottom row first (cells 5 x r + c for
    // r = rows - 1 down to 0). Empty (logged) when the column or a cell of it
    // is outside the matrix, so the reel keeps its pictures.
    std::vector<uint8_t> getReelStops(int column, int rows) const;
    // Cells taking part in the win, ascending, once each: for every line with
    // a non-zero win, the cells of the columns set in its mask. Lines past
    // the table or the mask list are ignored.
    static std::vector<int> winningCells(const std::vector<uint8_t>& lineWins,
                                         const std::vector<uint8_t>& lineMasks,
                                         const std::vector<std::vector<int>>& table);
    std::vector<int> getWinningCells(const std::vector<std::vector<int>>& table) const {
        return winningCells(getLineWinVec(), getLineMaskVec(), table);
    }
    // A line whose five cells all hold the same icon; false for a line past
    // the table or a cell outside the matrix.
    static bool isFiveOfAKind(const std::vector<uint8_t>& matrix, int line,
                              const std::vector<std::vector<int>>& table);
};

#undef TM_MACHINE_FIELD
