/*
 * Questions get no answer from here: nullopt, whatever the text.
 */
#include "gui/SystemQuestion.h"

namespace Tarvelin {

std::optional<MessageAnswer> askAbortRetryIgnoreBySystem(wxWindow*, const MessageBoxText&) { return std::nullopt; }

}  // namespace Tarvelin
