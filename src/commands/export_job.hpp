#pragma once

// An export's or a collect's job: taken from the host's job registry, with the cancel flag
// the engine polls, which the job's stop raises.
//
//     const ExportJob job(jobs, JobKind::Export);
//     render(..., job.flag.flag());

#include "commands/jobs.hpp"
#include "export_engine/cancellation.hpp"

namespace folio_harbor::commands {

class ExportJob {
    struct Raise {
        const export_engine::CancellationToken::JobFlag* flag;
        void operator()() const noexcept { flag->cancel(); }
    };

public:
    ExportJob(JobRegistry& jobs, JobKind kind)
        : job(jobs.start(kind)),
          flag(export_engine::CancellationToken::JobFlag::detached()),
          relay_(job.token(), Raise{&flag}) {}

    Job job;
    export_engine::CancellationToken::JobFlag flag;

private:
    // Declared last, so it is gone before the flag it raises.
    std::stop_callback<Raise> relay_;
};

}  // namespace folio_harbor::commands
