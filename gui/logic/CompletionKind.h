#pragma once
// Which picture the completion dialog shows at the successful end of a job.
namespace Tarvelin {

enum class CompletionKind : int {
    ReadComplete = 0,     // read into an ADF file, every checksum good
    ReadPartial = 1,      // the file was saved, but may hold checksum errors, missing or invalid data
    ScpReadComplete = 2,  // the SCP file was made; flux files carry no error information
    WriteVerified = 3,    // the file was written successfully
    WriteWithErrors = 4,  // written with verify errors; the disk may not read correctly
    WriteUnverified = 5,  // written with verification off: nobody knows whether it reads back
};

inline constexpr int CompletionKindCount = 6;

}  // namespace Tarvelin
