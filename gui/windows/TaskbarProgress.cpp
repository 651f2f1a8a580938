// The taskbar button's progress through wx's wrapper of ITaskbarList3, absent where the
// system has no such COM class.
#include "gui/TaskbarProgress.h"

#include <wx/taskbarbutton.h>
#include <wx/window.h>

namespace Tarvelin {
namespace {

class TaskbarButtonProgress : public TaskbarProgress {
public:
    explicit TaskbarButtonProgress(std::unique_ptr<wxTaskBarButton> button) : button_(std::move(button)) {}
    void setIndeterminate() override { button_->SetProgressState(wxTASKBAR_BUTTON_INDETERMINATE); }
    void setNormal() override { button_->SetProgressState(wxTASKBAR_BUTTON_NORMAL); }
    void setValue(int value, int end) override {
        button_->SetProgressRange(end);
        button_->SetProgressValue(value);
    }

private:
    std::unique_ptr<wxTaskBarButton> button_;
};

}  // namespace

std::unique_ptr<TaskbarProgress> openTaskbarProgress(wxWindow& window) {
    std::unique_ptr<wxTaskBarButton> button(wxTaskBarButton::New(&window));
    if (!button) return nullptr;
    return std::make_unique<TaskbarButtonProgress>(std::move(button));
}

}  // namespace Tarvelin
