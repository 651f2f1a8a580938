#pragma once
// The read page's Start, before the job: a file name whose ending does not fit the format
// chosen is put right, when the user agrees, or the read does not start.
namespace Tarvelin {

class CReadFromDiskPage;
class UserMessages;

// True when the read may start under the page's file name (which may have been put right).
bool settleReadFileName(CReadFromDiskPage& page, UserMessages& messages);

}  // namespace Tarvelin
