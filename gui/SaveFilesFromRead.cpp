/*
 * Lets the user pick a folder, starting in the image's own, then saves the files of the read map
 * there and shows the resulting message.
 */
#include "gui/SaveFilesFromRead.h"

#include <wx/dirdlg.h>

#include "gui/logic/FileSaving.h"

namespace Tarvelin {

void saveFilesFromRead(wxWindow* parent, UserMessages& messages, const std::wstring& imageName, const SectorMap& map) {
    const size_t slash = imageName.find_last_of(L"/\\");
    // "C:\disks\a.adf" starts the picker in "C:\disks"; a bare file name gives no starting folder.
    const std::wstring start = slash == std::wstring::npos ? std::wstring() : imageName.substr(0, slash);
    wxDirDialog picker(parent, L"Folder for the disk's files (a new folder is made in it unless it is empty)", start,
                       wxDD_DEFAULT_STYLE);
    if (picker.ShowModal() != wxID_OK) return;
    const std::wstring folder = filesFolderIn(picker.GetPath().ToStdWstring(), imageName);
    messages.show(parent, saveFilesOfRead(imageName, map, folder));
}

}  // namespace Tarvelin
