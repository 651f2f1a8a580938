#pragma once
// The dialog program's message boxes, behind an interface so the window tests can see what
// the user would be told without a modal box stopping them.
#include <string>

class wxWindow;

namespace Tarvelin {

enum class MessageIcon { Warning, Information };

class UserMessages {
public:
    virtual ~UserMessages() = default;
    // A message box with an OK button, owned by owner.
    virtual void show(wxWindow* owner, const std::wstring& text, const std::wstring& caption, MessageIcon icon) = 0;
};

// The real thing: wxMessageBox.
class MessageBoxes : public UserMessages {
public:
    void show(wxWindow* owner, const std::wstring& text, const std::wstring& caption, MessageIcon icon) override;
};

}  // namespace Tarvelin
