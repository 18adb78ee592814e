// What a run puts in place: every writer of a final file tells the watchers
// of the path before the file is renamed there, so that a run that keeps a
// record of its files (to remove them when it is stopped or when a later
// run finds it unfinished) is never behind its folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace util {

// A watcher is told the absolute path of a file about to be put in place
// and the file that is about to become it (its bytes written whole, renamed
// there next; empty when the writer has none to show); it returns "" or why
// it cannot note the file. The write then fails with that reason and
// nothing is put in place.
using WriteWatcher = std::function<std::string(const std::filesystem::path& path, const std::filesystem::path& from)>;

// Adds a watcher; the token forgets it.
std::size_t watch_writes(WriteWatcher watcher);
void unwatch_writes(std::size_t token);

// Tells every watcher of `path` (made absolute) and of `from`, the written
// file the rename puts there; "" when each noted it, else the first reason
// given. Called by every writer just before the rename that puts a file in
// place. Never throws.
std::string about_to_place(const std::filesystem::path& path, const std::filesystem::path& from);

// A watcher of temporaries is told the absolute path of each temporary file
// or folder a writer is about to make (`made` false: its name, which
// carries the process id and a counter, so that the record of the run
// names it before it exists) and again once it has made it anew
// (util::note_temporary, `made` true), so that a run can record it as its
// own: a later run removes a temporary only when the record of the run that
// made it names it so. A run killed between the making and the second
// note leaves a temporary its record names only as about to be made.
using TemporaryWatcher = std::function<void(const std::filesystem::path& path, bool made)>;
std::size_t watch_temporaries(TemporaryWatcher watcher);
void unwatch_temporaries(std::size_t token);
// Called by every writer just before it makes a temporary: waits for the
// stop to end the process when one has begun (nothing is made after the
// stop's clean-up), then tells every watcher of temporaries of `path`; a
// watcher never throws.
void temporary_coming(const std::filesystem::path& path);
// Tells every watcher of temporaries of `path`, made now; a watcher never throws.
void temporary_made(const std::filesystem::path& path);

}  // namespace util
