/*
 * Turns numbers, amounts, durations and dates into text, lays numbers out as rows of digit
 * pictures, and finds and builds the animation of a reel icon. The text methods use no member
 * data; the picture widgets also read width tables that the constructor fills and nothing here
 * changes afterwards. Both picture builders walk the decimal text from its last digit to its
 * first, moving left by a table width for each piece. The icon makers share one lookup,
 * iconAnimationInfo, which picks a table by machine index and composes the file path, so they
 * differ just in the index they pass.
 */
#include "Classes/common/CGameCommon.h"

#include "Classes/slots/CSpineAnimation.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"

#include <cstdio>
#include <ctime>

using engine::ui::ImageView;
using engine::ui::TextAtlas;
using engine::ui::Widget;

namespace {

// Returned by reference when a table lookup is out of range, so it has to outlive the call; a
// local vector would leave the caller with a dangling reference.
const std::vector<uint8_t> kEmpty;

// A width table entry, 0 past its end: the short sets never read out of
// range.
int widthAt(const std::vector<uint8_t>& table, size_t i) {
    return i < table.size() ? table[i] : 0;
}

// The sign is taken off first so that it doesn't count as a digit: -123 must not become "-,123".
// Both the int and the long long callers hand in plain std::to_string text.
std::string withCommas(const std::string& plain) {
    std::string sign, digits = plain;
    if (!digits.empty() && digits[0] == '-') {
        sign = "-";
        digits.erase(0, 1);
    }
    size_t len = digits.size();
    size_t commas = len / 3;
    // A length that divides by three needs one comma less, or the text would start with one:
    // "123456" has 6 / 3 = 2, reduced to 1.
    if (len % 3 == 0 && commas > 0) --commas;
    std::string out = digits;
    // Inserting from the right keeps the remaining positions valid, because they are counted from
    // the original length. "1234567" takes a comma at 4, then at 1, and becomes "1,234,567".
    for (size_t k = 1; k <= commas; ++k) out.insert(len - 3 * k, ",");
    return sign + out;
}

// Pads just 0 to 9; a negative part keeps its minus sign and gets no zero, and a part of three
// digits is written in full.
std::string two(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%d", (v <= 9 && v >= 0) ? "0" : "", v);
    return buf;
}

ImageView* picture(const std::string& file, const engine::Vec2& pos, const char* name) {
    ImageView* img = ImageView::create(file);
    img->setPosition(pos);
    img->setName(name);
    return img;
}

// One icon's row in a machine's table. How name becomes a path depends on the machine: some tables
// hold folder and file, others a bare name that iconAnimationInfo completes. The offset and scale
// are copied to the caller unchanged.
struct FamilyEntry {
    int id;
    const char* name;
    float x, y, scale;
};

const FamilyEntry kFirst[] = {
    {0, "Wild/WildIcon0422001", 0, 0, 1},       {1, "Pirate/PirateIcon4020001", 0, 0, 1},
    {2, "Siren/RevisedSiren0706001", 0, 0, 1},  {3, "Octopus/skeleton", 0, 0, 1},
    {4, "Fairy/NewFairyN0609001", 0, 0, 1},     {5, "Gem/skeleton", 0, 0, 1},
    {6, "Flag/skeleton", 0, 0, 1},              {7, "Anchor/skeleton", 0, 0, 1},
    {8, "Telescope/skeleton", 0, 0, 1},         {9, "Gun/skeleton", 0, 0, 1},
    {10, "BoatWheel/Boatwheel0425001", 0, 0, 1}, {11, "PWatch/Pwatch0425002", 0, 0, 1},
    {12, "Bonus/skeleton", 0, 0, 1},            {13, "WildCaptain/WildCaptain0831002", 0, 0, 1},
    {14, "WildSiren/WildSiren0831004", 0, 0, 1}, {15, "WildOcto/WildOcto0828001", 0, 0, 1},
    {16, "WildFairy/WildFairy0831001", 0, 0, 1},
};
// The one table with scales other than 1; makeIconAnimation applies them after loading.
const FamilyEntry kSecond[] = {
    {0, "wild0427001/skeleton", 0, 0, 1},      {1, "Seawitch/Seawitch0427008", 0, 0, 1.2f},
    {2, "Mermaid/Mermaid0427006", 0, 0, 1.3f}, {3, "Prince/Prince0427005", 0, 0, 1.2f},
    {4, "haitun0427001/skeleton", 0, 0, 1},    {5, "Cauldron/Cauldron0427001", 0, 0, 1},
    {6, "beike0427001/skeleton", 0, 0, 1},     {7, "Starfish/Starfish0427007", 0, 0, 1},
    {8, "Coral/Coral0427002", 0, 0, 1},        {9, "Seaweed/Seaweed0427004", 0, 0, 1},
    {10, "Jellyfish/Jellyfish0427003", 0, 0, 1}, {11, "hailuo0427001/skeleton", 0, 0, 1},
    {12, "bonus0427001/skeleton", 0, 0, 1},
};
const FamilyEntry kFour[] = {
    {0, "WILD0525001/skeleton", 0, 0, 1},        {1, "SoliderIcon/Soldier010525003", 0, 0, 1},
    {2, "CyclopsIcon/Cylcops0609005", 0, 0, 1},  {3, "M3SirenIcon/M3SirenIcon0526001", 0, 0, 1},
    {4, "ZeusIcon/ZeusIcon0525001", 0, 0, 1},    {5, "gongjian150525/gongjian0525", 0, 0, 1},
    {6, "guanzi150525/guanzi150525", 0, 0, 1},   {7, "liba150525/liba150525", 0, 0, 1},
    {8, "SheepIcon/SheepIcon0526050", 0, 0, 1},  {9, "shizhu150526/shizhu150526", 0, 0, 1},
    {10, "toukui150525/toukui150525", 0, 0, 1},  {11, "dunpai150525/dunpai150525", 0, 0, 1},
    {12, "BONUS0525001/skeleton", 0, 0, 1},
};
// The ids jump from 13 to 101, so a row's position is not its id and rows must be found with
// findEntry.
const FamilyEntry kClassic0[] = {
    {0, "chengbao0807001/skeleton", -5, 0, 1},
    {1, "nvxixuegui0806001/skeleton", 0, 5, 1},
    {2, "Werewolf/VampIconWerewolf030706006", 0, -28, 1},
    {3, "Bat/VampIconBat081105", 0, -28, 1},
    {4, "Wolf/VampWolf0706003", 0, -28, 1},
    {5, "Skull/VampIconSkull0813001", 0, -28, 1},
    {6, "HolyCross/VampIconCross020710001", 0, -28, 1},
    {7, "Rose/VampIconRose0811004", 0, -28, 1},
    {8, "Bible/VampIconBible0812002", 0, -28, 1},
    {9, "moping0806001/skeleton", 0, 2, 1},
    {10, "Lamp/VampIconLamp0811001", 0, -28, 1},
    {11, "Garlic/skeleton", 0, -28, 1},
    {12, "bianfu0807001/skeleton", 5, 5, 1},
    {13, "xueyue0807001/skeleton", -5, -2, 1},
    {101, "nvxixueguiwild0806001/skeleton", 0, 5, 1},
    {102, "WildWerewolf/VampIconWerewolf030706006", 0, -28, 1},
};
// Ids 5 and 13 share a name but load from different folders, because the path for this table
// includes the id.
const FamilyEntry kClassic3[] = {
    {0, "IconGhostParrot0910004", -5, 0, 1},  {1, "IconGhostPirate0911006", 0, 5, 1},
    {2, "IconGhostGBG0914001", 0, -28, 1},    {3, "IconGhostKN0915002", 0, -28, 1},
    {4, "IconGhostWitch0910002", 0, -28, 1},  {5, "IconGhostCan0915010", 0, -28, 1},
    {6, "IconGhostLantern0914001", 0, -28, 1}, {7, "IconGhostCoin0911008", 0, -28, 1},
    {8, "IconGhostMap0910003", 0, -28, 1},    {9, "IconGhostBook0911010", 0, 2, 1},
    {10, "IconGhostHook0911009", 0, -28, 1},  {11, "IconGhostBarrel0911007", 0, -28, 1},
    {12, "IconGhostBonus0915001", 5, 5, 1},   {13, "IconGhostCan0915010", 0, -28, 1},
};
// Bare folder names: the file inside is "skeleton" for each row, added when the path is built. The
// same holds for kEgypt.
const FamilyEntry kNinja[] = {
    {0, "WildNinja", 4, -12, 1},        {1, "NinjaMan0927003", 1, 0, 1},   {2, "NinjaDojo0928002", 0, 0, 1},
    {3, "shoulijian0925001", -1, 1, 1}, {4, "NinjaKunai0926002", 0, -31, 1}, {5, "NinjaRenmark", -1, -30, 1},
    {6, "shanzi0925001", -1, 0, 1},     {7, "NinjaScroll", 0, 0, 1},       {8, "NinjaMask", 0, 0, 1},
    {9, "hujian0927001", -1, 0, 1},     {10, "NinjaSwords", 3, 2, 1},      {11, "NinjaLantern", 0, -29, 1},
    {12, "bonus0925001", 0, 0, 1},      {13, "renzhe0927001", 0, 0, 1},
};
const FamilyEntry kEgypt[] = {
    {0, "EgyptPyramid", 3, -4, 1}, {1, "EgyptMummy", 3, 0, 1},    {2, "EgyptPharaoh", 3, 0, 1},
    {3, "EgyptAnubis", 3, 0, 1},   {4, "EgyptHorusE", 3, 0, 1},   {5, "EgyptScarab", 3, 0, 1},
    {6, "EgyptCobra", 3, 0, 1},    {7, "EgyptAnkh", 3, 0, 1},     {8, "EgyptOwl", 3, 0, 1},
    {9, "EgyptScorpion", 3, 0, 1}, {10, "EgyptObelisk", 3, 0, 1}, {11, "EgyptArcher", 3, 0, 1},
    {12, "EgpytSphynx", 3, -2, 1}, {13, "wanshengnangua1014", 0, -2, 1},
};

// Takes the array by reference so that its length is deduced and a row can be added without
// touching a count. The returned pointer leads into a constant table and stays valid for the whole
// run.
template <size_t N>
const FamilyEntry* findEntry(const FamilyEntry (&table)[N], int id) {
    for (const auto& e : table)
        if (e.id == id) return &e;
    return nullptr;
}

} // namespace

namespace {
CGameCommon* s_sharedCGameCommon = nullptr;
}  // namespace

// Made on first use without a lock, so the first call must not race with another thread.
CGameCommon* CGameCommon::sharedGameCommon() {
    if (!s_sharedCGameCommon) s_sharedCGameCommon = new CGameCommon();
    return s_sharedCGameCommon;
}

// References obtained from getCoinWidths, or from getNumberWidths and getAlternativeStrip with a
// valid index, point into this object and dangle once it is deleted.
void CGameCommon::destroyInstance() {
    if (!s_sharedCGameCommon) return;
    delete s_sharedCGameCommon;
    s_sharedCGameCommon = nullptr;
}

CGameCommon::CGameCommon() {
    // Indexes 0 to 9 are the digit widths. The last two equal kCoinSeparatorWidth and
    // kCoinSignWidth, the constants getGoldNumMoney uses for those pieces; change them together.
    m_coinWidths = {40, 28, 35, 36, 38, 36, 39, 32, 37, 38, 16, 35};
    const std::vector<uint8_t> set1 = {20, 16, 20, 20, 20, 20, 20, 18, 20, 20, 6};
    // The outer index is the result of pictureSetFor, so the order and the empty sets matter.
    // Within a set, 0 to 9 are digits, 10 is the separator, and the last entry serves as the icon
    // width. Missing entries count as width 0.
    m_numberWidths = {
        {40, 28, 35, 36, 38, 36, 39, 32, 37, 38, 16, 35},
        set1,
        set1,
        {22, 16, 16, 16, 16, 16, 16, 16, 16, 16},
        {},
        {},
        {},
        {16, 10, 16, 15, 17, 15, 16, 15, 16, 17, 8, 15},
        {60, 53, 57, 59, 58, 59, 58, 52, 69, 63, 25, 26, 69},
        {25, 22, 25, 27, 25, 28, 26, 23, 25, 27, 13},
    };
    // The reels keep these as their second strip without drawing from it.
    m_altStrips.assign(5, std::vector<uint8_t>(128, 12));
    // Each reel starts at its own index and marks every sixteenth place, leaving the rest at 12.
    // Reel 2 writes 2 at place 2, 6 at place 18 and 10 at place 34; the remainder stays below 12,
    // so a mark is distinct from the filler.
    for (int reel = 0; reel < 5; ++reel)
        for (int i = reel; i < 128; i += 16) m_altStrips[reel][i] = static_cast<uint8_t>(i % 12);
}

void CGameCommon::intToString(int value, std::string* out) {
    if (out) *out = std::to_string(value);
}

void CGameCommon::intToCommaString(int value, std::string* out) {
    if (out) *out = withCommas(std::to_string(value));
}

void CGameCommon::longToCommaString(long long value, std::string* out) {
    if (out) *out = withCommas(std::to_string(value));
}

std::string CGameCommon::getNumberString(int value) {
    return withCommas(std::to_string(value));
}

void CGameCommon::intToMoneyString(int value, std::string* out) {
    if (out) *out = "$" + std::to_string(value);
}

// Hours are not wrapped at 24. 3725 gives 1 hour, 125 / 60 = 2 minutes and 5 seconds, so
// "01:02:05"; 90000 gives "25:00:00".
void CGameCommon::intToTimeString(int seconds, std::string* out) {
    if (!out) return;
    int hours = seconds / 3600;
    int minutes = (seconds - hours * 3600) / 60;
    int rest = seconds - hours * 3600 - minutes * 60;
    *out = two(hours) + ":" + two(minutes) + ":" + two(rest);
}

void CGameCommon::longToDateString(long long ms, std::string* out) {
    if (!out) return;
    // Takes milliseconds, while time_t counts seconds.
    std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    // Local time: near midnight the date can differ from the one getDateBySecond gives for the
    // same moment, as that method applies no time zone.
    localtime_r(&t, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    *out = buf;
}

// Despite the name the argument is in milliseconds. It is reduced to whole days since 1 January
// 1970 in UTC, then years and months are peeled off until the rest fits, without the C library's
// calendar calls.
std::string CGameCommon::getDateBySecond(long long ms) {
    static const int kMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    long long days = ms / 86400000LL;
    if (ms < 0 && ms % 86400000LL != 0) --days;   // floor for times before 1970
    int year = 1970;
    // Borrows whole years until the count is a day within a year. -1 ms is day -1, which becomes
    // day 364 of 1969 and ends as "12/31/1969".
    while (days < 0) {
        --year;
        days += isRound(year) ? 366 : 365;
    }
    for (;;) {
        int len = isRound(year) ? 366 : 365;
        // Days count from 0, so a count equal to the year's length already belongs to the next
        // year.
        if (days < len) break;
        days -= len;
        ++year;
    }
    int month = 0;
    for (; month < 12; ++month) {
        // February gains its extra day here because kMonth holds common years. With 59 days left
        // in 2000, January leaves 28, which is less than 29, so the result is "02/29/2000".
        int len = kMonth[month] + ((month == 1 && isRound(year)) ? 1 : 0);
        if (days < len) break;
        days -= len;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%d", month + 1, static_cast<int>(days) + 1, year);
    return buf;
}

// The Gregorian leap year test: 2000 passes, 1900 does not.
bool CGameCommon::isRound(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Appends n + 1 digits, highest bit first, and doesn't clear out: value 5 with n = 3 adds 0, 1, 0,
// 1. Places from 32 up are written as 0 without shifting, since a shift by the full width of the
// type is undefined. A negative n adds nothing.
void CGameCommon::intToBinary(unsigned value, std::vector<int>& out, int n) {
    for (int k = n; k >= 0; --k) out.push_back(k < 32 ? static_cast<int>((value >> k) & 1u) : 0);
}

// Appends to out without clearing it and keeps empty pieces: "a,,b" cut at "," adds "a", "" and
// "b". A text without the separator is added whole, so at least one piece is added whenever the
// search runs.
void CGameCommon::split(std::string& text, std::string& separator, std::vector<std::string>* out) {
    // An empty separator is found at every position and would never move pos forward, so the loop
    // below would not end.
    if (separator.empty()) {
        engine::log("CUtil-split 是否输入的分隔符有误？");
        return;
    }
    if (!out) return;
    size_t pos = 0;
    for (;;) {
        size_t found = text.find(separator, pos);
        if (found == std::string::npos) break;
        out->push_back(text.substr(pos, found - pos));
        pos = found + separator.size();
    }
    // The piece after the last separator; it is empty when the text ends with one.
    out->push_back(text.substr(pos));
}

// Measures the row first, then places the pieces leftwards from half the total, so that it lies
// around the widget's origin. For 1234 the sum is 38 + 36 + 35 + 16 + 28 = 153 and half is (153 +
// 35) / 2 = 94.
Widget* CGameCommon::getGoldNumMoney(int value) {
    // A minus sign would turn into a negative index into m_coinWidths below.
    if (value < 0) {
        engine::log("getGoldNumMoney: negative amount %d shown as 0", value);
        value = 0;
    }
    const std::string digits = std::to_string(value);
    const size_t len = digits.size();
    int sum = 0;
    for (size_t i = 1; i <= len; ++i) {
        sum += m_coinWidths[digits[len - i] - '0'];
        // The condition i < len keeps a separator from standing before the first digit. The
        // placing loop repeats this test and must stay the same, or the row no longer matches its
        // measured width.
        if (i % 3 == 0 && i < len) sum += kCoinSeparatorWidth;
    }
    const int half = (sum + kCoinSignWidth) / 2;

    Widget* root = Widget::create();
    int running = 0;
    for (size_t i = 1; i <= len; ++i) {
        int d = digits[len - i] - '0';
        // Uses running before this digit's width is added: for 1234 the 4 stands at 94, the 3 at
        // 56 and the 2 at 20.
        root->addChild(picture("ui/images/glod_" + std::to_string(d) + ".png",
                               engine::Vec2(float(half - running), 0.f), "glod_digit"));
        running += m_coinWidths[d];
        if (i % 3 == 0 && i < len) {
            root->addChild(picture("ui/images/glod_10.png", engine::Vec2(float(half - running + 9), -20.f),
                                   "glod_separator"));
            running += kCoinSeparatorWidth;
        }
    }
    root->addChild(picture("ui/images/glod_11.png", engine::Vec2(float(half - running - 10), 0.f), "glod_sign"));
    root->setContentSize(engine::Size(float(running + 40), 62.f));
    return root;
}

// Types 4 and 5 borrow the pictures of 1 and 2. They still look different, because getGameNumber
// shrinks by the original type and not by the set.
int CGameCommon::pictureSetFor(GAME_NUMBER_TYPE type) {
    if (type == 4) return 1;
    if (type == 5) return 2;
    return type;
}

// A set outside the table yields an empty one, which widthAt reads as zero widths.
const std::vector<uint8_t>& CGameCommon::getNumberWidths(int set) const {
    if (set < 0 || set >= static_cast<int>(m_numberWidths.size())) return kEmpty;
    return m_numberWidths[set];
}

const std::vector<uint8_t>& CGameCommon::getAlternativeStrip(int reel) const {
    if (reel < 0 || reel >= static_cast<int>(m_altStrips.size())) return kEmpty;
    return m_altStrips[reel];
}

Widget* CGameCommon::getGameNumber(GAME_NUMBER_TYPE type, float value, bool withIcon) {
    const int set = pictureSetFor(type);
    const std::vector<uint8_t>& table = getNumberWidths(set);
    const std::string prefix = "ui/images/number/game_number_" + std::to_string(set) + "_";
    // The cast drops the fraction toward zero: 12.9 is shown as 12.
    const std::string text = std::to_string(static_cast<long long>(value));
    const size_t n = text.size();

    float sum = 0.f;
    for (size_t i = 0; i < n; ++i) sum += widthAt(table, i);
    const float half = 0.5f * sum;

    Widget* root = Widget::create();
    float running = 0.f;
    size_t count = 0;
    // Tests before decrementing, since k is unsigned and could not go below 0 to end the loop.
    for (size_t k = n; k-- > 0;) {
        char c = text[k];
        // Passes over a minus sign, so no picture is requested for it.
        if (c < '0' || c > '9') continue;
        ++count;
        ImageView* digit = picture(prefix + std::string(1, c) + ".png", engine::Vec2(half - running, 0.f),
                                   "number_digit");
        // Anchored at its right edge, so its width is what the next piece must move left by.
        digit->setAnchorPoint(engine::Vec2(1.f, 0.5f));
        root->addChild(digit);
        running += widthAt(table, size_t(c - '0'));
        // Besides the count, this looks at the next character to the left: in "-123" the third
        // digit is followed by the sign, so no separator is added.
        if (count % 3 == 0 && count < n && k > 0 && text[k - 1] != '-') {
            ImageView* sep = picture(prefix + "10.png", engine::Vec2(half - running, 0.f), "number_separator");
            sep->setAnchorPoint(engine::Vec2(1.f, 0.5f));
            root->addChild(sep);
            running += widthAt(table, 10);
        }
    }
    if (withIcon) {
        // An empty table has no last entry, and calling back() on it would be undefined.
        float w = table.empty() ? 0.f : float(table.back());
        ImageView* icon = picture(prefix + "icon.png", engine::Vec2(half - running - w / 2.f, 0.f), "number_icon");
        icon->setAnchorPoint(engine::Vec2(1.f, 0.5f));
        root->addChild(icon);
        running += w;
    }
    root->setContentSize(engine::Size(running, 22.f));
    // Tests type, not set, so that types 4 and 5 keep full size with the same pictures.
    if (type == 1 || type == 2) root->setScale(0.8f);
    return root;
}

// Replaces the child of that name, so repeated calls update a number in place instead of stacking
// widgets. The new widget doesn't take over the old one's position; the caller sets that on the
// returned pointer, which is null when parent or name is.
Widget* CGameCommon::gameNumberHelp(Widget* parent, const char* name, GAME_NUMBER_TYPE type, int value) {
    if (!parent || !name) return nullptr;
    if (engine::Node* old = parent->getChildByName(name)) old->removeFromParent();
    Widget* number = getGameNumber(type, float(value), false);
    number->setName(name);
    parent->addChild(number);
    return number;
}

// The eight label makers below come through here and differ just in picture and character size.
TextAtlas* CGameCommon::makeAtlas(const char* charMap, float w, float h) {
    return TextAtlas::create("0", charMap, w, h, "0");
}

TextAtlas* CGameCommon::createGambleYouLoseLabelAtlas() {
    return makeAtlas("ui/images/number/gamble_you_lose_num.png", 25, 40);
}
TextAtlas* CGameCommon::createLevelUpBetLabelAtlas() { return makeAtlas("ui/images/number/level_up_bet.png", 18, 29); }
TextAtlas* CGameCommon::createMachineUnlockLabelAtlas() {
    return makeAtlas("ui/images/number/machine_unlock.png", 17, 24);
}
TextAtlas* CGameCommon::createInviteLabel1Atlas() { return makeAtlas("ui/images/number/inviteTxt1.png", 23, 35); }
TextAtlas* CGameCommon::createInviteLabel2Atlas() { return makeAtlas("ui/images/number/inviteTxt2.png", 23, 35); }
TextAtlas* CGameCommon::createInviteLabel3Atlas() { return makeAtlas("ui/images/number/inviteTxt3.png", 13, 20); }
TextAtlas* CGameCommon::createFriendsListLabel1Atlas() {
    return makeAtlas("ui/images/number/friendsListTxt1.png", 18, 24);
}
TextAtlas* CGameCommon::createFriendsListLabel2Atlas() {
    return makeAtlas("ui/images/number/friendsListTxt2.png", 14, 19);
}

// The path has no extension, as the maker adds both. Passing a null out turns the call into a
// plain existence test, and out stays untouched when the result is false.
bool CGameCommon::iconAnimationInfo(int machineIndex, int icon, IconAnimInfo* out) {
    const FamilyEntry* e = nullptr;
    std::string path;
    switch (machineIndex) {
    case 0:
        if ((e = findEntry(kFirst, icon))) path = std::string("anim/icon/icon_0/") + e->name;
        break;
    case 1:
        if ((e = findEntry(kSecond, icon))) path = std::string("machine_second/res/anim/icon/icon_1/") + e->name;
        break;
    // The one machine whose files are looked up under the writable path; the others use relative
    // paths.
    case 3:
        if ((e = findEntry(kFour, icon)))
            path = engine::FileUtils::getInstance().getWritablePath() + "machine_four" + "/res/anim/icon_3/" + e->name;
        break;
    case 5:
        if ((e = findEntry(kClassic0, icon))) path = std::string("classic_first/res/anim/icon_0/") + e->name;
        break;
    // The name is both folder and file: icon 2 gives
    // "classic_third/res/anim/icon_2/IconGhostGBG0914001/IconGhostGBG0914001".
    case 6:
        if ((e = findEntry(kClassic3, icon)))
            path = "classic_third/res/anim/icon_" + std::to_string(icon) + "/" + e->name + "/" + e->name;
        break;
    case 7:
        if ((e = findEntry(kNinja, icon))) path = std::string("slot_ninja/res/anim/icon/") + e->name + "/skeleton";
        break;
    case 8:
        if ((e = findEntry(kEgypt, icon))) path = std::string("slot_egypt/res/anim/icon/") + e->name + "/skeleton";
        break;
    default:
        break;
    }
    // Covers both an unknown machine index, such as 2 or 4, and an icon id that its table lacks.
    if (!e) return false;
    if (out) {
        out->path = path;
        out->x = e->x;
        out->y = e->y;
        out->scale = e->scale;
    }
    return true;
}

// Returns null when the machine has no such icon, so callers must check before adding the result
// to a scene.
CSpineAnimation* CGameCommon::makeIconAnimation(int machineIndex, char icon) {
    IconAnimInfo info;
    // char may be signed; going through unsigned char keeps the id within 0 to 255.
    if (!iconAnimationInfo(machineIndex, static_cast<unsigned char>(icon), &info)) return nullptr;
    CSpineAnimation* anim = CSpineAnimation::create(info.path + ".json", info.path + ".atlas", 1.f);
    anim->setAnimation("animation", true, 0, true, false, 0.f);
    anim->setPosition(info.x, info.y);
    if (info.scale != 1.f) anim->setScale(info.scale);
    return anim;
}

CSpineAnimation* CGameCommon::createIconAnimationByTypeAndIndex(int machineIndex, char icon) {
    return makeIconAnimation(machineIndex, icon);
}
CSpineAnimation* CGameCommon::createIconAnimation(char icon) { return makeIconAnimation(0, icon); }
// The number in these names is not the machine index: 2 asks for index 1 and 4 for index 3, while
// Classic0 and Classic3 ask for 5 and 6.
CSpineAnimation* CGameCommon::createIconAnimation2(char icon) { return makeIconAnimation(1, icon); }
CSpineAnimation* CGameCommon::createIconAnimation4(char icon) { return makeIconAnimation(3, icon); }
CSpineAnimation* CGameCommon::createIconAnimationClassic0(char icon) { return makeIconAnimation(5, icon); }
CSpineAnimation* CGameCommon::createIconAnimationClassic3(char icon) { return makeIconAnimation(6, icon); }
CSpineAnimation* CGameCommon::createIconAnimationNinja(char icon) { return makeIconAnimation(7, icon); }
CSpineAnimation* CGameCommon::createIconAnimationEgypt(char icon) { return makeIconAnimation(8, icon); }

void CGameCommon::animCallBackRemove(engine::Node* node) {
    if (node) node->removeFromParent();
}
