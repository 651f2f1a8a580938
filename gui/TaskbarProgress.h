#pragma once
// The operating-system seam of the taskbar button's progress display: Windows shows a job's
// progress on the program's taskbar button (windows/); other systems have none (posix/), and
// the progress dialog works the same without it.
#include <memory>

class wxWindow;

namespace Tarvelin {

class TaskbarProgress {
public:
    virtual ~TaskbarProgress() = default;
    virtual void setIndeterminate() = 0;
    virtual void setNormal() = 0;
    virtual void setValue(int value, int end) = 0;
};

// The progress of window's taskbar button, or nothing when the system has none. Call on the
// window thread.
std::unique_ptr<TaskbarProgress> openTaskbarProgress(wxWindow& window);

}  // namespace Tarvelin
