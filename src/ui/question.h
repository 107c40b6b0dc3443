// A question put on a prompt row, answered by Enter or Esc.
#pragma once

namespace syxbox {

// Prints the question at the cursor, then " ? Enter=Yes Esc=No ", and waits: Enter answers
// yes (true), Esc no; other keys are no answer.
bool ask_yes_no(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace syxbox
