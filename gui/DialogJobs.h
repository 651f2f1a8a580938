#pragma once
// The disk jobs as the progress dialog runs them: on its worker thread, reaching the main
// dialog, its pages and the progress dialog only through the progress dialog's hand-over to
// the window thread.
namespace Tarvelin {

class CRunningDlg;
class CTarvelinWinDlg;

void runReadJob(CTarvelinWinDlg& main, CRunningDlg& progress);
void runWriteJob(CTarvelinWinDlg& main, CRunningDlg& progress);

}  // namespace Tarvelin
