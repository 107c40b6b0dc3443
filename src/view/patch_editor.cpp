#include "view/patch_editor.h"

#include <algorithm>
#include <string>

#include "bank/bank_image.h"
#include "bank/bank_listing.h"
#include "d50/parameters.h"
#include "d50/variation.h"
#include "disk/patch_files.h"
#include "exchange/sysex.h"
#include "state/program_state.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/help.h"
#include "ui/mouse.h"
#include "ui/picker.h"
#include "ui/question.h"
#include "view/patch_view.h"

namespace syxbox {

void ParamSender::change(int patch_byte) {
  const Span one{patch_byte, 1};
  if (std::find(queue_.begin(), queue_.end(), one) == queue_.end()) queue_.push_back(one);
}

void ParamSender::whole() { queue_ = {{0, d50::kPart1Bytes}, {d50::kPart1Bytes, d50::kPart2Bytes}}; }

// The card still holds the last byte when its put returns: the gap runs from when that
// byte has crossed the wire.
bool ParamSender::gap_passed() const { return !sent_ || exchange_time_us() - last_us_ >= kDt1GapUs + kByteWireUs; }

void ParamSender::send_due(const uint8_t* patch) {
  if (queue_.empty() || !gap_passed()) return;
  const Span span = queue_.front();
  queue_.erase(queue_.begin());
  const uint32_t at = d50::kTempArea + static_cast<uint32_t>(span.from);
  d50::Bytes message = d50::data_message(d50::kDT1, at, {patch + span.from, static_cast<size_t>(span.bytes)});
  message[2] = device_byte;  // to the unit spoken to
  for (uint8_t b : message) exchange_put(b);
  last_us_ = exchange_time_us();
  sent_ = true;
}

namespace {

constexpr int kScanUp = 72, kScanDown = 80, kScanLeft = 75, kScanRight = 77, kScanPgUp = 73, kScanPgDn = 81;
constexpr int kScanF1 = 59, kScanF3 = 61, kScanF4 = 62, kScanF5 = 63, kScanF6 = 64, kScanF7 = 65, kScanF8 = 66;
constexpr int kScanF9 = 67, kScanF10 = 68, kScanShiftTab = 15;
constexpr int kKeyEnter = 13, kKeyEsc = 27, kKeyTab = 9, kKeyBackspace = 8;
constexpr int kHelpPage = 4;
constexpr int kFootRow = 25;
constexpr size_t kTypedMax = 10;
// The page turns and what the keys of the F row do; the moves on a page (arrows, PgUp, PgDn,
// a typed value) are the help page's, for want of room.
constexpr const char* kFoot = " Tab page F3 save F4 bank F5/F6 undo/redo F7 compare F8 tone F9/F10 new F1 Esc";
constexpr const char* kToneFoot = " N name  U upper to lower  L lower to upper  S swap  B a tone of the bank  Esc";
constexpr const char* kCharSet = "A-Z a-z 0-9 - and space";
// The generators' amounts on their keys: around the patch, and a small move.
constexpr double kRandomizeAmount = 0.5, kMutateAmount = 0.1;
constexpr int kToneBytes = 3 * d50::kBlockBytes;  // a tone: its two partials and its common block
constexpr const char* kCompareFoot = " Playing the patch as it came: F7 (or Esc) gives the edited one back";

// A tenth of the range, at least one step.
int tenth(const d50::Param& p) { return std::max(1, (p.max() + 5) / 10); }

// Whether a change of the parameter changes a drawing of its page, not its cell alone.
bool drawn(const d50::Param& p) {
  const std::string_view name = p.field->name;
  return name == "structure" || name.find("env.") != std::string_view::npos || name.substr(0, 5) == "penv.";
}

// One change: where, and the value before and after it; a step of the history is one or
// more, undone and redone together.
struct Change {
  int byte;
  uint8_t before, after;
};
using Step = std::vector<Change>;
// A step of more bytes than a tone's name goes as the whole patch, in two messages.
constexpr size_t kBytesOneByOne = d50::kToneNameChars;

class Editor {
 public:
  explicit Editor(uint8_t* patch) : patch_(patch) {
    std::copy(patch, patch + d50::kPatchBytes, original_);
    std::copy(patch, patch + d50::kPatchBytes, kept_);
  }
  bool changed() const { return !std::equal(original_, original_ + d50::kPatchBytes, patch_); }
  // Since the patch as it came, or since it was last saved or put in the bank.
  bool unkept() const { return !std::equal(kept_, kept_ + d50::kPatchBytes, patch_); }
  // Whether a save wrote the records the disk menu saves, which then hold that patch.
  bool records_written() const { return records_written_; }

  void run() {
    set_page(0);
    for (;;) {
      sender_.send_due(shown());
      if (!key_waiting()) {
        poll_mouse();
        if (sender_.busy()) exchange_pause_ms(1);
        continue;
      }
      const int key = read_key();
      const int scan = key == 0 ? read_key() : -1;
      if (!on_key(key, scan)) break;
    }
    flush();
    note_.stop();
  }

 private:
  const ViewCell& cell() const { return cells_[at_]; }
  // What is still waiting goes: before the view closes, and before a prompt or a question
  // holds the keys.
  void flush() {
    while (sender_.waiting()) {
      exchange_pause_ms(1);
      sender_.send_due(shown());
    }
  }
  // What the screen shows and the synthesizer plays: the edited patch, or while comparing
  // the one as it came.
  const uint8_t* shown() const { return comparing_ ? original_ : patch_; }

  void set_page(int page) {
    page_ = page;
    count_ = view_cells(page_, cells_);
    at_ = std::min(at_, count_ - 1);
    draw_page();
  }
  void draw_page() {
    draw_patch_view(shown(), page_, video_mode, comparing_ ? kCompareFoot : kFoot);
    draw_view_cell(shown(), cell(), video_mode, true);
  }
  void move_to(int at) {
    draw_view_cell(shown(), cell(), video_mode, false);
    at_ = (at + count_) % count_;
    draw_view_cell(shown(), cell(), video_mode, true);
  }
  // A parameter shown where it is: its page turned to when it is on another.
  void show_param(const d50::Param& p) {
    if (cell().param != &p) {
      for (int page = 0; page < kViewPages; ++page) {
        ViewCell cells[kViewMaxCells];
        const int n = view_cells(page, cells);
        for (int i = 0; i < n; ++i)
          if (cells[i].param == &p) {
            if (page != page_) set_page(page);
            move_to(i);
            return draw_page();
          }
      }
    }
    if (drawn(p)) draw_page();
    else draw_view_cell(patch_, cell(), video_mode, true);
  }
  // A step written and sent, forward or back: a byte a message, or the whole patch when that
  // is fewer messages.
  void apply(const Step& step, bool forward) {
    for (const Change& c : step) patch_[c.byte] = forward ? c.after : c.before;
    if (step.size() > kBytesOneByOne) {
      sender_.whole();
      return draw_page();
    }
    for (const Change& c : step) sender_.change(c.byte);
    const d50::Param* p = step.size() == 1 ? d50::param_at(step[0].byte) : nullptr;
    if (p) show_param(*p);
    else draw_page();
  }
  void record(Step step) {
    if (step.empty()) return;
    history_.resize(done_);
    history_.push_back(std::move(step));
    ++done_;
    apply(history_.back(), true);
  }
  // The patch becomes `next`, as one step of the bytes that differ.
  void become(const d50::Patch& next) {
    Step step;
    for (int k = 0; k < d50::kPatchBytes; ++k)
      if (next[k] != patch_[k]) step.push_back({k, patch_[k], next[k]});
    record(std::move(step));
  }
  d50::Patch current() const {
    d50::Patch p;
    std::copy(patch_, patch_ + d50::kPatchBytes, p.begin());
    return p;
  }
  void set_value(int value) {
    const d50::Param& p = *cell().param;
    value = std::clamp(value, 0, p.max());
    const uint8_t before = patch_[p.byte()];
    if (value == before) return;
    record({{p.byte(), before, static_cast<uint8_t>(value)}});
  }
  void undo() {
    if (done_ > 0) apply(history_[--done_], false);
  }
  void redo() {
    if (done_ < history_.size()) apply(history_[done_++], true);
  }
  // The patch as it came, sent whole, and the edited one again.
  void compare() {
    comparing_ = !comparing_;
    sender_.whole();
    draw_page();
  }
  void step(int by) { set_value(patch_[cell().param->byte()] + by); }

  // The foot row: the keys, or what is typed, or why it was refused.
  void say(const std::string& text) {
    set_text_window(1, 1, 80, 25);
    set_text_attr(video_mode == 3 ? 0x07 : 0x17);
    goto_cell(1, kFootRow);
    print_formatted("%-79s", text.substr(0, 79).c_str());
  }
  void show_typed() { say(" " + std::string(d50::param_name(*cell().param)) + ": " + typed_ + "_"); }
  void enter_typed() {
    const d50::Param& p = *cell().param;
    int value = 0;
    if (d50::parse_shown(p, typed_, value)) {
      say(kFoot);
      set_value(value);
    } else {
      say(" '" + typed_ + "' is not a value of " + d50::param_name(p) + ": " + d50::range_text(p));
    }
    typed_.clear();
  }

  // Keeping: the patch saved to a .vce by the disk menu's save, or put in a slot of the bank
  // held in place of the patch there, whose name the question shows.
  void save() {
    flush();
    rows_to_rx();
    records_written_ = true;
    if (save_patch_file()) {
      patch_unsaved = patch_edited = 0;
      keep();
    }
    draw_page();
  }
  void put_in_bank() {
    if (!bank_ready) return say(kNoBankHeld);
    const int n = ask_number("Into the bank at (1-64) ? ", d50::kPatchCount);
    if (n == 0) return;
    std::string there = name_table[n - 1];
    there = there.substr(0, there.find_last_not_of(' ') + 1);
    say("");
    goto_cell(2, kFootRow);
    if (!ask_yes_no("Bank %d, %s, replaced by this patch", n, there.c_str())) return say(kFoot);
    put_into_bank(patch_, n - 1);
    patch_edited = 0;  // the edit is the bank's now
    keep();
    say(" Put into the bank at " + std::to_string(n));
  }
  void keep() { std::copy(patch_, patch_ + d50::kPatchBytes, kept_); }
  // Leaving with changes not kept is asked once; true to leave.
  bool may_leave() {
    if (!unkept()) return true;
    flush();
    say("");
    goto_cell(2, kFootRow);
    if (ask_yes_no("Changes not kept. Leave")) return true;
    say(kFoot);
    return false;
  }

  // The tone of the page, upper or lower; the patch page has none.
  bool page_upper() const { return page_ >= 1 && page_ <= 3; }
  bool page_has_tone() const { return page_ != 0; }
  static int tone_start(bool upper) {
    return d50::block_start(upper ? d50::Block::UpperPartial1 : d50::Block::LowerPartial1);
  }

  // A number typed on the foot row after a prompt; 0 when it is none of 1 to `most`.
  int ask_number(const char* prompt, int most) {
    flush();
    say("");
    goto_cell(2, kFootRow);
    print_formatted("%s", prompt);
    char typed[4] = {};
    read_input_line(typed, sizeof typed);
    if (typed[0] == '\0') {  // Esc and Enter, or Enter alone: nothing asked for
      say(kFoot);
      return 0;
    }
    int n = 0;
    for (const char* c = typed; *c; ++c) n = *c >= '0' && *c <= '9' && n <= most ? n * 10 + (*c - '0') : most + 1;
    if (n < 1 || n > most) {
      say(std::string(" '") + typed + "' is no place in the bank: 1 to " + std::to_string(most));
      return 0;
    }
    return n;
  }

  // F8, then a letter: a name, or whole tones moved.
  void tone_key() {
    say(kToneFoot);
    int key = read_key();
    if (key == 0) read_key(), key = 0;
    say(kFoot);
    d50::Patch next = current();
    auto copy = [&](bool from_upper, const uint8_t* from) {
      std::copy(from + tone_start(from_upper), from + tone_start(from_upper) + kToneBytes,
                next.begin() + tone_start(!from_upper));
    };
    switch (key | 0x20) {
      case 'n': return edit_name();
      case 'u': copy(true, patch_); break;
      case 'l': copy(false, patch_); break;
      case 's':
        copy(true, patch_);
        copy(false, patch_);
        break;
      case 'b': {
        if (!bank_ready) return say(kNoBankHeld);
        if (!page_has_tone()) return say(" Turn to a page of the tone to take it into");
        const int n = ask_number("A tone from the bank at (1-64) ? ", d50::kPatchCount);
        if (n == 0) return;
        uint8_t other[d50::kPatchBytes];
        for (int k = 0; k < d50::kPatchBytes; ++k) other[k] = bank_image[patch_byte_offset(n - 1, k)];
        say("");
        goto_cell(2, kFootRow);
        print_formatted("Its upper or its lower tone (U or L) ? ");
        const int which = read_key() | 0x20;
        if (which != 'u' && which != 'l') return say(kFoot);
        std::copy(other + tone_start(which == 'u'), other + tone_start(which == 'u') + kToneBytes,
                  next.begin() + tone_start(page_upper()));
        say(kFoot);
        break;
      }
      default: return;
    }
    become(next);
  }

  // The name of the page's tone, or the patch's on its page, typed over in place on the foot
  // row in the instrument's characters: one it has not got is refused there and not taken.
  void edit_name() {
    const d50::NameField& field = d50::kNameFields[page_ == 0 ? 0 : page_upper() ? 1 : 2];
    const d50::PatchView view(patch_, d50::kPatchBytes);
    std::string name = d50::name_of(view, field);
    const std::string label = std::string(" ") + std::string(field.name) + ": ";
    int at = 0;
    std::string refusal;
    for (;;) {
      say(label + name + "   " + refusal);
      set_text_attr(video_mode == 3 ? 0x70 : 0x71);
      goto_cell(static_cast<int>(label.size()) + 1 + at, kFootRow);
      print_formatted("%c", at < field.chars ? name[at] : ' ');
      refusal.clear();
      int key = read_key();
      const int scan = key == 0 ? read_key() : -1;
      if (key == kKeyEsc) return say(kFoot);
      if (key == kKeyEnter) break;
      if (scan == kScanLeft) at = std::max(0, at - 1);
      if (scan == kScanRight) at = std::min(field.chars - 1, at + 1);
      if (key == kKeyBackspace && at > 0) name[--at] = ' ';
      if (key >= ' ' && key < 127) {
        if (d50::encode_name_char(static_cast<char>(key)) < 0) {
          refusal = std::string("'") + static_cast<char>(key) + "' is none of " + kCharSet;
        } else {
          name[at] = static_cast<char>(key);
          at = std::min(field.chars - 1, at + 1);
        }
      }
    }
    d50::Patch next = current();
    d50::put_name(next, field, name);
    say(kFoot);
    become(next);
  }

  // The generators on a key, each from a seed of its own that the foot row tells, so that the
  // command line can make the same patch again; undone as any step.
  void generate(bool randomize) {
    seed_ = seed_ * 6364136223846793005ull + exchange_time_us() + 1442695040888963407ull;
    const uint64_t seed = seed_ % 1000000;
    const d50::Patch from = current();
    become(randomize ? d50::randomize(seed, &from, kRandomizeAmount, d50::group_bit("names"), "")
                     : d50::mutate(seed, from, kMutateAmount, 0));
    say(std::string(randomize ? " Randomized" : " Mutated") + " with seed " + std::to_string(seed) + " (F5 undoes it)");
  }

  // False when the key leaves.
  bool on_key(int key, int scan) {
    if (comparing_) {
      // Looking around the patch as it came; nothing of it changes.
      if (key == kKeyEsc || scan == kScanF7) compare();
      else if (key == kKeyTab) set_page((page_ + 1) % kViewPages);
      else if (scan == kScanShiftTab) set_page((page_ + kViewPages - 1) % kViewPages);
      else if (scan == kScanUp || scan == kScanDown) move_to(at_ + (scan == kScanUp ? -1 : 1));
      return true;
    }
    if (key > ' ' && key < 127) {
      if (typed_.size() < kTypedMax) typed_ += static_cast<char>(key);
      show_typed();
      return true;
    }
    if (!typed_.empty()) {
      if (key == kKeyBackspace) typed_.pop_back();
      if (key == kKeyEsc) typed_.clear();
      if (key == kKeyEnter) return enter_typed(), true;
      if (typed_.empty()) say(kFoot);
      else show_typed();
      if (key == kKeyBackspace || key == kKeyEsc) return true;
    }
    if (key == kKeyEsc) return !may_leave();
    if (key == kKeyTab) set_page((page_ + 1) % kViewPages);
    switch (scan) {
      case kScanShiftTab: set_page((page_ + kViewPages - 1) % kViewPages); break;
      case kScanUp: move_to(at_ - 1); break;
      case kScanDown: move_to(at_ + 1); break;
      case kScanLeft: step(-1); break;
      case kScanRight: step(1); break;
      case kScanPgDn: step(-tenth(*cell().param)); break;
      case kScanPgUp: step(tenth(*cell().param)); break;
      case kScanF3: save(); break;
      case kScanF4: put_in_bank(); break;
      case kScanF8: tone_key(); break;
      case kScanF9: generate(true); break;
      case kScanF10: generate(false); break;
      case kScanF5: undo(); break;
      case kScanF6: redo(); break;
      case kScanF7: compare(); break;
      case kScanF1:
        show_help_at(kHelpPage, video_mode);
        draw_page();
        break;
      default: break;
    }
    return true;
  }

  // A left click on a tab turns to its page, on a value's cell (or its label) moves there;
  // the right button plays a note, as in every list.
  void poll_mouse() {
    int buttons = 0, x = 0, y = 0;
    mouse_status(buttons, x, y);
    note_.follow(buttons, x, y);
    const bool press = buttons == 1 && left_up_;
    left_up_ = (buttons & 1) == 0;
    if (!press) return;
    const int col = x / 8 + 1, row = y / 8 + 1;
    if (row == 1) {
      const int page = view_page_at(col);
      if (page >= 0 && page != page_) set_page(page);
      return;
    }
    // A label ends where its value's cell begins: a click on it is the nearest cell to its right.
    constexpr int kLabelReach = 20;
    int best = -1, best_distance = kLabelReach + 1;
    for (int i = 0; i < count_; ++i) {
      const ViewCell& c = cells_[i];
      const int distance = col >= c.col + c.width ? kLabelReach + 1 : std::max(0, c.col - col);
      if (c.row == row && distance < best_distance) best = i, best_distance = distance;
    }
    if (best >= 0) move_to(best);
  }

  uint8_t* patch_;
  uint8_t original_[d50::kPatchBytes];
  uint8_t kept_[d50::kPatchBytes];
  std::vector<Step> history_;
  size_t done_ = 0;  // the steps of the history in force; those after them are to redo
  bool comparing_ = false;
  bool records_written_ = false;
  uint64_t seed_ = 0;
  ParamSender sender_;
  PointerNote note_;
  ViewCell cells_[kViewMaxCells];
  int count_ = 0, page_ = 0, at_ = 0;
  std::string typed_;
  bool left_up_ = false;
};

}  // namespace

void edit_held_patch() {
  if (!patch_ready) {
    show_listing_notice({"No patch held", "GET PATCH or", "load one", "first"}, 1, 2000);
    return;
  }
  uint8_t saved[kScreenSaveBytes];
  mouse_hide();
  save_screen_rect(1, 1, 80, 25, saved);
  Editor editor(&patch_rows[0][0]);
  editor.run();
  // What the disk menu saves is the patch held, also when a save and then undoing took it
  // back to the patch as it came.
  if (editor.changed() || editor.records_written()) rows_to_rx();
  if (editor.unkept()) patch_unsaved = patch_edited = 1;
  give_back_screen(saved);
}

}  // namespace syxbox
