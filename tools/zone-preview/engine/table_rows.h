// The table's words: its header, a step's row and the line of an object created or destroyed,
// made from a run's figures, so that a row reads the same written as the steps run or asked
// for afterwards (a page draws only the rows in view).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "run.h"
#include "scenery.h"

namespace zp {

// The header line, with its newline.
std::string tableHeader(size_t places, bool lifecycle);

// Step k's row, with its newline; calls is the step's calls as appendCalls spells them.
void appendTableRow(std::string& out, const RunResult& r, size_t k, std::string_view calls, const Scenery& scenery);

// The comment of an object created or destroyed before a step, with its newline.
std::string lifecycleComment(const RunResult& r, const LifeEvent& event);

// The table's lines after its header, of a run made with RunOptions::keepRows: the set-up's
// comments, then per step the comments of the objects created or destroyed before it and its
// row. The same lines, in the same order, as the table written while the run went.
struct TableLines {
    size_t count = 0;
    std::vector<uint32_t> stepLine;  // per step, the line of its row
};
TableLines tableLines(const RunResult& r);
// Lines first to first + count - 1 (those that are there), each with its newline.
void appendTableLines(std::string& out, const RunResult& r, const Scenery& scenery, const TableLines& lines, size_t first, size_t count);

}  // namespace zp
