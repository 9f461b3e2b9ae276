/*
 * Declares four picture widgets that mostly hold state: file names, flags and a few numbers. The
 * inline setters only store their value, so changing one neither reloads a picture nor resizes the
 * widget. Button and CheckBox keep one file name per look, with an empty name standing for a look
 * that was not given. For cloning, each class makes a bare instance of its own type in
 * createCloneInstance and takes the rest from a model in copySpecialProperties, so a new field has
 * to be added there to survive a clone.
 */
#pragma once
// Picture widgets: image views, buttons, check boxes, loading bars. Their
// children are placed from the widget's anchor point.
#include "engine/media/Texture.h"
#include "engine/ui/Widget.h"

#include <functional>
#include <string>

namespace engine {
namespace ui {

// Keeps the file name next to the loaded texture, so the name can be read back and the widget
// holds its own reference to the picture.
class ImageView : public Widget {
public:
    static ImageView* create();
    static ImageView* create(const std::string& file);

    // Takes the picture's size, unless nine-slice is on or the picture is
    // missing and a size was already given (a missing picture otherwise
    // stands in at 64 × 64).
    void loadTexture(const std::string& file);
    const std::string& getTextureFile() const { return _file; }
    // Borrowed pointer, null while no texture is held. The widget's reference keeps it alive, so a
    // caller that stores it past the next load needs a RefPtr of its own.
    Texture2D* getTexture() const { return _texture.get(); }
    // Stores the flag and leaves the size alone. loadTexture looks at nine-slice when it runs, so
    // turn this on before loading if a size set earlier has to survive.
    void setScale9Enabled(bool on) { _scale9 = on; }
    bool isScale9Enabled() const { return _scale9; }
    void setCapInsets(const Rect& r) { _capInsets = r; }
    const Rect& getCapInsets() const { return _capInsets; }
    std::string getDescription() const override { return "ImageView"; }

protected:
    Vec2 childOriginOffset() const override { return anchorOrigin(); }
    Widget* createCloneInstance() const override { return ImageView::create(); }
    void copySpecialProperties(const Widget* model) override;

    std::string _file;
    RefPtr<Texture2D> _texture;
    bool _scale9 = false;
    Rect _capInsets;
};

// The state is worked out on request by getState, not stored here, so it cannot drift from the
// widget's bright and enabled flags.
class Button : public Widget {
public:
    enum class State { NORMAL, PRESSED, DISABLED };
    static Button* create();
    // Pressed and disabled may be left empty; getShownFile then falls back to the normal picture
    // for those states.
    static Button* create(const std::string& normal, const std::string& pressed = "",
                          const std::string& disabled = "");
    Button();

    void loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled = "");
    void loadTextureNormal(const std::string& file);
    // Records the name only; the normal picture and the widget's size stay as they are.
    void loadTexturePressed(const std::string& file) { _pressed = file; }
    void loadTextureDisabled(const std::string& file) { _disabled = file; }
    const std::string& getNormalFile() const { return _normal; }
    const std::string& getPressedFile() const { return _pressed; }
    const std::string& getDisabledFile() const { return _disabled; }
    // What the button shows now: disabled when not bright or not enabled.
    State getState() const;
    // The picture shown for the state (normal when the state has none).
    const std::string& getShownFile() const;
    void setScale9Enabled(bool on) { _scale9 = on; }
    bool isScale9Enabled() const { return _scale9; }
    // Kept whether or not nine-slice is on, so the two setters can be called in either order.
    void setCapInsets(const Rect& r) { _capInsets = r; }
    void setTitleText(const std::string& t) { _title = t; }
    const std::string& getTitleText() const { return _title; }
    void setPressedActionEnabled(bool on) { _zoomOnPress = on; }
    bool isPressedActionEnabled() const { return _zoomOnPress; }
    std::string getDescription() const override { return "Button"; }

protected:
    Vec2 childOriginOffset() const override { return anchorOrigin(); }
    Widget* createCloneInstance() const override { return Button::create(); }
    void copySpecialProperties(const Widget* model) override;

    std::string _normal, _pressed, _disabled, _title;
    bool _scale9 = false;
    bool _zoomOnPress = false;
    Rect _capInsets;
};

// Several background and cross file names share one selected flag. Code changes the flag silently
// through setSelected, while a tap also notifies the listener.
class CheckBox : public Widget {
public:
    // Names the state after the flip: SELECTED means the box has just become selected.
    enum class EventType { SELECTED, UNSELECTED };
    using EventCallback = std::function<void(Ref* sender, EventType type)>;

    static CheckBox* create();
    static CheckBox* create(const std::string& background, const std::string& cross);
    CheckBox();

    void loadTextures(const std::string& background, const std::string& backgroundSelected,
                      const std::string& cross, const std::string& backgroundDisabled,
                      const std::string& crossDisabled);
    void loadTextureBackGround(const std::string& f);
    void loadTextureFrontCross(const std::string& f) { _cross = f; }
    const std::string& getBackgroundFile() const { return _background; }
    const std::string& getCrossFile() const { return _cross; }

    // Setting the state in code sends no event.
    void setSelected(bool selected) { _selected = selected; }
    bool isSelected() const { return _selected; }
    // Second name for setSelected, so it sends no event either.
    void setSelectedState(bool selected) { setSelected(selected); }
    bool getSelectedState() const { return isSelected(); }
    // A tap reports ENDED to the touch listener first, then flips and
    // reports SELECTED/UNSELECTED here.
    void addEventListener(EventCallback cb) { _eventListener = std::move(cb); }
    std::string getDescription() const override { return "CheckBox"; }

protected:
    Vec2 childOriginOffset() const override { return anchorOrigin(); }
    void releaseUpEvent() override;
    Widget* createCloneInstance() const override { return CheckBox::create(); }
    void copySpecialProperties(const Widget* model) override;

    std::string _background, _backgroundSelected, _cross, _backgroundDisabled, _crossDisabled;
    bool _selected = false;
    // A single slot: a second addEventListener call replaces the first listener. It is empty until
    // set, and calling an empty std::function throws, so test it before use.
    EventCallback _eventListener;
};

class LoadingBar : public Widget {
public:
    enum class Direction { LEFT, RIGHT };
    static LoadingBar* create();
    // Here percent defaults to 0, whereas the _percent field starts at 100; pass the value
    // explicitly when the starting fill matters.
    static LoadingBar* create(const std::string& texture, float percent = 0.f);

    void loadTexture(const std::string& file);
    const std::string& getTextureFile() const { return _file; }
    // Clamped to 0..100.
    void setPercent(float percent);
    float getPercent() const { return _percent; }
    void setDirection(Direction d) { _direction = d; }
    Direction getDirection() const { return _direction; }
    std::string getDescription() const override { return "LoadingBar"; }

protected:
    Vec2 childOriginOffset() const override { return anchorOrigin(); }
    Widget* createCloneInstance() const override { return LoadingBar::create(); }
    void copySpecialProperties(const Widget* model) override;

    std::string _file;
    // On a 0 to 100 scale, not a fraction: half full is 50, not 0.5. Change it through setPercent,
    // which does the clamping.
    float _percent = 100.f;
    Direction _direction = Direction::LEFT;
};

} // namespace ui
} // namespace engine
