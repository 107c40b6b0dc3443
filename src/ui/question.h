// A question put on a prompt row, answered by Enter or Esc.
#pragma once

namespace syxbox {

// Prints the question at the cursor, then " ? Enter=Yes Esc=No ", and waits: Enter answers
// yes (true), Esc no; other keys are no answer.
bool ask_yes_no(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Asks at the cursor whether the only copy of what is held ("bank", "patch") may be
// replaced, and blanks the question again; true on Enter.
bool ask_replace_unsaved(const char* what);

}  // namespace syxbox
