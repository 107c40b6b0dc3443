#include "view/patch_view.h"

#include <cstring>
#include <functional>
#include <string>

#include "bank/bank_image.h"
#include "bank/bank_listing.h"
#include "state/program_state.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/help.h"
#include "ui/mouse.h"
#include "view/envelope.h"

namespace syxbox {
namespace {

constexpr const char* kTitles[kViewPages] = {"Patch", "Upper", "Upper P1", "Upper P2", "Lower", "Lower P1", "Lower P2"};
constexpr int kScanPgUp = 73, kScanPgDn = 81, kScanF1 = 59;
constexpr int kKeyTab = 9, kKeyEsc = 27;
constexpr int kHelpPage = 3;

// Code page 437.
constexpr char kHorizontal = '\xC4', kVertical = '\xB3', kTopLeft = '\xDA', kTopRight = '\xBF', kBottomRight = '\xD9',
               kBottomLeft = '\xC0', kTeeDown = '\xC2', kTeeUp = '\xC1', kTeeRight = '\xC3';

// The columns of a page of three, and their width.
constexpr int kColumn[3] = {2, 28, 54};
constexpr int kLabelCells = 20;  // a label, then the value
constexpr int kEnvCells = 4;     // a value of an envelope's line
constexpr int kBoxWidth = 40, kBoxHeight = 8;

struct Colours {
  uint8_t base, label, heading, line, tab;
};
Colours colours(int video_mode) {
  if (video_mode == 3) return {0x0F, 0x07, 0x0F, 0x0F, 0x70};
  return {0x1F, 0x17, 0x1E, 0x1A, 0x71};
}

d50::Block block_of(int page) { return d50::kShownOrder[page]; }
bool is_partial(d50::Block b) {
  return b != d50::Block::Patch && b != d50::Block::UpperCommon && b != d50::Block::LowerCommon;
}
bool is_upper(d50::Block b) {
  return b == d50::Block::UpperCommon || b == d50::Block::UpperPartial1 || b == d50::Block::UpperPartial2;
}
d50::Block common_of(d50::Block b) { return is_upper(b) ? d50::Block::UpperCommon : d50::Block::LowerCommon; }

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool in_envelope(const Envelope& e, const d50::Param* p) {
  if (p == e.start) return true;
  for (int i = 0; i < e.points; ++i)
    if (p == e.times[i] || p == e.levels[i]) return true;
  return false;
}

// What a page is made of, given to a drawer or to a collector of cells.
struct PageVisitor {
  std::function<void(int col, int row, const std::string& text, bool heading)> label;
  std::function<void(const d50::Param& p, int col, int row, int width)> value;
};

// An envelope's values in two lines under `title`: its times, then its levels (the start
// first where it has one).
void lay_envelope_lines(const Envelope& e, const char* title, int col, int row, const PageVisitor& v) {
  v.label(col, row, std::string(title) + " T", false);
  v.label(col, row + 1, std::string(title) + " L", false);
  const int first = col + kLabelCells + 5 - kEnvCells * kEnvelopePoints;  // ending where a value does
  for (int i = 0; i < e.points; ++i) v.value(*e.times[i], first + kEnvCells * i, row, kEnvCells);
  int at = 0;
  if (e.start) v.value(*e.start, first, row + 1, kEnvCells), at = 1;
  for (int i = 0; i < e.points; ++i) v.value(*e.levels[i], first + kEnvCells * (at + i), row + 1, kEnvCells);
}

// A name's characters, a code past the character set as '?'; trailing blanks dropped.
std::string name_in(const uint8_t* patch, d50::Block block) {
  for (const d50::NameField& n : d50::kNameFields)
    if (n.block == block) {
      std::string s = d50::name_of(std::span<const uint8_t, d50::kPatchBytes>(patch, d50::kPatchBytes), n);
      for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
      return s.substr(0, s.find_last_not_of(' ') + 1);
    }
  return {};
}

const d50::Structure& structure_of(const uint8_t* patch, d50::Block common) {
  const d50::Param& p = *d50::find_param(std::string(d50::block_prefix(common)) + ".structure");
  int v = patch[p.byte()];
  if (v > p.max()) v = p.max();
  return d50::kStructures[v];
}

void lay_page(int page, const uint8_t* patch, const PageVisitor& v) {
  const d50::Block block = block_of(page);
  int rows[3] = {3, 3, 3};
  auto put = [&](int column, const d50::Param& p, std::string_view label) {
    v.label(kColumn[column], rows[column], std::string(label), false);
    v.value(p, kColumn[column] + kLabelCells, rows[column]++, 5);
  };
  if (block == d50::Block::Patch) {
    v.label(2, 2, "Patch", true);
    int i = 0;
    for (const d50::Param& p : d50::kParams) {
      if (p.block != block) continue;
      const int col = i < 11 ? 2 : 42, row = 3 + i % 11;
      v.label(col, row, std::string(p.field->name), false);
      v.value(p, col + kLabelCells, row, 10);
      ++i;
    }
    return;
  }
  if (!is_partial(block)) {
    const Envelope e = envelope_of(block, kPitchEnvelope);
    v.label(kColumn[0], 2, "Tone " + name_in(patch, block), true);
    v.label(kColumn[1], 2, "LFO", true);
    v.label(kColumn[2], 2, "EQ, chorus", true);
    for (const d50::Param& p : d50::kParams) {
      if (p.block != block || in_envelope(e, &p)) continue;
      const std::string_view name = p.field->name;
      put(starts_with(name, "lfo") ? 1 : starts_with(name, "eq.") || starts_with(name, "chorus.") ? 2 : 0, p, name);
    }
    lay_envelope_lines(e, "env", kColumn[0], rows[0], v);
    return;
  }
  const std::string prefix = std::string(d50::block_prefix(block));
  const bool second = prefix.back() == '2';
  const d50::Structure& s = structure_of(patch, common_of(block));
  const Envelope tvf = envelope_of(block, kPartialEnvelope("tvf.env"));
  const Envelope tva = envelope_of(block, kPartialEnvelope("tva.env"));
  v.label(kColumn[0], 2, std::string("WG  ") + ((second ? s.pcm2 : s.pcm1) ? "PCM" : "SYN"), true);
  v.label(kColumn[1], 2, "TVF", true);
  v.label(kColumn[2], 2, "TVA", true);
  for (const d50::Param& p : d50::kParams) {
    if (p.block != block || in_envelope(tvf, &p) || in_envelope(tva, &p)) continue;
    const std::string_view name = p.field->name;
    const int column = starts_with(name, "wg.") ? 0 : starts_with(name, "tvf.") ? 1 : 2;
    put(column, p, name.substr(name.find('.') + 1));
  }
  lay_envelope_lines(tvf, "env", kColumn[1], rows[1], v);
  lay_envelope_lines(tva, "env", kColumn[2], rows[2], v);
}

// Drawing, in the full-screen window.
void text_at(int col, int row, uint8_t attr, const std::string& text) {
  set_text_attr(attr);
  goto_cell(col, row);
  print_formatted("%s", text.c_str());
}
void char_at(int col, int row, uint8_t attr, char c) {
  set_text_attr(attr);
  goto_cell(col, row);
  print_formatted("%c", c);
}

void draw_box(int x1, int y1, const std::string& title, uint8_t attr) {
  const int x2 = x1 + kBoxWidth - 1, y2 = y1 + kBoxHeight - 1;
  for (int x = x1 + 1; x < x2; ++x) char_at(x, y1, attr, kHorizontal), char_at(x, y2, attr, kHorizontal);
  for (int y = y1 + 1; y < y2; ++y) char_at(x1, y, attr, kVertical), char_at(x2, y, attr, kVertical);
  char_at(x1, y1, attr, kTopLeft);
  char_at(x2, y1, attr, kTopRight);
  char_at(x1, y2, attr, kBottomLeft);
  char_at(x2, y2, attr, kBottomRight);
  text_at(x1 + 2, y1, attr, " " + title + " ");
}

// The inner cells of an envelope's box, drawn into before they go to the screen.
constexpr int kInnerRows = kBoxHeight - 2, kInnerCols = kBoxWidth - 2;
struct Plot {
  char cells[kInnerRows][kInnerCols];
  Plot() { std::memset(cells, ' ', sizeof cells); }
  // The drawn envelope starts one cell in from the box's left side.
  void put(int col, int row, char c, bool over) {
    if (col + 1 < 0 || col + 1 >= kInnerCols || row < 0 || row >= kInnerRows) return;
    char& cell = cells[row][col + 1];
    if (over || cell == ' ' || cell == kHorizontal) cell = c;
  }
  void across(int row, int from, int to) {
    for (int c = from; c <= to; ++c) put(c, row, kHorizontal, false);
  }
  // From a to b: a's level to half way, a step there, b's level to b.
  void segment(DrawnPoint a, DrawnPoint b) {
    if (a.row == b.row) return across(a.row, a.col, b.col);
    const int step = a.col + (b.col - a.col) / 2;
    across(a.row, a.col, step - 1);
    const bool up = b.row < a.row;
    put(step, a.row, up ? kBottomRight : kTopRight, true);
    for (int r = (up ? b.row : a.row) + 1; r < (up ? a.row : b.row); ++r) put(step, r, kVertical, true);
    put(step, b.row, up ? kTopLeft : kBottomLeft, true);
    across(b.row, step + 1, b.col);
  }
};

void draw_envelope(const Envelope& e, const uint8_t* patch, int x1, int y1, const std::string& title,
                   const Colours& c) {
  draw_box(x1, y1, title, c.base);
  const DrawnEnvelope d = draw_points(e, patch, kInnerRows);
  Plot plot;
  DrawnPoint from = d.start;
  for (int i = 0; i < d.points_count; ++i) {
    plot.segment(from, d.points[i]);
    from = d.points[i];
    if (i == e.sustain) {
      plot.across(from.row, from.col, d.hold_to);
      from.col = d.hold_to;
    }
  }
  for (int r = 0; r < kInnerRows; ++r)
    for (int col = 0; col < kInnerCols; ++col)
      if (plot.cells[r][col] != ' ') char_at(x1 + 1 + col, y1 + 1 + r, c.line, plot.cells[r][col]);
}

// Partial 1 above, partial 2 below, each SYN or PCM, meeting in a mixer ("+") or the ring
// modulator ("RM") on their way out.
void draw_structure(const uint8_t* patch, d50::Block common, int x1, int y1, const std::string& title,
                    const Colours& c) {
  const d50::Param& p = *d50::find_param(std::string(d50::block_prefix(common)) + ".structure");
  draw_box(x1, y1, title + "  structure " + d50::shown_text(p, patch[p.byte()]), c.base);
  const d50::Structure& s = structure_of(patch, common);
  const int x = x1 + 3, y = y1 + 1, join = x + 12;
  text_at(x, y, c.heading, std::string("P1 ") + (s.pcm1 ? "PCM" : "SYN"));
  text_at(x, y + 5, c.heading, std::string("P2 ") + (s.pcm2 ? "PCM" : "SYN"));
  for (int i = x + 7; i < join; ++i) char_at(i, y, c.line, kHorizontal), char_at(i, y + 5, c.line, kHorizontal);
  char_at(join, y, c.line, kTopRight);
  char_at(join, y + 1, c.line, kVertical);
  char_at(join, y + 5, c.line, kBottomRight);
  // The mixer, or the ring modulator, on rows y + 2 to y + 4, its way out to the right.
  text_at(join - 2, y + 2, c.line, std::string{kTopLeft, kHorizontal, kTeeUp, kHorizontal, kTopRight});
  text_at(join - 2, y + 3, c.line, std::string(1, kVertical) + (s.ring ? "RM " : " + ") + kTeeRight);
  text_at(join - 2, y + 4, c.line, std::string{kBottomLeft, kHorizontal, kTeeDown, kHorizontal, kBottomRight});
  for (int i = join + 3; i < join + 8; ++i) char_at(i, y + 3, c.line, kHorizontal);
  text_at(join + 9, y + 3, c.heading, s.ring ? "ring modulated" : "mixed");
}

}  // namespace

const char* view_page_title(int page) { return page >= 0 && page < kViewPages ? kTitles[page] : ""; }

int view_page_at(int col) {
  int from = 1;
  for (int i = 0; i < kViewPages; ++i) {
    const int to = from + static_cast<int>(std::strlen(kTitles[i])) + 2;
    if (col >= from && col < to) return i;
    from = to;
  }
  return -1;
}

int view_cells(int page, ViewCell* out) {
  static const uint8_t zeros[d50::kPatchBytes] = {};
  int n = 0;
  lay_page(page, zeros,
           {[](int, int, const std::string&, bool) {},
            [&](const d50::Param& p, int col, int row, int width) {
              if (n < kViewMaxCells) out[n++] = {&p, col, row, width};
            }});
  return n;
}

void draw_view_cell(const uint8_t* patch, const ViewCell& cell, int video_mode, bool selected) {
  const Colours c = colours(video_mode);
  const std::string shown = d50::shown_text(*cell.param, patch[cell.param->byte()]);
  text_at(cell.col, cell.row, selected ? c.tab : c.base,
          std::string(shown.size() < size_t(cell.width) ? cell.width - shown.size() : 0, ' ') + shown);
}

void draw_patch_view(const uint8_t* patch, int page, int video_mode, const char* foot) {
  const Colours c = colours(video_mode);
  set_text_window(1, 1, 80, 25);
  set_text_attr(c.base);
  clear_text_window();
  // The tab row, and the patch's name at its end.
  int col = 1;
  for (int i = 0; i < kViewPages; ++i) {
    const std::string tab = std::string(" ") + kTitles[i] + " ";
    text_at(col, 1, i == page ? c.tab : c.base, tab);
    col += static_cast<int>(tab.size());
  }
  text_at(62, 1, c.heading, name_in(patch, d50::Block::Patch));
  lay_page(
      page, patch,
      {[&](int x, int y, const std::string& text, bool heading) { text_at(x, y, heading ? c.heading : c.label, text); },
       [&](const d50::Param& p, int x, int y, int width) {
         draw_view_cell(patch, {&p, x, y, width}, video_mode, false);
       }});
  const d50::Block block = block_of(page);
  if (block == d50::Block::Patch) {
    draw_structure(patch, d50::Block::UpperCommon, 1, 16, "Upper " + name_in(patch, d50::Block::UpperCommon), c);
    draw_structure(patch, d50::Block::LowerCommon, 41, 16, "Lower " + name_in(patch, d50::Block::LowerCommon), c);
  } else if (!is_partial(block)) {
    draw_envelope(envelope_of(block, kPitchEnvelope), patch, 1, 17, "P-ENV", c);
    draw_structure(patch, block, 41, 17, is_upper(block) ? "Upper" : "Lower", c);
  } else {
    draw_envelope(envelope_of(block, kPartialEnvelope("tvf.env")), patch, 1, 17, "TVF ENV", c);
    draw_envelope(envelope_of(block, kPartialEnvelope("tva.env")), patch, 41, 17, "TVA ENV", c);
  }
  text_at(1, 25, c.label, foot ? foot : " PgDn PgUp Tab: pages   F1: help   Esc: back");
}

void show_patch_view(const uint8_t* patch, int video_mode) {
  uint8_t saved[kScreenSaveBytes];
  mouse_hide();
  save_screen_rect(1, 1, 80, 25, saved);
  int page = 0;
  draw_patch_view(patch, page, video_mode);
  for (;;) {
    const int key = read_key();
    if (key == kKeyEsc) break;
    int next = page;
    if (key == kKeyTab) next = (page + 1) % kViewPages;
    if (key == 0) {
      const int scan = read_key();
      if (scan == kScanPgDn) next = (page + 1) % kViewPages;
      if (scan == kScanPgUp) next = (page + kViewPages - 1) % kViewPages;
      if (scan == kScanF1) show_help_at(kHelpPage, video_mode);
    }
    if (next != page) draw_patch_view(patch, page = next, video_mode);
  }
  give_back_screen(saved);
}

void view_bank_patch(const uint8_t* bank, int n) {
  uint8_t patch[d50::kPatchBytes];
  for (int k = 0; k < d50::kPatchBytes; ++k) patch[k] = bank[patch_byte_offset(n, k)];
  show_patch_view(patch, video_mode);
}

}  // namespace syxbox
