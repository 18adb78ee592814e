// Where the road commands (build, cutlist, prepare-cam, post-gcode, price)
// keep their files, one rule for all five (the README's "Where files go");
// photoshoot and snapshot keep the user's home, settings and log and follow
// the rest (the lock, the record, the earlier run's files):
//  - HOME is OUTDIR/home, so that what the commands write into the user's
//    Documents lands inside OUTDIR;
//  - the log is OUTDIR/logs unless MORVEL_LOG_DIR names another folder;
//  - the user's settings are read where MORVEL_SETTINGS_DIR or the user's
//    own home says (~/Documents/Morvel_Settings), never written: the run
//    works on a copy in OUTDIR/settings (the price book among them);
//  - a refused run leaves nothing it made: the folders and files it added
//    to OUTDIR are removed, and OUTDIR itself when the run made it;
//  - one run at a time: a run holds OUTDIR/.morvel-run.lock while it
//    lasts, and a second run into that OUTDIR is refused in one line;
//  - a run notes each file it writes in OUTDIR/.morvel/run-files.txt before
//    the file is put in place, and removes that record when it ends;
//  - a run that did not finish (stopped by a signal, killed, the machine
//    gone) left its lock file and its record behind, and may have left
//    temporaries: the next run says so in one line, removes the temporaries
//    and the files the record names (those written since that run began)
//    and writes its files anew.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>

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

    // A refused run: removes what it added to OUTDIR (OUTDIR too when it
    // made it); a failure to remove is said on `err`.
    void refused(std::ostream& err) const;

    // Re-runs: a run that ends (not refused) notes the files it wrote in
    // OUTDIR/.morvel/SUB-files.txt. A command calls this once it is past its
    // refusals, before it writes: the files the earlier run of the same
    // command wrote, still as that run left them, are removed (and the
    // folders they leave empty), said in one line on `out` ("OUTDIR X held
    // an earlier cutlist run: its 24 files removed"), so that no reader of
    // the folder takes two jobs' sheets, pages or programs for one.
    void clear_earlier(std::ostream& out) const;

    // A run that failed once it had begun writing (a document or program
    // not written: a full disk, a file past its size limit): the files it
    // wrote into OUTDIR (its settings copy and log aside) would not agree
    // with each other, and are removed with the folders they leave empty,
    // said in one line on `err` ("morvel-host cutlist: the run failed (WHY):
    // its 21 files removed, so that no part of the job is taken for the
    // whole"). The number of files removed.
    std::size_t failed(const std::string& why, std::ostream& err) const;

private:
    explicit RoadPlaces(util::FolderLock lock) : lock_(std::move(lock)) {}
    // The clean-up of a run stopped by a signal: the files it wrote into
    // OUTDIR (its settings copy and log aside) and the folders it made for
    // them are removed, so that no half set is read as a job.
    struct StopNote {
        std::size_t token = 0;
        StopNote() = default;
        StopNote(StopNote&& o) noexcept : token(o.token) { o.token = 0; }
        StopNote& operator=(StopNote&&) = delete;
        ~StopNote() { util::forget_stop_action(token); }
    };
    StopNote stop_;
    // Says what an unfinished run left in OUTDIR and removes its temporaries
    // and the files its record names.
    void clear_unfinished(const std::filesystem::path& outdir, std::ostream& err) const;
    util::FolderLock lock_;
    std::filesystem::path outdir_, user_settings_;
    std::string sub_;
    bool made_outdir_ = false;
    std::set<std::filesystem::path> before_;  // OUTDIR's entries before the run
    // Notes each file the run puts in place in its record as it goes, and
    // writes the run's list of files when the run ends, unless refused;
    // destroyed before the lock is let go.
    struct Ending {
        std::filesystem::path outdir;
        std::string sub;
        std::map<std::filesystem::path, std::filesystem::file_time_type> entry;  // the files at entry
        std::filesystem::file_time_type started{};  // the lock file's time when taken
        std::set<std::filesystem::path> folders;     // the folders below outdir at entry
        bool refused = false;
        std::size_t watch = 0;
        std::mutex mutex;
        int record = -1;                       // the open record, once a file was noted
        std::set<std::filesystem::path> noted;  // relative to outdir
        // Notes `file` in the record when it is one of the job's files; ""
        // or why it cannot.
        std::string note(const std::filesystem::path& file);
        // Stops noting, closes the record and removes it.
        void close_record();
        ~Ending();
    };
    std::unique_ptr<Ending> ending_;
};

}  // namespace driver
