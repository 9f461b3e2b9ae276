/*
 * Turns the path of an icon picture into a short text and a colour taken from fixed tables.
 * iconLabel splits the path into folder and numeric id, looks for the family whose folder ending
 * matches, and uses the id as index into its names and the palette. No state is kept between
 * calls, and the output is written only on a match.
 */
#include "Classes/machine/reels/IconLabels.h"

#include <cstdlib>
#include <vector>

namespace reels {
namespace {

// The position in names is the icon id, so entries must not be reordered. The folder has no
// leading slash because iconLabel adds one when matching.
struct Family {
    const char* folder;   // the end of the machine's icon folder
    std::vector<const char*> names;   // by icon id
};

// Folders end the same whether the package sits in the content tree or
// was downloaded under the writable path.
const Family kFamilies[] = {
    {"machine_second/res/icon/icon_1",
     {"W", "WIT", "MER", "PRI", "DOL", "CAU", "SHL", "STA", "COR", "SEA", "JEL", "CON", "BON"}},
    {"machine_third/res/icon_2", {"W", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "BON"}},
    {"machine_four/res/icon_3",
     {"W", "SOL", "CYC", "SIR", "ZEU", "BOW", "POT", "TRU", "SHP", "PIL", "HEL", "SHD", "BON"}},
    {"classic_first/res/icon_0",
     {"CAS", "VAM", "WER", "BAT", "WLF", "SKL", "CRS", "ROS", "BIB", "MOP", "LMP", "GAR", "BON", "MOON"}},
    {"classic_third/res/icon_3",
     {"PAR", "PIR", "GHO", "KNI", "WIT", "CAN", "LAN", "CON", "MAP", "BOK", "HOK", "BAR", "BON", "CAN"}},
    {"slot_ninja/res/icon",
     {"W", "NIN", "DOJ", "STR", "KUN", "MRK", "FAN", "SCR", "MSK", "GRD", "SWD", "LAN", "BON", "7"}},
    {"slot_egypt/res/icon",
     {"W", "MUM", "PHA", "ANU", "HOR", "SCA", "COB", "ANK", "OWL", "SCO", "OBE", "ARC", "BON", "PUM"}},
    {"icon/icon_0",
     {"W", "PIR", "SIR", "OCT", "FAI", "GEM", "FLG", "ANC", "TEL", "GUN", "WHL", "WAT", "BON", "W-C", "W-S",
      "W-O", "W-F"}},
};

// Distinct colours by id: wilds gold, the bonus (12) magenta.
const uint8_t kPalette[][3] = {
    {214, 160, 20}, {40, 110, 200}, {40, 160, 90},  {190, 60, 50},  {120, 70, 180}, {20, 150, 160},
    {200, 110, 30}, {90, 120, 40},  {70, 70, 150},  {150, 90, 60},  {30, 120, 120}, {110, 110, 110},
    {210, 40, 170}, {170, 20, 40},  {214, 180, 60}, {200, 150, 60}, {230, 190, 90},
};

bool endsWith(const std::string& s, const std::string& end) {
    // The size check comes first, since the unsigned subtraction would otherwise wrap around.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool iconLabel(const std::string& file, IconLabel& out) {
    const std::string marker = "/icon_";
    // The last marker is needed because folders can contain it too:
    // "machine_second/res/icon/icon_1/icon_12.png" has to split before "/icon_12".
    size_t at = file.rfind(marker);
    if (at == std::string::npos || !endsWith(file, ".png")) return false;
    const std::string folder = file.substr(0, at);
    // The 4 is the length of ".png", which was checked above.
    const std::string digits = file.substr(at + marker.size(), file.size() - at - marker.size() - 4);
    // At most three plain digits pass, so the id lies between 0 and 999 and can be used as an
    // index.
    if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int id = std::atoi(digits.c_str());
    for (const Family& f : kFamilies) {
        // The added slash makes the match start at a whole folder name: "my_icon/icon_0" does not
        // match "icon/icon_0".
        if (folder != f.folder && !endsWith(folder, std::string("/") + f.folder)) continue;
        // An id past the names shows its digits, and colours repeat after 17 entries: 101 gives
        // the text "101" and palette entry 16.
        out.text = id < int(f.names.size()) ? f.names[id] : digits;
        const uint8_t* c = kPalette[id % (sizeof kPalette / sizeof kPalette[0])];
        out.r = c[0];
        out.g = c[1];
        out.b = c[2];
        return true;
    }
    return false;
}

}  // namespace reels
