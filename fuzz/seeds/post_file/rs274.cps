// A post processor of the headless host: generic RS-274 for 3-axis mills
// and routers, written as the LinuxCNC post is (see linuxcnc.cps), into .nc
// files.
description = "Generic RS-274 mill";
vendor = "Morvel host";
extension = "nc";
capabilities = "milling";
