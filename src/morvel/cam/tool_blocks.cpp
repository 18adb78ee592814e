/*
 * Takes a snapshot of a setup's operations, plans a new order on plain records and then replays
 * that order as moves on the host. Each record's ref leads from its place in the plan back to the
 * host operation. Host errors while listing or moving are logged and end up in the returned line.
 */
#include "morvel/cam/tool_blocks.h"

#include <exception>
#include <stdexcept>

#include "morvel/cam/nc_post_tool.h"
#include "morvel/core/log.h"
#include "util/error_trail.h"
#include "util/format.h"

namespace morvel::machining_setup {

namespace cam = host::cam;
namespace gp = morvel::gcode_plan;

std::string _order_by_tool_blocks(const host::Ptr<cam::Setup>& setup) {
    // Copied in full before anything moves, since moves change the positions in the host's list.
    std::vector<host::Ptr<cam::Operation>> tree;
    try {
        auto list = setup->operations();
        const std::size_t n = list->count();
        for (std::size_t i = 0; i < n; ++i) {
            auto op = list->item(i);
            if (!op) throw std::runtime_error("the host gave no operation " + std::to_string(i));
            tree.push_back(op);
        }
    } catch (const std::exception&) {
        log::step_failed("CAM: reading a setup's operations");
        return util::format("not read (%s)", util::error_text(std::current_exception()));
    }
    std::vector<gp::OpRecord> records;
    for (const auto& op : tree) {
        const std::string name = op->name();
        records.push_back({name, std::nullopt, nc_post_tool::_tool_of(op), gp::stage_of(name), op});
    }
    const int before = gp::tree_tool_changes(records);
    const auto order = gp::block_order(records);
    const int after = gp::tree_tool_changes(order);
    // An empty setup also leaves here with 0 against 0, so order.front() below has an element to
    // return.
    if (after >= before) return util::format("%d tool change(s), already minimal", before);
    try {
        // The first operation is the anchor and the others are chained behind it, each placed
        // after one that already stands right. A refusal therefore ends the loop.
        if (order.front().ref != tree.front() && !order.front().ref->moveBefore(tree.front()))
            throw std::runtime_error("the host refused to move " + order.front().name);
        for (std::size_t k = 1; k < order.size(); ++k)
            if (!order[k].ref->moveAfter(order[k - 1].ref))
                throw std::runtime_error("the host refused to move " + order[k].name);
    } catch (const std::exception&) {
        log::step_failed("CAM: moving operations into tool blocks");
        return util::format("%d tool change(s); reorder refused (%s)", before,
                            util::error_text(std::current_exception()));
    }
    return util::format("%d -> %d tool change(s) (interior grouped per tool)", before, after);
}

}  // namespace morvel::machining_setup
