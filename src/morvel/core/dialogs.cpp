/*
 * Reads typed values out of a command dialog's inputs and makes a few changes to the dialog
 * itself. The readers share one lookup by id followed by a cast to the expected input kind, so a
 * missing input and one of another kind both give none. The overloads with a fallback build on
 * those, and an adapter passes the optional readers to build_choices, which thus needs no dialog
 * types. No state is kept between calls.
 */
#include "morvel/core/dialogs.h"

#include <filesystem>
#include <system_error>

#include "morvel/core/log.h"
#include "util/paths.h"

namespace morvel::dialogs {

namespace core = host::core;

// A null collection gives null here, so the readers below need no check of their own.
Ptr<core::CommandInput> input(const Inputs& inputs, std::string_view id) {
    return inputs ? inputs->itemById(id) : nullptr;
}

std::optional<double> value_of(const Inputs& inputs, std::string_view id) {
    if (auto v = core::ValueCommandInput::cast(input(inputs, id))) return v->value();
    return std::nullopt;
}
// The fallback stands in only for an absent value: a field holding 0 with fallback 1.8 gives 0,
// not 1.8.
double value_of(const Inputs& inputs, std::string_view id, double fallback) {
    return value_of(inputs, id).value_or(fallback);
}

std::optional<bool> check_of(const Inputs& inputs, std::string_view id) {
    if (auto b = core::BoolValueCommandInput::cast(input(inputs, id))) return b->value();
    return std::nullopt;
}
bool check_of(const Inputs& inputs, std::string_view id, bool fallback) {
    return check_of(inputs, id).value_or(fallback);
}

std::optional<int> count_of(const Inputs& inputs, std::string_view id) {
    if (auto s = core::IntegerSpinnerCommandInput::cast(input(inputs, id))) return s->value();
    return std::nullopt;
}
int count_of(const Inputs& inputs, std::string_view id, int fallback) {
    return count_of(inputs, id).value_or(fallback);
}

std::optional<std::string> choice_of(const Inputs& inputs, std::string_view id) {
    auto d = core::DropDownCommandInput::cast(input(inputs, id));
    auto item = d ? d->selectedItem() : nullptr;
    // A drop-down with nothing selected reads the same as a missing one.
    if (!item) return std::nullopt;
    return item->name();
}
std::string choice_of(const Inputs& inputs, std::string_view id, const std::string& fallback) {
    return choice_of(inputs, id).value_or(fallback);
}

std::optional<std::string> text_of(const Inputs& inputs, std::string_view id) {
    if (auto s = core::StringValueCommandInput::cast(input(inputs, id))) return s->value();
    return std::nullopt;
}

// Entities come in selection order; a selection whose entity is null is skipped, so the result can
// be shorter than selectionCount().
std::vector<Ptr<core::Base>> picks_of(const Inputs& inputs, std::string_view id) {
    std::vector<Ptr<core::Base>> out;
    auto s = core::SelectionCommandInput::cast(input(inputs, id));
    if (!s) return out;
    for (int i = 0; i < s->selectionCount(); ++i)
        if (auto e = s->selection(i)->entity()) out.push_back(e);
    return out;
}

namespace {

class DialogSource final : public build_choices::ChoiceSource {
public:
    explicit DialogSource(const Inputs& inputs) : inputs_(inputs) {}
    bool present() const override { return inputs_ != nullptr; }
    std::optional<double> value(std::string_view id) const override { return value_of(inputs_, id); }
    std::optional<bool> check(std::string_view id) const override { return check_of(inputs_, id); }
    std::optional<int> count(std::string_view id) const override { return count_of(inputs_, id); }
    std::optional<std::string> choice(std::string_view id) const override { return choice_of(inputs_, id); }
    std::optional<std::string> text(std::string_view id) const override { return text_of(inputs_, id); }

private:
    // Held by reference, so the source must not outlive the caller's inputs; read_build_choices
    // uses it as a temporary within one call.
    const Inputs& inputs_;
};

}  // namespace

build_choices::BuildChoices read_build_choices(const Inputs& inputs) {
    return build_choices::read_choices(DialogSource(inputs));
}

void _add_banner(const Inputs& inputs) {
    log::best_effort("Dialog banner", [&] {
        const auto banner = util::resources_dir() / "banner.png";
        std::error_code ec;
        // With the error_code form a path that cannot be examined counts as no banner instead of
        // throwing.
        if (!std::filesystem::is_regular_file(banner, ec)) return;
        auto image = inputs->addImageCommandInput("bannerImage", "", banner.string());
        if (image) image->isFullWidth(true);
    });
}

namespace {

// Depth-first walk: groups and tabs are entered through their children, so values nested at any
// depth are reached.
void walk_values(const Inputs& inputs, std::string_view code) {
    // Also ends the recursion for a group or tab whose children are null.
    if (!inputs) return;
    const std::size_t n = inputs->count();
    for (std::size_t i = 0; i < n; ++i) {
        auto in = inputs->item(i);
        if (auto v = core::ValueCommandInput::cast(in)) {
            // An empty unit marks a plain number, which must stay without one.
            if (!v->unitType().empty()) v->unitType(code);
        } else if (auto g = core::GroupCommandInput::cast(in)) {
            walk_values(g->children(), code);
        } else if (auto t = core::TabCommandInput::cast(in)) {
            walk_values(t->children(), code);
        }
    }
}

}  // namespace

void _set_all_value_units(const Inputs& inputs, std::string_view code) { walk_values(inputs, code); }

}  // namespace morvel::dialogs
