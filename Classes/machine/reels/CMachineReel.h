#pragma once
// Reels of the four-row machines: continuous scroll at half a cell per
// frame, then the eight-frame bounce onto the final icons. CMachineReel4X5
// draws per-cell icons on a layer of its own instead of re-texturing views.
//
// Posts "single_reel_down" on the first stopping frame and
// "single_reel_stop" after the last bounce step, each with the reel as object.
#include "Classes/machine/reels/ReelStrip.h"
#include "engine/base/Ref.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CMachineReel : public engine::Ref {
public:
    CMachineReel() = default;
    ~CMachineReel() override;

    virtual void update(float dt);
    virtual void init(const char* folder, std::vector<int> strip, std::vector<int> second, engine::ui::Widget* parent,
                      uint8_t iconNum, uint8_t column, short w, short h, short xo, short yo);
    virtual void startReel();
    virtual void setIcon(short row, short icon);
    virtual void reset();
    virtual void resetSpecial() {}
    virtual std::array<short, 8> getJumpingStepVec() const;
    virtual std::string getPath() const { return m_reel.folder(); }
    virtual std::vector<int> getIconIndexVec() const { return m_reel.strip(); }
    virtual std::vector<int> getIconBonusIndexVec() const { return m_second; }
    virtual engine::ui::Widget* getIconParent() const { return m_parent.get(); }
    virtual uint8_t getIconNum() const { return static_cast<uint8_t>(m_reel.count()); }
    virtual uint8_t getReelColumn() const { return static_cast<uint8_t>(m_reel.column()); }
    virtual short getIconW() const { return m_reel.cellW(); }
    virtual short getIconH() const { return m_reel.cellH(); }
    virtual short getOffsetX() const { return m_reel.offsetX(); }
    virtual short getOffsetY() const { return m_reel.offsetY(); }
    virtual std::vector<uint8_t> getStopVec() const { return m_final; }

    // Ignored while the reel is not running.
    void stopReel(const std::vector<uint8_t>& finalIcons);
    void setIconVisible(short view, bool visible);

    short getSpeed() const { return m_speed; }
    short getThreshold() const { return m_threshold; }
    bool isRunning() const { return m_reel.running(); }
    bool isStopping() const { return m_reel.stopping(); }
    engine::Sprite* getIconView(int k) const { return m_reel.view(k); }

protected:
    void showNextStripIcon(engine::Sprite* view) { m_reel.showNextStripIcon(view); }

    reels::ReelStrip m_reel;
    std::vector<int> m_second;
    engine::RefPtr<engine::ui::Widget> m_parent;
    short m_speed = 0;
    short m_threshold = 0;
    std::vector<uint8_t> m_final;
};

class CMachineReel4X5 : public CMachineReel {
public:
    ~CMachineReel4X5() override;

    void init(const char* folder, std::vector<int> strip, std::vector<int> second, engine::ui::Widget* parent,
              uint8_t iconNum, uint8_t column, short w, short h, short xo, short yo) override;
    // Also clears the special icons of the previous spin.
    void startReel() override;
    // Adds a picture over the cell of view `row`; the view keeps its icon.
    void setIcon(short row, short icon) override;
    void resetSpecial() override;

    engine::ui::Widget* getSpecialLayer() const { return m_specialLayer.get(); }

private:
    engine::RefPtr<engine::ui::Widget> m_specialLayer;
};
