// Cuts made once: a cut of the same shape by the same tools is copied from
// the first one's result, on topology of its own (the same bytes as a cut
// made again, at a fraction of its time).
#pragma once

#include <functional>
#include <vector>

#include <TopoDS_Shape.hxx>

namespace host::fusion::detail {

struct MemoCut {
    TopoDS_Shape result;
    TopoDS_Shape target_after;    // the target as the cut left it (for the body's undo)
    std::vector<double> volumes;  // per solid of the result
};

// The cut of `target` by `tools`: copied from a cut of the same inputs made
// before, else made by `cut` (which may throw) and kept.
MemoCut memo_cut(const TopoDS_Shape& target, const std::vector<TopoDS_Shape>& tools,
                 const std::function<TopoDS_Shape()>& cut);

// Lets go of every cut kept (their memory goes back); a cut after is made
// anew and kept again.
void forget_cuts();

}  // namespace host::fusion::detail
