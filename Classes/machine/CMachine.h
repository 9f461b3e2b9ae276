#pragma once
// One machine of the catalogue: unlock and pending-feature state, the last
// spin's result and the resume data of a pending bonus game. A new record
// holds 0, false and empty lists everywhere.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CMessage;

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
};

#undef TM_MACHINE_FIELD
