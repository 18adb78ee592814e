// Work one host call leaves for the next: a call that ends with something
// no caller can see unfinished yet (a transient body still on another
// body's topology) has it finished at the start of the next public call of
// any host object.
#pragma once

namespace host::settle {

// `finish` runs once, at the start of the next public call; asking again
// before then for the same function changes nothing.
void before_next_call(void (*finish)());

// Runs and forgets what was asked for. Every public member calls it first
// (core::Base::enter).
void run_pending();

}  // namespace host::settle
