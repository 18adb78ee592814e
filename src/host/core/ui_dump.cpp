/*
 * Turns the host's user interface and a command's inputs into plain text with a fixed field order,
 * so that a test can compare it whole or in part. toolbar_dump() walks workspaces, tabs and panels
 * and then the command definitions, handing each panel to dump_panel(). input_tree_dump() writes
 * one line of command settings and leaves the rows to dump_inputs(), which calls itself for nested
 * inputs. The helpers append to one string passed by reference, so the order of calls is the order
 * of the text.
 */
#include "host/core/ui_dump.h"

#include "host/core/application.h"
#include "host/core/user_interface.h"
#include "util/pyvalue.h"

// The dumps read the host's own state, not its public members, so that they
// neither count as host calls nor meet the fault rules of a test.

namespace host::test {

using namespace host::core;

namespace {
std::string q(std::string_view s) { return util::repr(s); }
std::string b(bool v) { return flag_text(v); }

// `indent` is a literal prefix and not only spaces: toolbar_dump() passes "  (no tab) " for loose
// panels, and their control lines then repeat it.
void dump_panel(std::string& out, const Ptr<ToolbarPanel>& p, const std::string& indent) {
    out += indent + "panel " + p->test_name() + " " + q(p->name_raw()) + "\n";
    for (const auto& c : p->controls_raw()->items())
        out += indent + "  control " + c->test_name() + " promoted=" + b(c->promoted_raw()) + "\n";
}

// `table` is non-null only when `inputs` are the direct children of a table. Their parent then
// carries the cell, as in "T[0,1]" for a child at 0,1 of table T, or "[unplaced]" when the table
// has no position for the input.
void dump_inputs(std::string& out, const Ptr<CommandInputs>& inputs, const std::string& parent,
                 const Ptr<TableCommandInput>& table) {
    for (const auto& in : inputs->items()) {
        std::string where = parent;
        if (table) {
            if (auto pos = table->position_of(in.get()))
                where += "[" + std::to_string(pos->first) + "," + std::to_string(pos->second) + "]";
            else
                where += "[unplaced]";
        }
        std::string line = "input " + in->test_name() + " kind=" + q(in->kind_text()) + " parent=" + where +
                           " label=" + q(in->name_raw()) + " " + in->dump_fields() + " visible=" + b(in->visible_raw());
        // Enabled state and full width appear only when they differ from the usual, while
        // visibility is written on each row.
        if (!in->enabled_raw()) line += " enabled=no";
        if (in->full_width_raw()) line += " fullWidth=yes";
        line += " tooltip=" + q(in->tooltip_raw());
        out += line + "\n";
        // The row is written before its children, which gives depth-first order. The cast yields
        // null for an input that is not a table, so a group's children get a plain parent name.
        if (auto kids = in->child_inputs())
            dump_inputs(out, kids, in->test_name(), std::dynamic_pointer_cast<TableCommandInput>(in));
    }
}
}  // namespace

std::string toolbar_dump() {
    auto ui = Application::instance()->ui_raw();
    auto active = ui->active_workspace_raw();
    std::string out;
    for (const auto& ws : ui->workspaces_raw()->items()) {
        // The active workspace is found by comparing pointers, so at most the one matching entry
        // is marked.
        out += "workspace " + ws->test_name() + " " + q(ws->name_raw()) + (ws == active ? " active" : "") + "\n";
        for (const auto& t : ws->tabs()) {
            out += "  tab " + t->test_name() + " " + q(t->name_raw()) + "\n";
            for (const auto& p : t->panels()) dump_panel(out, p, "    ");
        }
        for (const auto& p : ws->loose_panels()) dump_panel(out, p, "  (no tab) ");
    }
    out += "definitions\n";
    for (const auto& d : ui->definitions_raw()->items()) {
        out += "  definition " + d->test_name() + " " + q(d->name_raw()) + " resourceFolder=" + q(d->folder_raw()) +
               " commandCreated=" + std::to_string(d->created_raw().count());
        // The tool clip is left out when empty, unlike the resource folder, which is printed even
        // then.
        if (!d->tool_clip_raw().empty()) out += " toolClip=" + q(d->tool_clip_raw());
        out += "\n";
    }
    out += "context menu handlers=" + std::to_string(ui->marking_raw().count()) + "\n";
    return out;
}

std::string input_tree_dump(const Ptr<Command>& cmd) {
    if (!cmd) return "no command\n";
    std::string out = "command " + cmd->id();
    // An unset size prints as "none", a set one as "(300, 200)", so a size of zero stays distinct
    // from no size.
    auto size = [](const std::optional<std::pair<int, int>>& s) {
        return s ? "(" + std::to_string(s->first) + ", " + std::to_string(s->second) + ")" : std::string(none_text);
    };
    // The handler counts stand in the fixed order execute, input changed, validate, destroy:
    // "1/2/0/1" means two input-changed handlers and no validate handler.
    out += " open=" + b(cmd->is_open()) + " okVisible=" + b(cmd->ok_visible_raw()) +
           " executedWhenPreEmpted=" + b(cmd->executed_when_preempted_raw()) + " minimumSize=" + size(cmd->minimum_size()) +
           " initialSize=" + size(cmd->initial_size()) + " category=" + q(cmd->category_raw()) +
           " helpFile=" + q(cmd->help_file_raw()) + " handlers=" + std::to_string(cmd->execute_raw().count()) + "/" +
           std::to_string(cmd->input_changed_raw().count()) + "/" + std::to_string(cmd->validate_raw().count()) + "/" +
           std::to_string(cmd->destroy_raw().count()) + "\n";
    // Top-level inputs have no parent input, so their rows name "dialog" as the parent.
    dump_inputs(out, cmd->inputs_raw(), "dialog", nullptr);
    return out;
}

}  // namespace host::test
