// The text of a STEP file from the library's transferred models: one model
// written a run of records at a time, or many models, each of a part of the
// bodies, written as the text the one model of all of them would give; the
// colour and style records put in an order of their content, so that the same
// design gives the same file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class STEPControl_Writer;

namespace host::fusion::detail {

// Writes the STEP file of the model `writer` has transferred to `path`, the
// same text as the writer's own Write, `run` records at a time (the
// writer's own holds the whole file as lines first). False when the file
// cannot be written or a record fails.
bool write_step_model(STEPControl_Writer& writer, const std::string& path, int run = 4096);

// The STEP writer adds the colour and style records of the parts in the
// order of a map keyed by object addresses, which changes from run to run.
// Those records come last: they are put in an order made from their content
// (each presentation with what it refers to, sorted), and numbered again in
// that order. A text not in the writer's own layout is given back as it is.
std::string fixed_style_order(std::string text);

// A STEP file of many bodies made a part at a time: each part's bodies
// transferred by a writer of its own (its document's free shapes, names and
// colours on, as the export transfers them), its records printed and its
// model let go before the next. The text is the one a single transfer of
// all the bodies in the same order gives once fixed_style_order has put it
// in order: each part's records are numbered on from the part before, the
// records every transfer of a session shares (the application protocol and
// context, the placement every shape's representation stands on) are printed
// once and referred to after, and the style records are kept aside, the
// same colour once, and put in order at the end. Each piece of the file goes
// to `put` as soon as it is made; the style records (a few hundred bytes a
// body) are all that is held.
class StepParts {
public:
    explicit StepParts(std::function<void(std::string_view)> put);
    ~StepParts();
    StepParts(const StepParts&) = delete;
    StepParts& operator=(const StepParts&) = delete;

    // Prints the records of the next part, whose bodies `part` has
    // transferred. False when its model is laid out otherwise than the
    // writer lays out a transfer of free shapes (the text of one model of
    // all the bodies cannot then be made from the parts: the file so far is
    // to be dropped and written from that model). Throws std::runtime_error
    // when a record cannot be written.
    bool add(STEPControl_Writer& part);
    // Prints the style records in their order and the end of the file.
    void finish();

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace host::fusion::detail
