#pragma once
// The second and fourth video machines' selectors: the picked chest opens
// with a glow, and 0.8 s into the opening the picture of its bonus shows.
#include "Classes/bonus/CBonusSelector.h"
#include "Classes/net/CommandIds.h"

class CSpineAnimation;

class CWinOpeningBox : public CBonusSelector {
public:
    static constexpr float kPictureDelay = 0.8f;

    struct Look {
        const char* openSkeleton;    // path without extension
        const char* glowArmatureFile;
        const char* figureSkeleton;  // looping figure beside the boxes
        const char* figurePanel;
        float figureX, figureY;      // position in the figure panel
    };

protected:
    CWinOpeningBox(Config config, Look look) : CBonusSelector(std::move(config)), m_look(look) {}
    // Where the opening plays and where the picture goes, by box.
    virtual engine::Vec2 openingPosition(engine::ui::Widget* box) const = 0;
    virtual engine::Vec2 picturePosition(int tag) const = 0;
    virtual std::string picturePath(int kind) const = 0;

private:
    void enterExtra() override;
    void exitExtra() override;
    void reveal() override;
    void showPicture();

    Look m_look;
};

class CWinMermaidBox : public CWinOpeningBox {
public:
    static constexpr short kPickCmd = cmd::out::MermaidBoxPick;
    static constexpr const char* kLayout = "machine_second/res/ui/mermaid_box.csb";
    static CWinMermaidBox* sharedWinMermaidBox();
    // Drops the instance (tests); the next accessor call makes a new one.
    static void destroyInstance();
    char countFor(int kind) const override;

private:
    CWinMermaidBox();
    engine::Vec2 openingPosition(engine::ui::Widget* box) const override;
    engine::Vec2 picturePosition(int tag) const override;
    std::string picturePath(int kind) const override;
};

class CWinOdysseusBox : public CWinOpeningBox {
public:
    static constexpr short kPickCmd = cmd::out::OdysseusBoxPick;
    static constexpr const char* kLayout = "machine_four/res/ui/odysseus_box.csb";
    static CWinOdysseusBox* sharedWinOdysseusBox();
    // Drops the instance (tests); the next accessor call makes a new one.
    static void destroyInstance();
    char countFor(int kind) const override;

private:
    CWinOdysseusBox();
    engine::Vec2 openingPosition(engine::ui::Widget* box) const override;
    engine::Vec2 picturePosition(int tag) const override;
    std::string picturePath(int kind) const override;
};
