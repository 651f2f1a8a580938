#include "gui/ReadFileNameCheck.h"

#include <wx/textctrl.h>

#include "base/FileSystem.h"
#include "gui/ReadFromDiskPage.h"
#include "gui/UserMessages.h"
#include "gui/logic/ImageFileNames.h"

namespace Tarvelin {

bool settleReadFileName(CReadFromDiskPage& page, UserMessages& messages) {
    // "Read many disks" names each image after its volume with the format's ending: the name
    // given only points at the folder.
    if (page.manyDisks()) return true;
    const std::wstring name = page.getFileName();
    const std::optional<std::wstring> fitting = fittingReadName(name, page.formatIndex());
    if (!fitting) return true;
    const bool exists = lookAtFile(*fitting).kind != FileKind::Missing;
    if (messages.ask(&page, readNameQuestion(name, *fitting, page.formatIndex(), exists)) != MessageAnswer::Ok) return false;
    if (auto* edit = dynamic_cast<wxTextCtrl*>(page.FindWindow(CReadFromDiskPage::FileNameEdit))) edit->ChangeValue(*fitting);
    return true;
}

}  // namespace Tarvelin
