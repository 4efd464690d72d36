#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "codes/PrintJob.h"
#include "core/storage/FileLock.h"

namespace daduz {

// The job files of runtime/profile/print-jobs: "job-<id>.json" with the lock file
// "job-<id>.lock" beside it. Nothing here makes a new job: a job exists only where its
// file is already present; the store resumes, closes, prunes and rewrites such files.
//
// A job is held against other running copies through its lock file (flock on a
// close-on-exec descriptor, so no child keeps it and a crash frees it). A lock file is
// deleted only by a process that holds its lock at that moment, and every locker checks
// that the file it locked is still the one at the name, so two holders never meet.
//
// Marking codes: in the file, the codes of labels already sent are kept as their store
// keys only; a job file that still holds whole codes (labels not sent yet) is written
// sealed with the device key.
class PrintJobStore {
  public:
    static constexpr size_t kMaxFileBytes = 83'886'080;  // 80 MiB
    static constexpr size_t kKeptFinished = 50;
    static constexpr std::string_view kFolder = "runtime/profile/print-jobs";

    struct Loaded {
        std::vector<PrintJob> Jobs;         // newest first
        std::vector<std::string> Problems;  // file name + ": " + message
    };

    explicit PrintJobStore(std::string folder);
    // The program's store under the data root.
    static PrintJobStore Default();
    const std::string& Folder() const { return folder_; }

    std::string FileOf(std::string_view id) const;
    std::string LockOf(std::string_view id) const;
    // Whether a run in another process holds the job's lock right now (its codes are in
    // use); never waits.
    bool RunHeldElsewhere(const std::string& id) const;

    // Holds the job against other processes until Drop, waiting as the cross-process lock
    // does (15 s) while another copy prints it. Holding a held id again does nothing.
    void Hold(const std::string& id) const;
    void Drop(const std::string& id) const;
    // The lock file of a physical print under way, kept by the caller for its time and
    // deleted on release. IoError (LockBusyError) while anyone else holds it; a file an
    // ended process left behind is simply taken.
    FileLock HoldPhysical(const std::string& id) const;

    // Drops the codes of a finished job (in the record), validates and writes atomically.
    void Save(PrintJob& job) const;
    Loaded Load() const;
    // The unfinished jobs nobody else holds; the problems as Load gives them.
    Loaded Offer() const;
    // Drops the codes of finished jobs and deletes all but the 50 newest finished jobs.
    void Prune() const;
    // Replaces, in every stored job, each code that is a key of the map by its value.
    void ForgetPrinted(const std::map<std::string, std::string>& replacements) const;

  private:
    PrintJob Read(const std::string& name) const;

    std::string folder_;
};

}  // namespace daduz
