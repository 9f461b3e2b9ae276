/*
 * Turns the operator's activity file into a list of activities sorted by id. loadActivities()
 * reads the whole file and passes its text to parseActivities(), which checks it line by line and
 * stops at the first error; times go through parseUtcTime(), which converts dates by day
 * arithmetic without the C library's time zone. The caller's list is replaced only when every line
 * is good.
 */
#include "server/Activities.h"
#include "server/ParseInt.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace gameserver {

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last.
  y -= m <= 2;
  // Floor division into 400-year blocks; C++ rounds toward zero, hence the shift for negative
  // years: -1 gives -400 / 400 = -1.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Days since 1 March: 1 April gives (153 * 1 + 2) / 5 + 0 = 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 days make 400 years, and 719468 is the day count of 1970-01-01 from 0000-03-01, so that
  // date yields 0.
  return era * 146097 + doe - 719468;
}

}  // namespace

bool parseUtcTime(const std::string& s, int64_t& out) {
  // Without a 'T' the string is taken as plain seconds, up to 2^40.
  if (s.find('T') == std::string::npos) return parseInt(s, 0, int64_t{1} << 40, out);
  // YYYY-MM-DDTHH:MM:SSZ
  if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' || s[19] != 'Z')
    return false;
  int64_t y, mo, d, h, mi, se;
  if (!parseInt(s.substr(0, 4), 1970, 9999, y) || !parseInt(s.substr(5, 2), 1, 12, mo) ||
      !parseInt(s.substr(8, 2), 1, 31, d) || !parseInt(s.substr(11, 2), 0, 23, h) ||
      !parseInt(s.substr(14, 2), 0, 59, mi) || !parseInt(s.substr(17, 2), 0, 59, se))
    return false;
  // "1970-01-02T00:00:01Z" gives 1 * 86400 + 1 = 86401.
  out = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + se;
  return true;
}

std::string parseActivities(const std::string& text, const std::string& fileName, std::vector<ActivityDef>& out) {
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  std::vector<ActivityDef> got;
  while (std::getline(in, line)) {
    ++lineNo;
    const std::string where = fileName + ":" + std::to_string(lineNo) + ": ";
    // Cuts at the first '#' wherever it stands, so the TEXT of a kind 1 line cannot contain one.
    const size_t hash = line.find('#');
    std::istringstream fields(hash == std::string::npos ? line : line.substr(0, hash));
    std::string idS, startS, endS, windowS, kindS;
    if (!(fields >> idS)) continue;  // blank or comment
    if (!(fields >> startS >> endS >> windowS >> kindS)) return where + "expected ID START END WINDOW KIND";
    ActivityDef a;
    // Scratch value for the numeric fields; each range passed to parseInt fits the type it is then
    // cast to.
    int64_t n = 0;
    if (!parseInt(idS, 1, 0x7fffffff, n)) return where + "activity id must be 1..2147483647";
    a.id = a.resourceId = static_cast<int32_t>(n);
    if (!parseUtcTime(startS, a.start)) return where + "start: expected seconds or 2026-12-24T00:00:00Z";
    if (!parseUtcTime(endS, a.end)) return where + "end: expected seconds or 2026-12-24T00:00:00Z";
    if (a.end <= a.start) return where + "the end must come after the start";
    if (!parseInt(windowS, 0, 0x7fffffff, n)) return where + "window type must be a number 0 or more";
    a.windowType = static_cast<int32_t>(n);
    if (!parseInt(kindS, 0, 2, n)) return where + "kind must be 0, 1 or 2";
    a.kind = static_cast<uint8_t>(n);
    std::string rest;
    if (a.kind == 1) {
      std::string flagS, amountS;
      if (!(fields >> flagS >> amountS)) return where + "kind 1 needs FLAG AMOUNT TEXT";
      if (!parseInt(flagS, 0, 1, n)) return where + "flag must be 0 or 1";
      a.flag = static_cast<uint8_t>(n);
      if (!parseInt(amountS, 0, 0x7fffffff, n)) return where + "amount must be 0..2147483647";
      a.amount = static_cast<int32_t>(n);
      std::getline(fields, rest);
      // The rest of the line still has its separating blanks and, in files with CRLF endings, a
      // '\r': "  Hello world \r" becomes "Hello world".
      size_t b = rest.find_first_not_of(" \t"), e = rest.find_last_not_of(" \t\r");
      a.text = b == std::string::npos ? "" : rest.substr(b, e - b + 1);
      if (a.text.size() > 200) return where + "text longer than 200 bytes";
    } else if (a.kind == 2) {
      std::string gemsS, mkS, miS;
      if (!(fields >> gemsS >> mkS >> miS)) return where + "kind 2 needs GEMS MACHINE_KIND MACHINE_INDEX";
      if (!parseInt(gemsS, 0, 0x7fffffff, n)) return where + "gems must be 0..2147483647";
      a.amount = static_cast<int32_t>(n);
      if (!parseInt(mkS, 0, 1, n)) return where + "machine kind must be 0 (video) or 1 (classic)";
      a.machineKind = static_cast<uint8_t>(n);
      if (!parseInt(miS, 0, 3, n)) return where + "machine index must be 0..3";
      a.machineIndex = static_cast<int16_t>(n);
      // Kind 2 lines have no FLAG field; the flag is fixed at 1.
      a.flag = 1;
    }
    // Kind 1 is exempt because its text has already taken the rest of the line.
    if (a.kind != 1 && (fields >> rest)) return where + "unexpected '" + rest + "' after the fields";
    if (std::any_of(got.begin(), got.end(), [&](const ActivityDef& o) { return o.id == a.id; }))
      return where + "activity id " + std::to_string(a.id) + " given twice";
    got.push_back(std::move(a));
  }
  // Ids are unique by now, so the result does not depend on the order of lines in the file.
  std::sort(got.begin(), got.end(), [](const ActivityDef& x, const ActivityDef& y) { return x.id < y.id; });
  // Reached only without errors; the returns above leave `out` as it was.
  out = std::move(got);
  return "";
}

std::string loadActivities(const std::string& path, std::vector<ActivityDef>& out) {
  std::ifstream in(path);
  if (!in) return "cannot read activity file '" + path + "'";
  std::stringstream all;
  // An empty file leaves an empty string here, which parses to no activities and no error.
  all << in.rdbuf();
  return parseActivities(all.str(), path, out);
}

}  // namespace gameserver
