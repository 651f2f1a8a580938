#pragma once
// What every step of the diagnostic shares: the link and the two callbacks, which are all the
// sequence says or asks.
#include <string>

#include "board/ArduinoLink.h"
#include "imaging/DiskImager.h"

namespace Tarvelin {

class DiagnosticDialogue {
public:
    DiagnosticDialogue(ArduinoLink& link, const MessageCallback& message, const QuestionCallback& question)
        : link(link), message_(message), question_(question) {}

    void say(const std::string& text) { message_(false, text); }
    void complain(const std::string& text) { message_(true, text); }
    bool ask(const std::string& text) { return question_(true, text); }      // yes / no
    bool prompt(const std::string& text) { return question_(false, text); }  // done / cancel
    // Sends the message of the link's last result as an error line, then the hint if any;
    // false, to end the sequence.
    bool linkFailed(const char* hint = nullptr) {
        complain(link.lastResultText());
        if (hint) complain(hint);
        return false;
    }

    ArduinoLink& link;

private:
    const MessageCallback& message_;
    const QuestionCallback& question_;
};

}  // namespace Tarvelin
