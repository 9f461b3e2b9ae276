#pragma once
// Picture nodes: a sprite shows a frame of a texture; its content size is
// the frame's size. A stretchable (nine-slice) sprite keeps any size.
#include "engine/media/Shader.h"
#include "engine/media/Texture.h"
#include "engine/scene/Node.h"

#include <string>

namespace engine {

class Sprite : public Node, public ProgramHolder {
public:
    static Sprite* create();                                // empty, frame set later
    static Sprite* create(const std::string& file);         // never null; missing = placeholder
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);

    void setTexture(const std::string& file);
    void setTexture(Texture2D* texture);
    Texture2D* getTexture() const { return _frame ? _frame->getTexture() : nullptr; }
    void setSpriteFrame(SpriteFrame* frame);
    SpriteFrame* getSpriteFrame() const { return _frame.get(); }
    // The picture's file name ("" for an empty sprite).
    std::string getFileName() const;
    // A copy with the same frame and node properties, and copies of its
    // sprite children.
    virtual Sprite* clone() const;
    void setFlippedX(bool f) { _flipX = f; }
    void setFlippedY(bool f) { _flipY = f; }
    bool isFlippedX() const { return _flipX; }
    bool isFlippedY() const { return _flipY; }

    Sprite();

protected:
    RefPtr<SpriteFrame> _frame;
    bool _flipX = false, _flipY = false;
};

class Scale9Sprite : public Sprite {
public:
    Sprite* clone() const override;
    static Scale9Sprite* create(const std::string& file);
    static Scale9Sprite* create(const std::string& file, const Rect& capInsets);
    void setCapInsets(const Rect& insets) { _capInsets = insets; }
    const Rect& getCapInsets() const { return _capInsets; }
    void setPreferredSize(const Size& s) { setContentSize(s); }
    Size getPreferredSize() const { return getContentSize(); }
    Size getOriginalSize() const { return _frame ? _frame->getOriginalSize() : Size(); }

private:
    Rect _capInsets;
};

// Placement, identity and looks of src onto dst (not children, timers or actions).
void copyNodeProperties(Node* dst, const Node* src);

} // namespace engine
