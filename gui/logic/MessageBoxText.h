#pragma once
// A message box as the dialog program's logic describes it: text, caption, icon and buttons,
// and the button the user pressed. The windows turn it into a real box.
#include <string>

namespace Tarvelin {

enum class MessageIcon { Warning, Information, Question, None };

enum class MessageButtons { Ok, OkCancel, YesNo, AbortRetryIgnore };

enum class MessageAnswer { Ok, Cancel, Yes, No, Abort, Retry, Ignore };

struct MessageBoxText {
    std::wstring text;
    std::wstring caption;
    MessageIcon icon = MessageIcon::Warning;
    MessageButtons buttons = MessageButtons::Ok;
};

// A warning with an OK button, the commonest box of all.
inline MessageBoxText warning(std::wstring text, std::wstring caption) {
    return {std::move(text), std::move(caption), MessageIcon::Warning, MessageButtons::Ok};
}

}  // namespace Tarvelin
