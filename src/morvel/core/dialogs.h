// Reading a command dialog's inputs by id, and the two dialog helpers every
// command dialog shares: the product banner across the top and the re-uniting
// of length inputs.
//
// A reader gives none when the dialog holds no input of that id, or one of
// another kind (the typed cast gives none), or, for a drop-down, nothing is
// selected; `inputs` may itself be none. The forms with a fallback give the
// fallback in those cases. Nothing here throws on a missing input.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/base.h"
#include "host/core/inputs.h"
#include "morvel/pure/plans/build_choices.h"

namespace morvel::dialogs {

using host::Ptr;
using Inputs = Ptr<host::core::CommandInputs>;

// The input of that id, or none.
Ptr<host::core::CommandInput> input(const Inputs& inputs, std::string_view id);

// A value input's value (cm for lengths).
std::optional<double> value_of(const Inputs& inputs, std::string_view id);
double value_of(const Inputs& inputs, std::string_view id, double fallback);
// A check box's value.
std::optional<bool> check_of(const Inputs& inputs, std::string_view id);
bool check_of(const Inputs& inputs, std::string_view id, bool fallback);
// An integer spinner's value.
std::optional<int> count_of(const Inputs& inputs, std::string_view id);
int count_of(const Inputs& inputs, std::string_view id, int fallback);
// The name of a drop-down's selected item.
std::optional<std::string> choice_of(const Inputs& inputs, std::string_view id);
std::string choice_of(const Inputs& inputs, std::string_view id, const std::string& fallback);
// A text input's value, as typed.
std::optional<std::string> text_of(const Inputs& inputs, std::string_view id);
// The entities picked in a selection input, in pick order (none skipped).
std::vector<Ptr<host::core::Base>> picks_of(const Inputs& inputs, std::string_view id);

// The build dialog's choices, read once (build_choices::read_choices over
// this dialog; none there is no dialog: every choice its fallback).
build_choices::BuildChoices read_build_choices(const Inputs& inputs);

// Puts the product banner (resources/banner.png) at the top of a dialog as a
// full-width image input "bannerImage" when the file exists. Never throws; a
// banner that cannot be placed leaves a warning in the log.
void _add_banner(const Inputs& inputs);

// Re-units every length value input of a dialog, inside groups and tabs too
// ("mm", "cm" or "in"); the values stay in centimetres, unitless inputs are
// left alone.
void _set_all_value_units(const Inputs& inputs, std::string_view code);

}  // namespace morvel::dialogs
