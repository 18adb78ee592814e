#include "morvel/core/state.h"

namespace morvel::state {

// The one list of every slot that stop empties; a new slot is added here.
void reset_slots() {
    // The start-up slots, in the order start-up fills them.
    _cmd_def.reset();
    _btn_control.reset();
    _panel.reset();
    _takeoff_tool_def.reset();
    _takeoff_btn_control.reset();
    _photoshoot_cmd_def.reset();
    _photoshoot_btn_control.reset();
    _imagery_tool_def.reset();
    _render_btn_control.reset();
    _palette_tool_def.reset();
    _theme_btn_control.reset();
    _cam_cmd_def.reset();
    _cam_btn_control.reset();
    _turnover_tool_def.reset();
    _flip_btn_control.reset();
    _flip_now_cmd_def.reset();
    _marking_menu_handler.reset();
    _quote_tool_def.reset();
    _pricing_btn_control.reset();
    _shop_editor_def.reset();
    _standards_btn_control.reset();
    _nc_post_tool_def.reset();
    _gcode_btn_control.reset();
    // The slots the commands keep, in the order they are declared.
    _flip_now_tokens.clear();
    _takeoff_combo_keys.clear();
    _last_nest_margin_cm.reset();
    _pricing_labels.clear();
    _photoshoot_points.clear();
    _photoshoot_aims.clear();
    _photoshoot_layout.reset();
    _photoshoot_home_cam.reset();
    _render_rows.clear();
    _render_refs.clear();
    _room_data.reset();
    _batch_ref_centroid.reset();
    // The handler list last, emptied in place (the same list object stays).
    _handlers.clear();
}

}  // namespace morvel::state
