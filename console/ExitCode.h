#pragma once

namespace Tarvelin {

// Process exit codes, so scripts can tell a failed job from a good one.
enum class ExitCode : int {
    Success = 0,         // the job succeeded (also the usage text without arguments)
    Failed = 1,          // port, board, file or abort
    NoJob = 2,           // a command line that names no job
    AcceptedErrors = 3,  // completed with errors the user accepted (partial read, verify errors)
};

}  // namespace Tarvelin
