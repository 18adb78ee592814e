// A post processor of the headless host: RS-274 for LinuxCNC mills. The host
// reads the lines below (key = value;); the G-code comes from the host's own
// writer: "%", the program number and comment as comments, G17 G90 G40 G49
// G80, G21 or G20, one tool block per tool (T<n> M6, G43 H<n>, M3 S<rpm>),
// the moves, M5 M30 and "%".
description = "LinuxCNC mill (RS-274)";
vendor = "LinuxCNC";
extension = "ngc";
capabilities = "milling";
