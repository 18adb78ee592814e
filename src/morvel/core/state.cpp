#include "morvel/core/state.h"

namespace morvel::state {

void reset_slots() {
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
    _handlers.clear();
}

}  // namespace morvel::state
