#pragma once
// What every step of the diagnostic shares: the link and the two callbacks, which are all the
// sequence says or asks.
#include <functional>
#include <string>

#include "board/ArduinoLink.h"
#include "imaging/DiskImager.h"

namespace Tarvelin {

class DiagnosticDialogue {
public:
    // stopRequested, when given, is how the user stops the whole sequence (Ctrl-C): from then on
    // nothing more is said or asked, every question counts as "no", and the steps end.
    DiagnosticDialogue(ArduinoLink& link, const MessageCallback& message, const QuestionCallback& question,
                       const std::function<bool()>& stopRequested = {})
        : link(link), message_(message), question_(question), stopRequested_(stopRequested) {}

    void say(const std::string& text) {
        if (!stopped()) message_(false, text);
    }
    void complain(const std::string& text) {
        if (!stopped()) message_(true, text);
    }
    bool ask(const std::string& text) { return !stopped() && question_(true, text) && !stopped(); }      // yes / no
    bool prompt(const std::string& text) { return !stopped() && question_(false, text) && !stopped(); }  // done / cancel
    // Once true it stays true: the answer that came with the stop must not be taken back.
    bool stopped() {
        if (!stopped_ && stopRequested_ && stopRequested_()) stopped_ = true;
        return stopped_;
    }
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
    const std::function<bool()>& stopRequested_;
    bool stopped_ = false;
};

}  // namespace Tarvelin
