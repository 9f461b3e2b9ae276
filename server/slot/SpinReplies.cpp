/*
 * Turns a spin's Outcome and the player's SpinView into the bytes of reply 12 or 1002, and parses
 * such bytes back into a ReadSpin. Each reader checks the header and then takes the fields in the
 * order its builder wrote them. Which optional sections are there follows from the machine and
 * from flags sent earlier, so a change to a builder needs the matching change in its reader.
 * Builders throw on values they reject, while readers report a bad reply by returning false.
 */
#include "server/slot/SpinReplies.h"

#include <limits>
#include <stdexcept>

namespace gameserver::slot {

namespace {

// Amounts are 64-bit in the game but 32-bit on the wire; 2147483648 throws here instead of being
// cut to a wrong amount.
int32_t coins(int64_t v) {
  if (v < 0 || v > std::numeric_limits<int32_t>::max()) throw std::invalid_argument("coin amount outside 0..2^31-1");
  return static_cast<int32_t>(v);
}

// The count goes out as one byte ahead of the items, hence the limit of 255; an empty list is the
// single byte 0.
void putList(ReplyWriter& w, const uint8_t* v, size_t n) {
  if (n > 255) throw std::invalid_argument("list longer than 255");
  w.putChar(static_cast<uint8_t>(n));
  for (size_t i = 0; i < n; ++i) w.putChar(v[i]);
}
void putList(ReplyWriter& w, const std::vector<uint8_t>& v) { putList(w, v.data(), v.size()); }

// Line lists always have one entry per line of the machine's table.
template <class List>
std::vector<uint8_t> perLine(const List& v, size_t lines) {
  // Starting from zeros pads a short list: 20 flags for 25 lines give five trailing zeros, and
  // entries past the table are dropped.
  std::vector<uint8_t> out(lines, 0);
  for (size_t i = 0; i < lines && i < v.size(); ++i) out[i] = v[i];
  return out;
}

uint8_t spinsLeft(int left) {
  if (left < 0 || left > 255) throw std::invalid_argument("free spins left outside 0..255");
  return static_cast<uint8_t>(left);
}

}  // namespace

Bytes buildVideoSpin(const MachineDef& m, const Outcome& o, const SpinView& v) {
  if (m.classicList) throw std::invalid_argument("reply 12 is for the video machines");
  ReplyWriter w(cmd::VideoSpin);
  const size_t lines = m.lines.size();
  // Each step carries its own matrix and masks, and its amount is the running total, so the steps'
  // amounts must not be added up. This layout has no per-line win list.
  if (m.cascade) {
    if (o.steps.empty() || o.steps.size() > kMaxCascadeSteps) throw std::invalid_argument("cascade needs 1 to 12 steps");
    w.putChar(static_cast<uint8_t>(o.steps.size()));
    for (const CascadeStep& s : o.steps) {
      putList(w, s.cells.data(), 15);
      putList(w, std::vector<uint8_t>{});  // the second list is not used by the client
      putList(w, perLine(s.masks, lines));
      w.putInt(coins(s.amount));
    }
  } else {
    putList(w, o.cells.data(), 15);
    putList(w, perLine(o.lines.wins, lines));
    putList(w, perLine(o.lines.masks, lines));
  }
  w.putInt(coins(o.win));
  w.putBool(v.pending);
  w.putChar(v.feature);
  // The choices go out without a count, and readVideoSpin takes exactly four bytes here under the
  // same condition.
  if (v.pending && v.feature == 0)
    for (uint8_t c : v.choices) w.putChar(c);
  w.putBool(v.running);
  w.putInt(coins(v.featureTotal));
  w.putChar(spinsLeft(v.left));
  if (v.gambleHistory.size() > 5) throw std::invalid_argument("gamble history longer than five cards");
  putList(w, v.gambleHistory);
  // The reader decides on this list from the running flag, which therefore has to be written
  // earlier.
  if (m.index == 1 && v.running) {
    w.putChar(5);
    for (bool big : o.bigWild) w.putBool(big);
  }
  if (m.index == 0) {
    w.putBool(!o.wildReward.empty());
    if (!o.wildReward.empty()) {
      if (o.wildReward.size() > 15) throw std::invalid_argument("more wild-reward cells than the matrix holds");
      w.putChar(static_cast<uint8_t>(o.wildReward.size()));
      // The matrix above already holds the final icons; each pair gives a cell and the icon it
      // showed before turning wild, so the reader can restore the stop.
      for (const auto& [cell, icon] : o.wildReward) {
        if (cell > 14) throw std::invalid_argument("wild-reward cell outside 0..14");
        w.putChar(cell).putChar(icon);
      }
    }
  }
  return w.finish();
}

Bytes buildClassicSpin(const MachineDef& m, const Outcome& o, const SpinView& v) {
  if (!m.classicList) throw std::invalid_argument("reply 1002 is for the classic list");
  ReplyWriter w(cmd::ClassicSpin);
  const size_t lines = m.lines.size();
  putList(w, o.cells.data(), m.matrixCells);
  putList(w, perLine(o.lines.wins, lines));
  putList(w, perLine(o.lines.masks, lines));
  w.putInt(coins(o.win));
  w.putBool(v.pending);
  w.putBool(v.running);
  w.putInt(coins(v.featureTotal));
  w.putChar(spinsLeft(v.left));
  if (v.bonusCount < 0 || v.bonusCount > 255) throw std::invalid_argument("bonus count outside 0..255");
  w.putChar(static_cast<uint8_t>(v.bonusCount));
  w.putBool(o.reelFeature());
  w.putInt(coins(v.jackpot));
  // One count of 20 serves all three lists, 60 flag bytes in total, one per cell.
  if (m.ninjaLists && v.running) {
    // The special stops and the shadow targets are the cells the clones took.
    w.putChar(20);
    for (uint8_t b : o.cloneCells) w.putChar(b);
    for (uint8_t b : o.ninjaCells) w.putChar(b);
    for (uint8_t b : o.cloneCells) w.putChar(b);
  }
  // readClassicSpin has no MachineDef and expects this section on classic index 3, as it expects
  // the ninja lists on index 2, so those machine flags and positions must agree.
  if (m.pumpkins) {
    if (o.pumpkins < 0 || o.pumpkins > 20) throw std::invalid_argument("pumpkins of one spin outside 0..20");
    w.putShort(static_cast<int16_t>(o.pumpkins));
    w.putInt(coins(v.pumpkinTotal));
    if (v.running) {
      const size_t n = m.reverseLines.size();
      // The count is written once and covers both the wins and the masks.
      w.putChar(static_cast<uint8_t>(n));
      for (uint8_t b : perLine(o.reverse.wins, n)) w.putChar(b);
      for (uint8_t b : perLine(o.reverse.masks, n)) w.putChar(b);
    }
  }
  return w.finish();
}

Bytes buildSpin(const MachineDef& m, const Outcome& o, const SpinView& v) {
  return m.classicList ? buildClassicSpin(m, o, v) : buildVideoSpin(m, o, v);
}

namespace {

std::vector<uint8_t> readList(Reader& r) {
  std::vector<uint8_t> v(r.getChar());
  for (auto& x : v) x = r.getChar();
  return v;
}

bool header(const Bytes& reply, int16_t command, Reader& r) {
  // The size test comes first, so replyCommand is asked only about a reply that holds a whole
  // header.
  if (reply.size() < kReplyHeader || replyCommand(reply) != command) return false;
  // The first two bytes are the length, high byte first, header included: 0x01 0x2C must come with
  // a reply of exactly 300 bytes.
  if (((reply[0] << 8) | reply[1]) != static_cast<int>(reply.size())) return false;
  r = Reader(reply.data() + kReplyHeader, reply.size() - kReplyHeader);
  return true;
}

}  // namespace

// A header mismatch leaves o as it was, but a later failure leaves it partly filled, so use o only
// after true.
bool readVideoSpin(int index, const Bytes& reply, ReadSpin& o) {
  Reader r(nullptr, 0);
  if (!header(reply, cmd::VideoSpin, r)) return false;
  // The lists below grow by push_back, so a reused o has to start empty.
  o = ReadSpin{};
  if (index == 2) {
    o.steps.resize(r.getChar());
    for (ReadStep& s : o.steps) {
      s.matrix = readList(r);
      s.second = readList(r);
      s.masks = readList(r);
      s.amount = r.getInt();
    }
  } else {
    o.matrix = readList(r);
    o.lineWins = readList(r);
    o.lineMasks = readList(r);
  }
  o.win = r.getInt();
  o.pending = r.getBool();
  o.feature = r.getChar();
  if (o.pending && o.feature == 0)
    for (int i = 0; i < 4; ++i) o.choices.push_back(r.getChar());
  o.running = r.getBool();
  o.featureTotal = r.getInt();
  o.left = r.getChar();
  o.history = readList(r);
  if (index == 1 && o.running) o.bigWild = readList(r);
  if (index == 0) {
    o.wildReward = r.getBool();
    if (o.wildReward) {
      int n = r.getChar();
      for (int i = 0; i < n; ++i) {
        // Declarators are initialised left to right, so the cell byte is read before the icon
        // byte.
        uint8_t cell = r.getChar(), icon = r.getChar();
        // The cell indexes the matrix just below, so one beyond the list received ends the parse.
        if (cell >= o.matrix.size()) return false;
        o.changedCells.push_back(cell);
        o.changedIcons.push_back(icon);
        // Keeps the icon as sent before the matrix goes back to the one shown at the stop.
        o.recorded.push_back(o.matrix[cell]);
        o.matrix[cell] = icon;
      }
    }
  }
  // Bytes left over also fail the parse, so a reply longer than the layout for this index is
  // refused.
  return r.ok() && r.remaining() == 0;
}

bool readClassicSpin(int classicIndex, const Bytes& reply, ReadSpin& o) {
  Reader r(nullptr, 0);
  if (!header(reply, cmd::ClassicSpin, r)) return false;
  o = ReadSpin{};
  o.matrix = readList(r);
  o.lineWins = readList(r);
  o.lineMasks = readList(r);
  o.win = r.getInt();
  o.pending = r.getBool();
  o.running = r.getBool();
  o.featureTotal = r.getInt();
  o.left = r.getChar();
  o.bonusCount = r.getChar();
  o.reelFeature = r.getBool();
  o.jackpot = r.getInt();
  if (classicIndex == 2 && o.running) {
    size_t n = r.getChar();
    // The order matches the builder: clone cells, ninja cells, then the clone cells again.
    for (auto* list : {&o.special, &o.ninja, &o.shadow}) {
      list->resize(n);
      for (auto& x : *list) x = r.getChar();
    }
  }
  if (classicIndex == 3) {
    o.pumpkins = r.getShort();
    o.pumpkinTotal = r.getInt();
    if (o.running) {
      size_t n = r.getChar();
      o.freeWins.resize(n);
      for (auto& x : o.freeWins) x = r.getChar();
      o.freeMasks.resize(n);
      for (auto& x : o.freeMasks) x = r.getChar();
    }
  }
  return r.ok() && r.remaining() == 0;
}

// Builds an outcome that wins nothing without drawing a spin; win and the other totals keep their
// zero defaults.
Outcome losingOutcome(const MachineDef& m) {
  Outcome o;
  o.machine = m.index;
  o.cells = losingCells(m);
  o.lines.wins.assign(m.lines.size(), 0);
  o.lines.masks.assign(m.lines.size(), 0);
  // buildVideoSpin refuses a cascade outcome without steps, so the losing matrix goes in as one
  // step with amount 0.
  if (m.cascade) {
    CascadeStep s;
    s.cells = o.cells;
    s.masks.assign(m.lines.size(), 0);
    o.steps.push_back(s);
  }
  return o;
}

}  // namespace gameserver::slot
