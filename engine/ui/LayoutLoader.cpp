/*
 * Builds live widgets from layout descriptions and reads live widgets back into descriptions. Text
 * from a file or a string goes through parseLayout, then widgetFromDesc hands the tree to build,
 * which creates each node by kind, applies its properties and recurses into its children. describe
 * is the reverse path: it picks the kind by dynamic_cast and collects the values that writeLayout
 * can store. Order matters in both directions: build sets the size before and after the kind's own
 * properties, and describe has to test derived classes before their bases. Failures to load are
 * logged and come back as null.
 */
#include "engine/ui/LayoutLoader.h"

#include "engine/base/Log.h"
#include "engine/media/Content.h"
#include "engine/media/Sprite.h"
#include "engine/ui/Controls.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"

namespace engine {
namespace ui {
namespace {

// Has a branch for each name in layoutWidgetTypes(). The null at the end is reached by
// descriptions made in code with some other type, since parseLayout refuses those.
Node* createNode(const WidgetDesc& d) {
    const std::string& t = d.type;
    if (t == "Node") {
        auto* w = Widget::create();
        // A plain "Node" is anchored at its corner here; build replaces this if the layout gives
        // an anchor of its own.
        w->setAnchorPoint(Vec2(0, 0));
        return w;
    }
    if (t == "Panel") return Layout::create();
    if (t == "ImageView") return ImageView::create();
    if (t == "Button") return Button::create();
    if (t == "CheckBox") return CheckBox::create();
    if (t == "Text") return Text::create();
    if (t == "TextBMFont") return TextBMFont::create();
    if (t == "TextAtlas") return TextAtlas::create();
    if (t == "ListView") return ListView::create();
    if (t == "ScrollView") return ScrollView::create();
    if (t == "LoadingBar") return LoadingBar::create();
    if (t == "TextField") return TextField::create();
    // An edit box takes its size and background at creation, so applyKind does not deal with them
    // again. Without a background name it gets a null sprite.
    if (t == "EditBox") return EditBox::create(d.size, d.background.empty() ? nullptr : Scale9Sprite::create(d.background, d.capInsets));
    if (t == "Sprite") return Sprite::create();
    return nullptr;
}

// Applies the properties that belong to one kind. Values the kind has no use for are ignored
// without a message, such as a fontSize on a Panel. A new kind derived from one tested here must
// be tested before it or inside its branch, as ScrollView is inside Layout.
void applyKind(Node* n, const WidgetDesc& d) {
    if (auto* l = dynamic_cast<Layout*>(n)) {
        if (d.hasBackgroundColor) {
            l->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
            l->setBackGroundColor(d.backgroundColor);
        }
        // Applied even when no colour was given, unlike the colour itself; the default is 255.
        l->setBackGroundColorOpacity(uint8_t(d.backgroundOpacity));
        if (!d.texture.empty()) l->setBackGroundImage(d.texture);
        if (auto* s = dynamic_cast<ScrollView*>(n)) {
            if (d.hasInnerSize) s->setInnerContainerSize(d.innerSize);
            // An empty direction, or "left" and "right", matches no branch and leaves the
            // direction that create() gave.
            if (d.direction == "horizontal") s->setDirection(ScrollView::Direction::HORIZONTAL);
            else if (d.direction == "both") s->setDirection(ScrollView::Direction::BOTH);
            else if (d.direction == "none") s->setDirection(ScrollView::Direction::NONE);
            else if (d.direction == "vertical") s->setDirection(ScrollView::Direction::VERTICAL);
            s->setBounceEnabled(d.bounce);
            // Scroll views always clip.
            s->setClippingEnabled(true);
            if (auto* lv = dynamic_cast<ListView*>(n)) lv->setItemsMargin(d.itemMargin);
        } else {
            // The description's clipping counts only on this path; on a scroll view "clipping":
            // false has no effect.
            l->setClippingEnabled(d.clipping);
        }
    } else if (auto* i = dynamic_cast<ImageView*>(n)) {
        i->setScale9Enabled(d.scale9);
        i->setCapInsets(d.capInsets);
        if (!d.texture.empty()) i->loadTexture(d.texture);
    } else if (auto* b = dynamic_cast<Button*>(n)) {
        b->setScale9Enabled(d.scale9);
        b->setCapInsets(d.capInsets);
        b->loadTextures(d.texture, d.pressed, d.disabled);
        b->setTitleText(d.text);
    } else if (auto* c = dynamic_cast<CheckBox*>(n)) {
        c->loadTextures(d.background, d.backgroundSelected, d.cross, d.backgroundDisabled, d.crossDisabled);
        c->setSelected(d.selected);
    } else if (auto* t = dynamic_cast<Text*>(n)) {
        t->setFontName(d.font);
        t->setFontSize(d.fontSize);
        t->setTextColor(d.textColor);
        t->setTextAreaSize(d.textArea);
        t->setString(d.text);
    } else if (auto* bm = dynamic_cast<TextBMFont*>(n)) {
        bm->setString(d.text);
        bm->setFntFile(d.fntFile);
    } else if (auto* a = dynamic_cast<TextAtlas*>(n)) {
        // The fallback to "0" lives here and not in WidgetDesc, so an omitted startChar stays
        // empty in the parsed description and is not written out.
        a->setProperty(d.text, d.charMap, d.cellSize.width, d.cellSize.height, d.startChar.empty() ? "0" : d.startChar);
    } else if (auto* lb = dynamic_cast<LoadingBar*>(n)) {
        if (!d.texture.empty()) lb->loadTexture(d.texture);
        lb->setPercent(d.percent);
        // Only "right" needs a call; any other value keeps the bar's initial direction. describe
        // mirrors this by recording nothing but "right".
        if (d.direction == "right") lb->setDirection(LoadingBar::Direction::RIGHT);
    } else if (auto* tf = dynamic_cast<TextField*>(n)) {
        tf->setPlaceHolder(d.placeholder);
        tf->setFontName(d.font);
        tf->setFontSize(d.fontSize);
        tf->setTextColor(d.textColor);
        tf->setMaxLength(d.maxLength);
        tf->setPasswordEnabled(d.password);
        tf->setString(d.text);
    } else if (auto* e = dynamic_cast<EditBox*>(n)) {
        e->setPlaceHolder(d.placeholder);
        e->setFont(d.font, d.fontSize);
        e->setFontColor(d.textColor);
        e->setMaxLength(d.maxLength);
        if (d.password) e->setInputFlag(EditBox::InputFlag::PASSWORD);
        e->setText(d.text);
    } else if (auto* s = dynamic_cast<Sprite*>(n)) {
        if (!d.texture.empty()) s->setTexture(d.texture);
    }
}

// Creates the node for d with its whole subtree. Null means the type was unknown; a child that
// comes back null is skipped together with its descendants, while its siblings are still built.
Node* build(const WidgetDesc& d) {
    Node* n = createNode(d);
    if (!n) return nullptr;
    n->setName(d.name);
    n->setTag(d.tag);
    if (d.hasAnchor) n->setAnchorPoint(d.anchor);
    // Size before pictures, so a missing picture keeps the layout's size.
    if (d.hasSize) n->setContentSize(d.size);
    applyKind(n, d);
    auto* w = dynamic_cast<Widget*>(n);
    // Loading a picture or text in applyKind can change the content size, so kinds that are meant
    // to stretch get the layout's size again. An ImageView of [200, 50] with scale9 ends at 200 by
    // 50; without scale9 it keeps whatever size loading the picture left it with.
    bool keepsSize = dynamic_cast<Layout*>(n) || dynamic_cast<EditBox*>(n) || d.scale9 ||
                     (dynamic_cast<Widget*>(n) && d.type == "Node");
    if (d.hasSize && keepsSize) n->setContentSize(d.size);
    n->setPosition(d.position);
    n->setScaleX(d.scaleX);
    n->setScaleY(d.scaleY);
    n->setRotation(d.rotation);
    n->setLocalZOrder(d.z);
    n->setVisible(d.visible);
    // parseLayout guarantees 0..255. A description filled in by code must keep to that range too,
    // since the cast would turn 256 into 0.
    n->setOpacity(uint8_t(d.opacity));
    n->setColor(d.color);
    // These properties exist on Widget only, so w is null and they are skipped for a Sprite. Touch
    // is set only when the layout mentions it, otherwise the kind's own setting stands.
    if (w) {
        if (d.hasTouchEnabled) w->setTouchEnabled(d.touchEnabled);
        w->setEnabled(d.enabled);
        w->setBright(d.bright);
    }
    for (const WidgetDesc& c : d.children) {
        Node* child = build(c);
        // Passes the same z and tag that build(c) has already set on the child, so the two agree.
        if (child) n->addChild(child, c.z, c.tag);
    }
    return n;
}

} // namespace

// Created on the first call and deliberately not held by value: it is never deleted, so it can
// still be used while other static objects are being destroyed.
LayoutLoader& LayoutLoader::getInstance() {
    static LayoutLoader* l = new LayoutLoader();
    return *l;
}

Widget* LayoutLoader::widgetFromFile(const std::string& path) {
    std::string text;
    if (!content::readText(path, text)) {
        log("layout %s: file not found", path.c_str());
        return nullptr;
    }
    // The path doubles as the source name, so parse errors in the log point to the file.
    return widgetFromJsonString(text, path);
}

// Null means either that the JSON was refused or that the root is not a widget; each case logs its
// own line with sourceName.
Widget* LayoutLoader::widgetFromJsonString(const std::string& json, const std::string& sourceName) {
    LayoutDesc desc;
    std::string err;
    if (!parseLayout(json, desc, err)) {
        log("layout %s: %s", sourceName.c_str(), err.c_str());
        return nullptr;
    }
    Widget* w = widgetFromDesc(desc.root);
    if (!w) log("layout %s: the root must be a widget, not %s", sourceName.c_str(), desc.root.type.c_str());
    return w;
}

// A Sprite root is turned away before build, so no tree is created just to fail the cast. An
// unknown type also ends as null, because casting a null pointer gives null. Nothing is logged
// here, so direct callers have to report it themselves.
Widget* LayoutLoader::widgetFromDesc(const WidgetDesc& desc) {
    if (desc.type == "Sprite") return nullptr;
    return dynamic_cast<Widget*>(build(desc));
}

// Takes a snapshot of n and its subtree; n must not be null. Anchor and size are marked as given
// every time, so a described layout spells them out even where the JSON it was built from left
// them to the kind's defaults.
WidgetDesc LayoutLoader::describe(const Node* n) {
    WidgetDesc d;
    d.name = n->getName();
    d.tag = n->getTag();
    d.position = n->getPosition();
    d.hasAnchor = true;
    d.anchor = n->getAnchorPoint();
    d.hasSize = true;
    d.size = n->getContentSize();
    d.scaleX = n->getScaleX();
    d.scaleY = n->getScaleY();
    d.rotation = n->getRotation();
    d.z = n->getLocalZOrder();
    d.visible = n->isVisible();
    d.opacity = n->getOpacity();
    d.color = n->getColor();
    if (auto* w = dynamic_cast<const Widget*>(n)) {
        d.hasTouchEnabled = true;
        d.touchEnabled = w->isTouchEnabled();
        d.enabled = w->isEnabled();
        d.bright = w->isBright();
    }
    // Has to come before the Layout test: a ScrollView is also a Layout and would otherwise be
    // described as a "Panel". ListView is told apart inside for the same reason.
    if (auto* s = dynamic_cast<const ScrollView*>(n)) {
        d.type = dynamic_cast<const ListView*>(n) ? "ListView" : "ScrollView";
        d.hasInnerSize = true;
        d.innerSize = s->getInnerContainerSize();
        using D = ScrollView::Direction;
        // The direction is spelled out in each case, with vertical as the fallback for values not
        // tested.
        d.direction = s->getDirection() == D::HORIZONTAL ? "horizontal"
                      : s->getDirection() == D::BOTH     ? "both"
                      : s->getDirection() == D::NONE     ? "none"
                                                         : "vertical";
        d.bounce = s->isBounceEnabled();
        d.clipping = s->isClippingEnabled();
        if (auto* lv = dynamic_cast<const ListView*>(n)) d.itemMargin = lv->getItemsMargin();
    } else if (auto* l = dynamic_cast<const Layout*>(n)) {
        d.type = "Panel";
        d.clipping = l->isClippingEnabled();
        d.hasBackgroundColor = l->getBackGroundColorType() == Layout::BackGroundColorType::SOLID;
        // Without a solid colour the flag stays false and the writer omits the colour.
        if (d.hasBackgroundColor) d.backgroundColor = l->getBackGroundColor();
        d.backgroundOpacity = l->getBackGroundColorOpacity();
        d.texture = l->getBackGroundImage();
    } else if (auto* i = dynamic_cast<const ImageView*>(n)) {
        d.type = "ImageView";
        d.texture = i->getTextureFile();
        d.scale9 = i->isScale9Enabled();
        d.capInsets = i->getCapInsets();
    } else if (auto* b = dynamic_cast<const Button*>(n)) {
        d.type = "Button";
        d.texture = b->getNormalFile();
        d.pressed = b->getPressedFile();
        d.disabled = b->getDisabledFile();
        d.text = b->getTitleText();
        d.scale9 = b->isScale9Enabled();
    } else if (auto* c = dynamic_cast<const CheckBox*>(n)) {
        d.type = "CheckBox";
        d.background = c->getBackgroundFile();
        d.cross = c->getCrossFile();
        d.selected = c->isSelected();
    } else if (auto* t = dynamic_cast<const Text*>(n)) {
        d.type = "Text";
        d.text = t->getString();
        d.font = t->getFontName();
        d.fontSize = t->getFontSize();
        d.textColor = t->getTextColor();
        d.textArea = t->getTextAreaSize();
    } else if (auto* bm = dynamic_cast<const TextBMFont*>(n)) {
        d.type = "TextBMFont";
        d.text = bm->getString();
        d.fntFile = bm->getFntFile();
    } else if (auto* a = dynamic_cast<const TextAtlas*>(n)) {
        d.type = "TextAtlas";
        d.text = a->getString();
        d.charMap = a->getCharMap();
        d.cellSize = a->getCellSize();
        // Yields a string of exactly one byte, which is the length the parser demands.
        d.startChar = std::string(1, a->getStartChar());
    } else if (auto* lb = dynamic_cast<const LoadingBar*>(n)) {
        d.type = "LoadingBar";
        d.texture = lb->getTextureFile();
        d.percent = lb->getPercent();
        if (lb->getDirection() == LoadingBar::Direction::RIGHT) d.direction = "right";
    } else if (auto* tf = dynamic_cast<const TextField*>(n)) {
        d.type = "TextField";
        d.text = tf->getString();
        d.placeholder = tf->getPlaceHolder();
        d.fontSize = tf->getFontSize();
        d.maxLength = tf->getMaxLength();
        d.password = tf->isPasswordEnabled();
    } else if (auto* e = dynamic_cast<const EditBox*>(n)) {
        d.type = "EditBox";
        d.text = e->getText();
        d.placeholder = e->getPlaceHolder();
        d.font = e->getFontName();
        d.fontSize = e->getFontSize();
        d.textColor = e->getFontColor();
        d.maxLength = e->getMaxLength();
        d.password = e->getInputFlag() == EditBox::InputFlag::PASSWORD;
        // A box created without a background has no sprite to ask, hence the test.
        if (e->getBackgroundSprite()) d.background = e->getBackgroundSprite()->getFileName();
    } else if (auto* sprite = dynamic_cast<const Sprite*>(n)) {
        d.type = "Sprite";
        d.texture = sprite->getFileName();
    } else {
        // Catches every remaining class. Such a node comes back from build as a plain Widget, with
        // the shared properties kept and anything particular to its class lost.
        d.type = "Node";
    }
    // Edit-box backgrounds are part of the box, not children.
    if (d.type != "EditBox") {
        for (Node* c : Helper::childrenOf(n)) {
            // A child that is neither Widget nor Sprite is left out along with everything below
            // it, so a button inside a bare Node does not appear in the description.
            if (dynamic_cast<Widget*>(c) || dynamic_cast<Sprite*>(c)) d.children.push_back(describe(c));
        }
    }
    return d;
}

// Wraps the description so that writeLayout can take it; the version keeps its default of 1, the
// one parseLayout accepts. root must not be null, as describe reads from it at once.
LayoutDesc LayoutLoader::describeLayout(const Widget* root) {
    LayoutDesc l;
    l.root = describe(root);
    return l;
}

} // namespace ui
} // namespace engine
