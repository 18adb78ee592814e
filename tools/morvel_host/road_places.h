// Where the road commands (build, cutlist, prepare-cam, post-gcode, price)
// keep their files, one rule for all five (the README's "Where files go");
// photoshoot and snapshot keep the user's home, settings and log and follow
// the rest (the lock, the record, the earlier run's files):
//  - HOME is OUTDIR/home, so that what the commands write into the user's
//    Documents lands inside OUTDIR;
//  - the log is OUTDIR/logs unless MORVEL_LOG_DIR names another folder;
//  - the user's settings are read where MORVEL_SETTINGS_DIR or the user's
//    own home says (~/Documents/Morvel_Settings), never written: the run
//    works on a copy in OUTDIR/settings of the files the commands read (the
//    price book among them), never of OUTDIR itself when the settings
//    folder holds it; a settings folder named inside OUTDIR is that copy
//    already;
//  - OUTDIR's own folders and files (.morvel, the lock, settings, home,
//    logs) that are a symbolic link or not of their kind, and the lock, the
//    record and the lists when another name shares them (a hard link) or
//    they are longer than any run writes, refuse the run in one line,
//    before anything is written;
//  - every write below OUTDIR is made from OUTDIR's own descriptor one
//    folder at a time, never through a link (util::hold_outdir): a folder
//    on the way that is a link, even one swapped in while the run goes on,
//    fails that write, named;
//  - a refused run leaves nothing it made: the files it wrote and the
//    folders it made (once they are empty: another run's OUTDIR put inside
//    meanwhile stays whole), and OUTDIR itself when the run made it;
//  - one run at a time: a run holds OUTDIR/.morvel-run.lock while it
//    lasts, and a second run into that OUTDIR is refused in one line; a
//    folder below OUTDIR that holds a lock or a .morvel of its own is
//    another run's OUTDIR, and no removal reaches into it;
//  - a run notes each file it writes in OUTDIR/.morvel/run-files.txt,
//    with what shows it is that file (its size, time, a hash of its bytes
//    and its inode), before the file is put in place, and each temporary
//    its writers make (by its name before it is made, by its inode once
//    made, so that a kill at any moment leaves none the record does not
//    name); the record is made before anything else, its first line the
//    time it began, and removed once the run's list
//    (OUTDIR/.morvel/SUB-files.txt, the same lines) is written;
//  - a run removes only a file it wrote and can show is unchanged since,
//    reached from OUTDIR through no symbolic link (and, for a record, not
//    last changed before that record began); any other file a record or
//    a list names is kept and named ("kept: notes.txt, not written by an
//    earlier run"), and never written over: a write to it fails, saying
//    what to do;
//  - a run that did not finish (stopped by a signal, killed, the machine
//    gone) left its lock file and its record behind, and may have left
//    temporaries: the next run says so in one line, removes the
//    temporaries and the files of the record it can show are that run's
//    (a temporary named only before it was made: a regular file of no
//    other name, or an empty folder, made after the record began, its name
//    carrying that run's process), and writes its files anew; a name that
//    looks like a temporary is no proof, and nothing the record does not
//    name is removed;
//  - another command's job in OUTDIR is said in one line and kept: no file
//    of it is removed or written over (such a write fails, and the run with
//    it).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "util/files.h"

namespace driver {

// The lock file of a run in OUTDIR. No listing of a run's files counts it.
inline constexpr const char* RUN_LOCK_NAME = ".morvel-run.lock";
// The record of the files of the run at work, below OUTDIR.
inline constexpr const char* RUN_RECORD_NAME = ".morvel/run-files.txt";

// Where a run's home, settings and log are: in OUTDIR (the road commands),
// or where the user keeps them (the commands that write their pictures into
// OUTDIR and nothing of a job beside them: photoshoot, snapshot).
enum class Places { own, user };

class RoadPlaces {
public:
    // Makes OUTDIR and takes its lock; with Places::own copies the user's
    // settings folder into OUTDIR/settings and points HOME,
    // MORVEL_SETTINGS_DIR and MORVEL_LOG_DIR there. None, with one line
    // "morvel-host <sub>: ..." on `err` (and nothing left behind), when
    // OUTDIR cannot be made or the settings cannot be copied, or when another
    // run holds OUTDIR.
    static std::optional<RoadPlaces> enter(const std::filesystem::path& outdir, const std::string& sub,
                                           std::ostream& err, Places places = Places::own);

    // The user's settings folder the run read (it may not exist).
    const std::filesystem::path& user_settings() const { return user_settings_; }

    // A refused run: removes the files it wrote and the folders it added
    // to OUTDIR (OUTDIR too when it made it); a failure to remove is said on
    // `err`.
    void refused(std::ostream& err) const;

    // Re-runs: a run that ends (not refused) notes the files it wrote in
    // OUTDIR/.morvel/SUB-files.txt. A command calls this once it is past its
    // refusals, before it writes: the files the earlier run of the same
    // command wrote, still as that run left them, are removed (and the
    // folders they leave empty), said in one line on `out` ("OUTDIR X held
    // an earlier cutlist run: its 24 files removed"), so that no reader of
    // the folder takes two jobs' sheets, pages or programs for one. Those
    // changed since, or not shown to be that run's, are kept and named in
    // one more line; another command's job found there is said in one line
    // ("OUTDIR X holds a post-gcode job (18 files): kept, and no file of it
    // is written over").
    void clear_earlier(std::ostream& out) const;

    // A run that failed once it had begun writing (a document or program
    // not written: a full disk, a file past its size limit): the files it
    // wrote into OUTDIR (its settings copy and log aside) would not agree
    // with each other, and are removed with the folders they leave empty,
    // said in one line on `err` ("morvel-host cutlist: the run failed (WHY):
    // its 21 files removed, so that no part of the job is taken for the
    // whole"). The number of files removed.
    std::size_t failed(const std::string& why, std::ostream& err) const;

    // A run that ended with an error once it had begun writing (its reason
    // said already): removes the files it wrote as failed() does, said in
    // one line when there were any. Nothing for a status of 0.
    void ended(int status, std::ostream& err) const;

    // The run's own files so far, each with its proof (relative to OUTDIR).
    struct Noted;

    // The run finishes: its list written, its record removed, its lock let
    // go (unless a stop has begun: the stop then ends the process).
    ~RoadPlaces();
    RoadPlaces(RoadPlaces&&) noexcept;
    RoadPlaces& operator=(RoadPlaces&&) = delete;

private:
    explicit RoadPlaces(util::FolderLock lock) : lock_(std::move(lock)) {}
    // OUTDIR held for the writers (util::hold_outdir) while the run lasts.
    struct Hold {
        std::size_t token = 0;
        Hold() = default;
        Hold(Hold&& o) noexcept : token(o.token) { o.token = 0; }
        Hold& operator=(Hold&& o) noexcept {
            if (this != &o) util::let_go_outdir(token), token = o.token, o.token = 0;
            return *this;
        }
        ~Hold() { util::let_go_outdir(token); }
    };
    // The clean-up of a run stopped by a signal: the files it wrote into
    // OUTDIR (its settings copy and log aside) that are still as it wrote
    // them are removed, so that no half set is read as a job.
    struct StopNote {
        std::size_t token = 0;
        StopNote() = default;
        StopNote(StopNote&& o) noexcept : token(o.token) { o.token = 0; }
        StopNote& operator=(StopNote&&) = delete;
        ~StopNote() { util::forget_stop_action(token); }
    };
    StopNote stop_;
    // Refuses OUTDIR's own folders and files that are not of their kind:
    // the reason, or "".
    std::string own_places_problem(Places places) const;
    // Says what an unfinished run left in OUTDIR and removes the temporaries
    // and the files its record names that are still as it left them; the
    // reason the run is refused ("" when it goes on).
    std::string clear_unfinished(const std::filesystem::path& outdir, std::ostream& err) const;
    // Notes the jobs of other commands' lists whose files are still theirs.
    void find_other_jobs();
    mutable util::FolderLock lock_;  // let go by refused() too
    Hold hold_;
    std::filesystem::path outdir_, user_settings_;
    std::string sub_;
    bool made_outdir_ = false;
    std::shared_ptr<Noted> noted_;
    // Other commands' jobs found in OUTDIR: the command, its files.
    std::vector<std::pair<std::string, std::size_t>> other_jobs_;
    // Notes each file the run puts in place in its record as it goes, and
    // writes the run's list of files when the run ends, unless refused;
    // destroyed before the lock is let go.
    struct Ending {
        std::shared_ptr<Noted> noted;
        std::string sub;
        bool refused = false;
        bool cleared = false;  // the earlier run's list was read
        std::size_t watch = 0, temporaries = 0;
        ~Ending();
    };
    std::unique_ptr<Ending> ending_;
};

}  // namespace driver
