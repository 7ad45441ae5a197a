/*
 * Takes a hint request from the player's wish to the server, stopping at the first obstacle. What
 * can be known beforehand is checked before the question is asked, and RequestHint has the last
 * word after it.
 */
#include "app/hint_request.h"

#include <wx/msgdlg.h>

#include <optional>
#include <string>

#include "connection/ap_state.h"
#include "ui/utf8_text.h"

namespace {

constexpr const char* kTitle = "Request hint";

void Tell(wxWindow* parent, const std::string& text) {
  wxMessageDialog box(parent, FromUtf8(text), kTitle, wxOK | wxICON_INFORMATION);
  box.ShowModal();
}

}  // namespace

bool RunHintRequest(wxWindow* parent, const HintRequest& request) {
  APState& state = GetAPState();
  // The one refusal without a box: the caller just gets false.
  if (!state.IsSendingAllowed()) return false;
  if (!state.IsSlotOnline()) {
    Tell(parent, "The slot is not connected to the server, so no hint can be asked for.");
    return false;
  }
  const HintPoints points = state.GetHintPoints();
  if (std::optional<std::string> refusal = HintRefusal(points)) {
    Tell(parent, *refusal);
    return false;
  }
  // The question, then what it costs and what is sent.
  const std::string text = HintConfirmation(request, points);
  // The first blank line parts the question from the details: "A?\n\nB" splits at 2, and the
  // details start at 4. Without one, the whole text is the question.
  const size_t end_of_question = text.find("\n\n");
  // Cancel is the default button, so a stray Enter does not spend points.
  wxMessageDialog confirm(parent, FromUtf8(text.substr(0, end_of_question)), kTitle,
                          wxOK | wxCANCEL | wxCANCEL_DEFAULT | wxICON_QUESTION);
  if (end_of_question != std::string::npos) {
    confirm.SetExtendedMessage(FromUtf8(text.substr(end_of_question + 2)));
  }
  confirm.SetOKCancelLabels(kTitle, "Cancel");
  if (confirm.ShowModal() != wxID_OK) return false;
  // The slot may have gone, or spent its points, while the box was open.
  if (std::optional<std::string> why = state.RequestHint(request)) {
    Tell(parent, *why);
    return false;
  }
  return true;
}
