#pragma once
// The dialog program's message boxes, behind an interface so the window tests can see what
// the user would be told, and answer, without a modal box stopping them.
#include <string>

#include "gui/logic/MessageBoxText.h"

class wxWindow;

namespace Tarvelin {

class UserMessages {
public:
    virtual ~UserMessages() = default;
    // A message box with an OK button, owned by owner.
    virtual void show(wxWindow* owner, const std::wstring& text, const std::wstring& caption, MessageIcon icon) = 0;
    // A box with the buttons it names; the button pressed.
    virtual MessageAnswer ask(wxWindow* owner, const MessageBoxText& box) = 0;
    void show(wxWindow* owner, const MessageBoxText& box) { show(owner, box.text, box.caption, box.icon); }
};

// The real thing: wx's message dialogs.
class MessageBoxes : public UserMessages {
public:
    void show(wxWindow* owner, const std::wstring& text, const std::wstring& caption, MessageIcon icon) override;
    MessageAnswer ask(wxWindow* owner, const MessageBoxText& box) override;
    using UserMessages::show;

private:
    static MessageAnswer askAbortRetryIgnore(wxWindow* owner, const MessageBoxText& box);
};

}  // namespace Tarvelin
