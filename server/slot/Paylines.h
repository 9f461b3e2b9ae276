// The payline tables the client has built in: rows per column, row 0 at the
// top; the cell of column c on row r is 5 * r + c.
//
// Threads: constant tables; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace gameserver::slot {

using LineRows = std::array<uint8_t, 5>;

const std::vector<LineRows>& standardLines();  // 30 lines: video machines, classic entry 1
const std::vector<LineRows>& classicLines();   // 50 lines: classic entry 0 (row 3 only in columns 1 and 3)
const std::vector<LineRows>& fourRowLines();   // 40 lines: the four-row machines

// A line as the cells it visits in evaluation order; mask bit i is cells[i].
struct LineCells {
  std::array<uint8_t, 5> cells;
};
// Left to right: cells[i] is in column i.
std::vector<LineCells> cellsOf(const std::vector<LineRows>& table);
// The right-to-left lines of the four-row free spins: cells[i] = 5 * rows[i] + (4 - i).
std::vector<LineCells> mirroredCellsOf(const std::vector<LineRows>& table);

}  // namespace gameserver::slot
