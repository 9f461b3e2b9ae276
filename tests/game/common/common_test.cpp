/*
 * Checks the game's shared helpers: text and date formatting, string splitting, number widgets
 * built from digit pictures, icon animations, gray shading, edit boxes, email and integer parsing,
 * and the width and strip tables. Expected values are mostly written as literal tables that a loop
 * compares with what the helper returns, with the input streamed into the failure message. Tests
 * that build nodes or count log lines first create a HeadlessDriver. It is declared ahead of the
 * RefPtr locals, so C++ destroys it after they let go of their nodes. The time zone and the
 * writable path are process-wide settings, which the tests that depend on them set before calling
 * the helper.
 */
#include "Classes/common/CGameCommon.h"
#include "Classes/common/ColorUtil.h"
#include "Classes/common/GameUtil.h"
#include "Classes/slots/CSpineAnimation.h"
#include "engine/base/FileUtils.h"
#include "engine/media/Shader.h"
#include "engine/media/Skeleton.h"
#include "engine/ui/Controls.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Text.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>

namespace {

CGameCommon* gc() { return CGameCommon::sharedGameCommon(); }

// Looks at direct children only, not at deeper descendants. Counting, rather than looking up one
// child by name, also exposes duplicates and lets a test expect exactly zero.
size_t countNamed(engine::Node* root, const std::string& name) {
    size_t n = 0;
    for (engine::Node* c : root->getChildren()) n += c->getName() == name ? 1 : 0;
    return n;
}

TEST(CommonText, CommaGroupsAgreeAcrossTheThreeHelpers) {
    // The values sit on both sides of the points where a comma appears: 999 has none, 1000 gains
    // the first, 1000000 the second. The largest is INT_MAX, so the casts to int below lose
    // nothing.
    struct Case {
        long long value;
        const char* text;
    } cases[] = {{0, "0"},         {100, "100"},         {999, "999"},         {1000, "1,000"},
                 {123456, "123,456"}, {1234567, "1,234,567"}, {1000000, "1,000,000"},
                 {2147483647LL, "2,147,483,647"}};
    for (const auto& c : cases) {
        std::string a, b;
        gc()->intToCommaString(static_cast<int>(c.value), &a);
        gc()->longToCommaString(c.value, &b);
        EXPECT_EQ(a, c.text) << c.value;
        EXPECT_EQ(b, c.text) << c.value;
        EXPECT_EQ(gc()->getNumberString(static_cast<int>(c.value)), c.text) << c.value;
    }
    // Nine billion does not fit in a 32-bit int, so only the long long helper is asked for it.
    std::string big;
    gc()->longToCommaString(9000000000LL, &big);
    EXPECT_EQ(big, "9,000,000,000");
}

TEST(CommonText, MoneyTimeAndPlainTexts) {
    // One string is reused without clearing, so the expectations hold only if each helper replaces
    // the old contents instead of appending to them.
    std::string s;
    gc()->intToMoneyString(2500, &s);
    EXPECT_EQ(s, "$2500");
    gc()->intToString(-42, &s);
    EXPECT_EQ(s, "-42");
    // Hours are neither wrapped at 24 nor cut to two digits: 360000 / 3600 = 100 gives
    // "100:00:00". For 3661 the split is 3600 + 60 + 1, one of each unit, and every unit is padded
    // to at least two digits.
    struct Case {
        int seconds;
        const char* text;
    } times[] = {{0, "00:00:00"}, {59, "00:00:59"}, {3661, "01:01:01"}, {36000, "10:00:00"}, {360000, "100:00:00"}};
    for (const auto& c : times) {
        gc()->intToTimeString(c.seconds, &s);
        EXPECT_EQ(s, c.text) << c.seconds;
    }
}

TEST(CommonText, UtcDatesFromMilliseconds) {
    // The -1 row needs rounding down to the previous day. Plain integer division truncates toward
    // zero, which would put one millisecond before the epoch on 01/01/1970.
    struct Case {
        long long ms;
        const char* date;
    } cases[] = {
        {0, "01/01/1970"},
        {1483228799999LL, "12/31/2016"},   // last millisecond of 2016-12-31
        {951782400000LL, "02/29/2000"},    // midnight UTC, 29 February 2000
        {951868800000LL, "03/01/2000"},
        {4107542400000LL, "03/01/2100"},   // 2100 is not a leap year
        {-1, "12/31/1969"},
    };
    for (const auto& c : cases) EXPECT_EQ(gc()->getDateBySecond(c.ms), c.date) << c.ms;
}

TEST(CommonText, LocalDateFollowsTheTimeZone) {
    setenv("TZ", "UTC", 1);
    // The C library caches the zone, so changing TZ in the environment is only sure to take effect
    // after tzset.
    tzset();
    std::string s;
    gc()->longToDateString(951782400000LL, &s);
    EXPECT_EQ(s, "2000-02-29");
    // EST5 is a POSIX zone five hours behind UTC with no daylight saving. The same instant,
    // midnight on 29 February in UTC, is therefore 19:00 on the 28th locally, and the date moves
    // back a day.
    setenv("TZ", "EST5", 1);
    tzset();
    gc()->longToDateString(951782400000LL, &s);
    EXPECT_EQ(s, "2000-02-28");
    // Drops the override so that later tests in this process do not run in EST5.
    unsetenv("TZ");
    tzset();
}

TEST(CommonText, LeapYears) {
    // Covers the Gregorian century rule: 1900 and 2100 divide by 100 but not by 400 and are common
    // years, while 2000 and 2400 divide by 400 and are leap years.
    struct Case {
        int year;
        bool leap;
    } cases[] = {{1900, false}, {2000, true}, {2016, true}, {2015, false}, {2100, false}, {2400, true}};
    for (const auto& c : cases) EXPECT_EQ(gc()->isRound(c.year), c.leap) << c.year;
}

TEST(CommonText, IntToBinaryAppendsHighBitFirstAndStaysDefinedPast31) {
    // The last argument is the highest bit index, not a bit count, so 3 yields four entries, for
    // bits 3 down to 0. The 9 already in the vector must survive, because the helper appends;
    // callers wanting only the bits clear the vector first, as done below.
    std::vector<int> out = {9};
    gc()->intToBinary(5, out, 3);
    EXPECT_EQ(out, (std::vector<int>{9, 0, 1, 0, 1}));

    out.clear();
    gc()->intToBinary(0x13, out, 4);   // a line mask unpacked for five columns
    EXPECT_EQ(out, (std::vector<int>{1, 0, 0, 1, 1}));

    out.clear();
    // Bits 33 and 32 lie outside a 32-bit value, and shifting such a value by 32 or more is
    // undefined in C++. The expected result is a plain 0 for those positions, followed by the 32
    // set bits.
    gc()->intToBinary(0xFFFFFFFFu, out, 33);
    ASSERT_EQ(out.size(), 34u);
    EXPECT_EQ(out[0], 0);   // bit 33
    EXPECT_EQ(out[1], 0);   // bit 32
    EXPECT_EQ(out[2], 1);   // bit 31
    EXPECT_EQ(out.back(), 1);

    out.clear();
    // A highest index of -1 means there are no bits to write, so nothing is appended.
    gc()->intToBinary(7, out, -1);
    EXPECT_TRUE(out.empty());
}

TEST(CommonText, SplitPieces) {
    // Text containing n separators gives n + 1 pieces, and empty pieces are kept: "a,b," ends with
    // an empty one, "," gives two, and empty text gives a single empty piece rather than none. The
    // "::" row shows that the separator is matched as a whole string.
    struct Case {
        std::string text, sep;
        std::vector<std::string> pieces;
    } cases[] = {
        {"1,2,3", ",", {"1", "2", "3"}},
        {"", ",", {""}},
        {"a,b,", ",", {"a", "b", ""}},
        {",", ",", {"", ""}},
        {"1-1-2-0-0", "-", {"1", "1", "2", "0", "0"}},
        {"a::b", "::", {"a", "b"}},
    };
    for (auto& c : cases) {
        std::vector<std::string> out;
        gc()->split(c.text, c.sep, &out);
        EXPECT_EQ(out, c.pieces) << c.text;
    }
}

TEST(CommonText, SplitWithAnEmptySeparatorOnlyLogs) {
    engine::test::HeadlessDriver driver;
    std::string text = "a,b", sep;
    // The vector starts non-empty so the test can tell "left untouched" from "cleared": an empty
    // separator must leave the output as it was and log once.
    std::vector<std::string> out = {"kept"};
    gc()->split(text, sep, &out);
    EXPECT_EQ(out, (std::vector<std::string>{"kept"}));
    EXPECT_EQ(driver.logCount("CUtil-split 是否输入的分隔符有误？"), 1u);
}

TEST(CommonWidgets, CoinAmountChildrenAndSize) {
    engine::test::HeadlessDriver driver;
    // The expected width is the digit pictures plus 16 per separator plus 40 for the sign. For
    // 1000 that is 40*3 + 28 + 16 + 40 = 204. Zero still draws one digit.
    struct Case {
        int value;
        size_t digits, separators;
        float width;
    } cases[] = {
        {0, 1, 0, 40 + 40},            // running = 40
        {999, 3, 0, 38 * 3 + 40},
        {1000, 4, 1, 40 * 3 + 28 + 16 + 40},
        {1234567, 7, 2, 28 + 35 + 36 + 38 + 36 + 39 + 32 + 16 * 2 + 40},
    };
    for (const auto& c : cases) {
        engine::RefPtr<engine::ui::Widget> w(gc()->getGoldNumMoney(c.value));
        EXPECT_EQ(countNamed(w.get(), "glod_digit"), c.digits) << c.value;
        EXPECT_EQ(countNamed(w.get(), "glod_separator"), c.separators) << c.value;
        EXPECT_EQ(countNamed(w.get(), "glod_sign"), 1u) << c.value;
        EXPECT_FLOAT_EQ(w->getContentSize().width, c.width) << c.value;
        EXPECT_FLOAT_EQ(w->getContentSize().height, 62.f);
    }
    // 1000: sum = 40*3 + 28 + 16 = 164, half = (164 + 35) / 2 = 99; the last
    // digit sits at half, the separator 9 right of the running edge, 20 down.
    engine::RefPtr<engine::ui::Widget> w(gc()->getGoldNumMoney(1000));
    // Children are added from the last digit leftwards: three zeros, the separator, the leading 1,
    // then the sign. That makes six, and it is why the separator is at index 3 and the sign at
    // index 5.
    const auto& kids = w->getChildren();
    ASSERT_EQ(kids.size(), 6u);
    // The halving is done in integers: 199 / 2 is 99, not 99.5.
    EXPECT_FLOAT_EQ(kids[0]->getPosition().x, 99.f);
    EXPECT_EQ(kids[3]->getName(), "glod_separator");
    EXPECT_FLOAT_EQ(kids[3]->getPosition().x, 99.f - 120.f + 9.f);
    EXPECT_FLOAT_EQ(kids[3]->getPosition().y, -20.f);
    // The sign goes 10 left of the running edge once digits and separator have used up 164, so x
    // is 99 - 164 - 10 = -75.
    EXPECT_FLOAT_EQ(kids[5]->getPosition().x, 99.f - 164.f - 10.f);
}

TEST(CommonWidgets, NumberPicturesBySet) {
    engine::test::HeadlessDriver driver;
    // Several types can share a picture set, while the scale follows the type: 1 and 4 both use
    // set 1, yet only type 1 is shrunk to 0.8. Widths add up digits, separators and the optional
    // icon, so 1000 in set 1 is 20*3 + 16 + 6 = 82.
    struct Case {
        int type, set;
        int value;
        bool icon;
        float width;
        float scale;
    } cases[] = {
        {0, 0, 12, false, 28 + 35, 1.f},
        {4, 1, 1000, false, 20 + 20 + 20 + 16 + 6, 1.f},
        {1, 1, 7, true, 18 + 6, 0.8f},   // icon width = last entry (the separator's for set 1)
        {2, 2, 5, false, 20, 0.8f},
        {8, 8, 10, true, 53 + 60 + 69, 1.f},
        {3, 3, 1234, false, 16 + 16 + 16 + 16, 1.f},   // no separator entry: counts as 0 width
        {6, 6, 42, false, 0, 1.f},                       // empty table: nothing is read out of range
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CGameCommon::pictureSetFor(c.type), c.set);
        engine::RefPtr<engine::ui::Widget> w(gc()->getGameNumber(c.type, float(c.value), c.icon));
        EXPECT_FLOAT_EQ(w->getContentSize().width, c.width) << c.type << " " << c.value;
        EXPECT_FLOAT_EQ(w->getContentSize().height, 22.f);
        EXPECT_FLOAT_EQ(w->getScaleX(), c.scale) << c.type;
        EXPECT_EQ(countNamed(w.get(), "number_icon"), c.icon ? 1u : 0u);
    }
    // Centring sums the first n table entries, not the digits' own widths.
    engine::RefPtr<engine::ui::Widget> w(gc()->getGameNumber(0, 12.f, false));
    // For "12" the first two table entries are 40 and 28, giving x = 34; the digits' own widths,
    // 28 and 35, would give 31.5. The anchor at 1 means x marks the digit's right edge.
    EXPECT_FLOAT_EQ(w->getChildren()[0]->getPosition().x, 0.5f * (40 + 28));
    EXPECT_FLOAT_EQ(w->getChildren()[0]->getAnchorPoint().x, 1.f);
}

TEST(CommonWidgets, GameNumberHelpReplacesTheNamedChild) {
    engine::test::HeadlessDriver driver;
    engine::RefPtr<engine::ui::Widget> parent(engine::ui::Widget::create());
    // This pointer is not used after gameNumberHelp, since being replaced can release the last
    // reference to the old child.
    engine::ui::Widget* old = engine::ui::Widget::create();
    old->setName("scoreTxt");
    parent->addChild(old);
    engine::ui::Widget* made = gc()->gameNumberHelp(parent.get(), "scoreTxt", 2, 1500);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(parent->getChildrenCount(), 1u);
    // The replacement takes over the old child's name, so later lookups by "scoreTxt" reach the
    // new widget, and a repeated call can find it again.
    EXPECT_EQ(parent->getChildByName("scoreTxt"), made);
    EXPECT_EQ(countNamed(made, "number_separator"), 1u);
}

TEST(CommonWidgets, AtlasLabelFactories) {
    engine::test::HeadlessDriver driver;
    using F = engine::ui::TextAtlas* (CGameCommon::*)();
    // The factories share one signature, so a table of member function pointers can drive them.
    // Each label starts as the single character "0", so its content size equals one glyph cell of
    // the map.
    struct Case {
        F make;
        const char* map;
        float w, h;
    } cases[] = {
        {&CGameCommon::createGambleYouLoseLabelAtlas, "ui/images/number/gamble_you_lose_num.png", 25, 40},
        {&CGameCommon::createLevelUpBetLabelAtlas, "ui/images/number/level_up_bet.png", 18, 29},
        {&CGameCommon::createMachineUnlockLabelAtlas, "ui/images/number/machine_unlock.png", 17, 24},
        {&CGameCommon::createInviteLabel1Atlas, "ui/images/number/inviteTxt1.png", 23, 35},
        {&CGameCommon::createInviteLabel2Atlas, "ui/images/number/inviteTxt2.png", 23, 35},
        {&CGameCommon::createInviteLabel3Atlas, "ui/images/number/inviteTxt3.png", 13, 20},
        {&CGameCommon::createFriendsListLabel1Atlas, "ui/images/number/friendsListTxt1.png", 18, 24},
        {&CGameCommon::createFriendsListLabel2Atlas, "ui/images/number/friendsListTxt2.png", 14, 19},
    };
    for (const auto& c : cases) {
        // The inner parentheses are required because a call binds tighter than ->*.
        engine::RefPtr<engine::ui::TextAtlas> a((gc()->*c.make)());
        EXPECT_EQ(a->getString(), "0");
        EXPECT_EQ(a->getCharMap(), c.map);
        EXPECT_FLOAT_EQ(a->getContentSize().width, c.w) << c.map;
        EXPECT_FLOAT_EQ(a->getContentSize().height, c.h) << c.map;
    }
}

TEST(CommonIcons, FamiliesPathsOffsetsAndScales) {
    // Has to come before the lookups: the machine 3 path is built under the writable directory,
    // unlike the relative paths of the other machines.
    engine::FileUtils::getInstance().setWritablePath("/tmp/tm_common_icons/");
    // Rows with exists set to false carry filler for path, offset and scale, which the loop does
    // not compare. Icon numbers are not always contiguous: machine 5 knows 102 but not 14.
    struct Case {
        int machine, icon;
        bool exists;
        std::string path;
        float x, y, scale;
    } cases[] = {
        {0, 0, true, "anim/icon/icon_0/Wild/WildIcon0422001", 0, 0, 1},
        {0, 16, true, "anim/icon/icon_0/WildFairy/WildFairy0831001", 0, 0, 1},
        {0, 17, false, "", 0, 0, 1},
        {1, 2, true, "machine_second/res/anim/icon/icon_1/Mermaid/Mermaid0427006", 0, 0, 1.3f},
        {1, 3, true, "machine_second/res/anim/icon/icon_1/Prince/Prince0427005", 0, 0, 1.2f},
        {1, 13, false, "", 0, 0, 1},
        {2, 0, false, "", 0, 0, 1},
        {3, 12, true, "/tmp/tm_common_icons/machine_four/res/anim/icon_3/BONUS0525001/skeleton", 0, 0, 1},
        {4, 0, false, "", 0, 0, 1},
        {5, 0, true, "classic_first/res/anim/icon_0/chengbao0807001/skeleton", -5, 0, 1},
        {5, 102, true, "classic_first/res/anim/icon_0/WildWerewolf/VampIconWerewolf030706006", 0, -28, 1},
        {5, 14, false, "", 0, 0, 1},
        {6, 13, true, "classic_third/res/anim/icon_13/IconGhostCan0915010/IconGhostCan0915010", 0, -28, 1},
        {6, 12, true, "classic_third/res/anim/icon_12/IconGhostBonus0915001/IconGhostBonus0915001", 5, 5, 1},
        {7, 0, true, "slot_ninja/res/anim/icon/WildNinja/skeleton", 4, -12, 1},
        {7, 4, true, "slot_ninja/res/anim/icon/NinjaKunai0926002/skeleton", 0, -31, 1},
        {8, 0, true, "slot_egypt/res/anim/icon/EgyptPyramid/skeleton", 3, -4, 1},
        {8, 12, true, "slot_egypt/res/anim/icon/EgpytSphynx/skeleton", 3, -2, 1},
        {8, 13, true, "slot_egypt/res/anim/icon/wanshengnangua1014/skeleton", 0, -2, 1},
        {9, 0, false, "", 0, 0, 1},
    };
    for (const auto& c : cases) {
        IconAnimInfo info;
        // Stops the test on a mismatch, because the fields of info mean nothing when the lookup
        // did not succeed as expected.
        ASSERT_EQ(CGameCommon::iconAnimationInfo(c.machine, c.icon, &info), c.exists) << c.machine << "/" << c.icon;
        if (!c.exists) continue;
        EXPECT_EQ(info.path, c.path);
        EXPECT_FLOAT_EQ(info.x, c.x) << c.path;
        EXPECT_FLOAT_EQ(info.y, c.y) << c.path;
        EXPECT_FLOAT_EQ(info.scale, c.scale) << c.path;
    }
}

TEST(CommonIcons, FactoryBuildsALoopingAnimationOrNothing) {
    engine::test::HeadlessDriver driver;
    engine::RefPtr<CSpineAnimation> a(gc()->createIconAnimationByTypeAndIndex(7, 1));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->getAnimationName(), "animation");
    EXPECT_TRUE(a->isLoop());
    EXPECT_FLOAT_EQ(a->getPosition().x, 1.f);
    // The info path has no extension; the skeleton and atlas file names are that path plus ".json"
    // and ".atlas".
    EXPECT_EQ(a->getSkeleton()->getJsonFile(), "slot_ninja/res/anim/icon/NinjaMan0927003/skeleton.json");
    EXPECT_EQ(a->getSkeleton()->getAtlasFile(), "slot_ninja/res/anim/icon/NinjaMan0927003/skeleton.atlas");
    // A machine or icon without an animation yields null, so callers must check before adding the
    // result to a node.
    EXPECT_EQ(gc()->createIconAnimationByTypeAndIndex(2, 1), nullptr);
    EXPECT_EQ(gc()->createIconAnimation2(20), nullptr);

    engine::RefPtr<engine::Node> parent(engine::Node::create());
    engine::Node* child = gc()->createIconAnimation(3);
    parent->addChild(child);
    // Detaching may free the child, so afterwards only the parent is inspected.
    gc()->animCallBackRemove(child);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
}

TEST(CommonGray, AddAndRemoveSwitchTheProgram) {
    engine::test::HeadlessDriver driver;
    engine::RefPtr<engine::ui::Button> b(engine::ui::Button::create());
    ColorUtil::addGray(b.get());
    // Gray is held in two places, the widget's flag and its shader program, and both have to
    // switch together in each direction.
    EXPECT_TRUE(b->isGray());
    EXPECT_EQ(b->getGLProgram()->getName(), engine::ShaderCache::kGray);
    ColorUtil::removeGray(b.get());
    EXPECT_FALSE(b->isGray());
    EXPECT_EQ(b->getGLProgram()->getName(), engine::ShaderCache::kColor);
    // There is nothing to compare here; the call passes by returning normally on null.
    ColorUtil::addGray(nullptr);
}

TEST(CommonUtil, EditBoxProperties) {
    engine::test::HeadlessDriver driver;
    using engine::ui::EditBox;
    // Maximum length, font, font size, return key and placeholder colour are not arguments, so
    // these expectations pin values fixed inside createEditBox. The numeric pair 1 and 7 gives a
    // password box, while 0 and 0 below gives sentence capitals with the email keyboard.
    engine::RefPtr<EditBox> pw(GameUtil::createEditBox(engine::Size(400, 60), engine::Vec2(10, 20), 1, "Password", 7));
    EXPECT_EQ(pw->getInputFlag(), EditBox::InputFlag::PASSWORD);
    EXPECT_EQ(pw->getPlaceHolder(), "Password");
    EXPECT_EQ(pw->getMaxLength(), 50);
    EXPECT_EQ(pw->getFontName(), "fonts/American_Typewriter.ttf");
    EXPECT_FLOAT_EQ(pw->getFontSize(), 30.f);
    EXPECT_EQ(pw->getReturnType(), EditBox::KeyboardReturnType::DONE);
    EXPECT_EQ(pw->getPlaceholderFontColor().r, 196);
    EXPECT_FLOAT_EQ(pw->getPosition().x, 10.f);
    EXPECT_FLOAT_EQ(pw->getContentSize().width, 400.f);

    engine::RefPtr<EditBox> mail(GameUtil::createEditBox(engine::Size(400, 60), engine::Vec2(0, 0), 0, "E-mail", 0));
    EXPECT_EQ(mail->getInputFlag(), EditBox::InputFlag::INITIAL_CAPS_SENTENCE);
    EXPECT_EQ(mail->getInputMode(), EditBox::InputMode::EMAIL_ADDRESS);
}

TEST(CommonUtil, EmailPattern) {
    // The pattern is searched for anywhere in the text, so a match means "contains an address",
    // not "is an address". The domain must be lower case and have a dot followed by more than one
    // letter.
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"player@mail.com", true},
        {"first.last-2@abc.de", true},
        {"a_b@host.co.uk", true},
        {"write to me at tom@mail.org please", true},   // not anchored
        {"player@localhost", false},                     // no dot after "@"
        {"player@MAIL.COM", false},                      // upper-case domain
        {"@mail.com", false},
        {"player@mail.c", false},
        {"", false},
        {nullptr, false},
    };
    // The table contains a null text, so the failure label substitutes a word instead of streaming
    // a null pointer.
    for (const auto& c : cases) EXPECT_EQ(GameUtil::checkEmailPattern(c.text), c.ok) << (c.text ? c.text : "null");
}

TEST(CommonUtil, IntConversions) {
    // Parsing skips leading whitespace, takes one optional sign and stops at the first non-digit,
    // so "  -17xyz" gives -17 and "- 5" gives 0. Results out of range are clamped: 2147483648 is
    // one past INT_MAX and becomes INT_MAX. The twenty-digit row would overflow 64 bits as well,
    // so widening the accumulator alone is not enough.
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"42", 42},           {"  -17xyz", -17},      {"+8", 8},           {"abc", 0},
        {"", 0},              {nullptr, 0},           {"\t\n 00123", 123}, {"2147483647", INT_MAX},
        {"2147483648", INT_MAX}, {"-2147483648", INT_MIN}, {"-99999999999999999999", INT_MIN},
        {"- 5", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(GameUtil::convertStringToInt(c.text), c.value) << (c.text ? c.text : "null");
    EXPECT_EQ(GameUtil::convertIntToString(-305), "-305");
}

TEST(CommonData, TablesAndStrips) {
    EXPECT_EQ(gc()->getCoinWidths().size(), 12u);
    EXPECT_EQ(gc()->getNumberWidths(8).size(), 13u);
    // An empty table is a normal answer, both for set 5 and for index 10, so callers must check
    // the size before indexing. Strips behave the same way: reels 0 to 4 have 128 entries and reel
    // 5 has none.
    EXPECT_TRUE(gc()->getNumberWidths(5).empty());
    EXPECT_TRUE(gc()->getNumberWidths(10).empty());
    for (int reel = 0; reel < 5; ++reel) EXPECT_EQ(gc()->getAlternativeStrip(reel).size(), 128u);
    EXPECT_TRUE(gc()->getAlternativeStrip(5).empty());
}

} // namespace
