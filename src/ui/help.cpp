// The help pages over the current screen, left with Esc or the "[XX]" mark.
#include "ui/help.h"

#include <cstdint>

#include "ui/console.h"
#include "ui/frames.h"
#include "ui/mouse.h"

namespace syxbox {
namespace {

struct HelpLine {
  int column, row;
  const char* text;
};

constexpr HelpLine kPage1[] = {
    {3, 1, "   Move cursor across screen to change notes and velocity"},
    {3, 2, "           Press Corresponding Mouse Buttons : "},
    {3, 3, "               [x] [ ] [ ]  To Select Item"},
    {3, 4, "               [ ] [ ] [x]  To Play Notes"},
    {3, 6, "           -< Get Patch From Synth Temp Area >-   "},
    {3, 7, "This command allows you to receive one patch from D-50's"},
    {3, 8, "temporary area. This procedure will not alter D-50 bank"},
    {3, 9, "              -< Send Patch to Synth Area >-"},
    {3, 10, "This command allows you to send one patch to the D-50's"},
    {3, 11, "temporary area. This procedure will not alter D-50 bank"},
    {3, 12, "                 -< Bulk Dump to PC >-"},
    {3, 13, "This command allows you to receive internal patches"},
    {3, 14, "from the D-50's bank area and transfered to PC memory"},
    {3, 15, "                 -< Bulk Load to Synth >- "},
    {3, 16, "This command allows you to send bank from PC to the D-50's"},
    {3, 17, "internal area. This destroys all previous patch data"},
    {45, 19, "[XX] EXIT HELP"},
    {5, 19, "Page Down For More"},
};

constexpr HelpLine kPage2[] = {
    {3, 1, "                      -< Disk Files >-"},
    {3, 2, "                  -< Patch Save To Disk >- "},
    {3, 3, "This command allows you to save one voice from the D-50's "},
    {3, 4, "Temporary area to the PC's disk and given file ext .VCE "},
    {3, 5, "                 -< Patch Load From Disk >-   "},
    {3, 6, "This command allows you to select one patch from PC's"},
    {3, 7, "Disk area and send to synth's temporary area."},
    {3, 8, "                  -< Bulk Save To disk >-"},
    {3, 9, "This command allows you to save one Bank in the PC's"},
    {3, 10, "memory and store it on PC's disk with file ext .D50"},
    {3, 11, "                  -< Bulk Load From disk >-"},
    {3, 12, "This allows you to load a Bank from disk to PC memory"},
    {3, 13, "                  -< Pick Patch From Bank >-"},
    {3, 14, "This command allows you to pick any patch from bank listing "},
    {3, 15, "and send to Synth's temporary area. You must first load the  "},
    {3, 16, "bank from the diskfiles area "},
    {3, 17, "    To change Interrupt Level type Syxbox \\level    "},
    {3, 18, "ie... type Syxbox \\7 to change to INT 7    "},
    {5, 19, "Page Up"},
    {16, 19, "A key stops a transfer"},
    {45, 19, "[XX] EXIT HELP"},
};

// The patch view's page: F2 from the lists that have it, F2 here, or F1 in the view.
constexpr HelpLine kPage3[] = {
    {3, 1, "                      -< Patch View >-"},
    {3, 3, "F2 in the bank listing shows the patch under the bar, and"},
    {3, 4, "nothing is sent; in the main menu it edits the one held."},
    {3, 6, "PgDn, PgUp or Tab turn the pages the top row names: the"},
    {3, 7, "patch, then each tone and its partials P1 and P2."},
    {3, 9, "Patch: key mode, reverb, the two tones' structures drawn."},
    {3, 10, "A tone: its structure (SYN or PCM partials, + mixed, RM"},
    {3, 11, "ring modulated), LFOs, EQ, chorus and its pitch envelope."},
    {3, 12, "A partial: WG, TVF and TVA, and the TVF and TVA envelopes."},
    {3, 14, "An envelope is drawn time across (T1-T5), level up (L1-L3,"},
    {3, 15, "sustain, end): it holds the sustain level while a key is"},
    {3, 16, "held. Its values stand in the lines env T and env L."},
    {3, 18, "Esc goes back, with the bar where it was."},
    {5, 19, "Page Up"},
    {19, 19, "Page Down: Editor"},
    {45, 19, "[XX] EXIT HELP"},
};

// The editor's page: F1 in the editor, or Page Down from the view's.
constexpr HelpLine kPage4[] = {
    {3, 1, "                     -< Patch Editor >-"},
    {3, 2, "F2 in the main menu edits the patch held, the synthesizer's"},
    {3, 3, "own: each change goes at once, a DT1, 20 ms apart at least."},
    {3, 5, "Up, Down or a click  the value to change"},
    {3, 6, "Left, Right         one step (a label: the next one)"},
    {3, 7, "PgUp, PgDn          a tenth of the value's range"},
    {3, 8, "Tab, Shift-Tab      the pages"},
    {3, 9, "A value as shown    then Enter: 42 -7 C4 >A1 SAW"},
    {3, 10, "F5, F6              undo, redo: back to the patch as it came"},
    {3, 11, "F7                  compare: the patch as it came is sent"},
    {3, 12, "                    whole; F7 or Esc sends the edited one"},
    {3, 13, "F3, F4              keep: save to a .vce, put into the bank"},
    {3, 14, "F8 then N           the name: the page's tone's, or patch's"},
    {3, 15, "F8 then U L S B     tones: upper to lower, lower to upper,"},
    {3, 16, "                    swap, or one from a patch of the bank"},
    {3, 17, "F9, F10             randomize around it, mutate: a new sound"},
    {3, 18, "Right mouse button: a note. Esc: back (asks if not kept)."},
    {5, 19, "Page Up"},
    {45, 19, "[XX] EXIT HELP"},
};

// The LIBRARY screen's page: F1 there.
constexpr HelpLine kPage5[] = {
    {3, 1, "                       -< Library >-"},
    {3, 3, "F3 in the main menu finds the patches of the library that"},
    {3, 4, "syxbox library add fills: a part of the name (* and ? as"},
    {3, 5, "in file names; nothing: every name), then a tag (or none)."},
    {3, 7, "Enter               hear it: sent to the temporary area"},
    {3, 8, "F2                  see it in the patch view"},
    {3, 9, "F3                  find again"},
    {3, 10, "F4                  put it into the bank held, at a slot"},
    {3, 11, "F5                  tag it; -TAG takes a tag off"},
    {3, 12, "F6                  a favourite (*), or no longer one"},
    {3, 13, "PgDn, PgUp          the next 48 found, or the 48 before"},
    {3, 14, "The library is only read until a tag or a favourite."},
    {3, 16, "Right mouse button: a note. Esc: back to the main menu."},
    {45, 19, "[XX] EXIT HELP"},
};

template <int N>
void draw_page(const HelpLine (&lines)[N], int video_mode) {
  if (video_mode == 3) set_text_attr(15);
  // Its bottom border on row 23, under the main frame's last row: 19 rows of text do not fit
  // inside that frame, and a border laid over its border would merge the two.
  open_frame(6, 2, 74, 24, 1);
  mouse_show();
  for (const HelpLine& line : lines) {
    goto_cell(line.column, line.row);
    print_formatted("%s", line.text);
  }
}

// The first six cells of "[XX] EXIT HELP": cells 50 to 55 of row 20.
bool on_exit_mark(int buttons, int x, int y) { return buttons == 1 && y == 160 && x >= 400 && x <= 440; }

}  // namespace

void help_page_1(int video_mode) { draw_page(kPage1, video_mode); }
void help_page_2(int video_mode) { draw_page(kPage2, video_mode); }
void help_page_3(int video_mode) { draw_page(kPage3, video_mode); }
void help_page_4(int video_mode) { draw_page(kPage4, video_mode); }
void help_page_5(int video_mode) { draw_page(kPage5, video_mode); }

void show_help(int video_mode) { show_help_at(1, video_mode); }

namespace {
void draw_help_page(int page, int video_mode) {
  constexpr void (*kPages[])(int) = {help_page_1, help_page_2, help_page_3, help_page_4, help_page_5};
  kPages[page - 1](video_mode);
}
}  // namespace

void show_help_at(int page, int video_mode) {
  uint8_t saved_screen[80 * 25 * 2];
  mouse_hide();
  save_screen_rect(1, 1, 80, 25, saved_screen);
  set_text_bg(0);
  set_text_fg(2);
  if (page < 1 || page > kLibraryHelpPage) page = 1;
  draw_help_page(page, video_mode);
  pause_ms(100);
  mouse_show();

  bool leave = false;
  while (!leave) {
    int buttons = 0, x = 0, y = 0;
    mouse_status(buttons, x, y);
    buttons = mouse_buttons();
    if (on_exit_mark(buttons, x, y)) leave = true;
    if (key_waiting()) {
      const int key = read_key();
      if (key == 0) {
        const int scan = read_key();
        // The view's page leads on to the editor's, and back.
        // The library's page stands alone.
        if (scan == 81 && page != kLibraryHelpPage) page = page == 3 ? 4 : 2;
        if (scan == 73 && page != kLibraryHelpPage) page = page == 4 ? 3 : 1;
        if (scan == 60) page = 3;  // F2
        if (scan == 81 || scan == 73 || scan == 60) draw_help_page(page, video_mode);
      } else if (key == 27) {
        leave = true;
      }
    }
  }

  give_back_screen(saved_screen);
}

}  // namespace syxbox
