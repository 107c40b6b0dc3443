#include "exchange/get_patch.h"

#include "bank/record_check.h"
#include "exchange/sysex.h"
#include "exchange/transfer_done.h"
#include "midi/mpu401.h"
#include "state/menu_actions.h"
#include "state/program_state.h"
#include "state/ways_out.h"
#include "ui/console.h"
#include "ui/frames.h"
#include "ui/mouse.h"

namespace syxbox {

namespace {
constexpr int kPart1Checksum = 259;
constexpr int kPart2Checksum = 195;
constexpr int kPart1Data = 256;
constexpr int kPart2Data = 192;

TransferFace* face = nullptr;  // of the fetch under way

void key_between_answers() { face->key_ends_it(); }

void pause_one() { exchange_pause_ms(1); }

// Seek with the key test, skip (passing over other makers' messages), test for DT1.
bool reply_is_dt1(int part, TransferOutcome& noted) {
  const int command = seek_answer(kAnswerWaitMs, part == 0 ? key_between_answers : nullptr, nullptr);
  if (test_step(command, kCommandDt1)) return true;
  // A first part cut short takes the start of the second with it: the first fault is told.
  if (noted.done())
    noted = {command == kAnswerCut ? Outcome::CutShort : command < 0 ? Outcome::NoAnswer : Outcome::OtherAnswer, part};
  return false;
}

// Whole, as long as the part is, with its own address and checksum.
bool record_good(int part, const Collected& c) {
  const int expected = part == 0 ? kPart1Checksum + 1 : kPart2Checksum + 1;
  return c.complete && c.count == expected && check_patch_record(rx_patch[part], part) == RecordFault::None;
}

// Why a part that came is no good: the first of its faults.
TransferOutcome bad_part(int part, const Collected& c, bool sum_matches) {
  const int expected = part == 0 ? kPart1Checksum + 1 : kPart2Checksum + 1;
  const RecordFault fault = check_patch_record(rx_patch[part], part);
  Outcome what = Outcome::Malformed;
  if (!c.complete || c.count < expected) what = Outcome::CutShort;
  else if (!sum_matches || fault == RecordFault::Checksum) what = Outcome::BadChecksum;
  return {what, part};
}

TransferOutcome told(const TransferOutcome& o) {
  face->tell(o);
  return o;
}

// The screen's face: its window, the failure's texts and the key that answers them.
class GetScreen : public TransferFace {
 public:
  bool go() override {
    mouse_hide();
    set_text_bg(11);
    set_text_fg(15);
    open_frame(16, 4, 63, 16, 1);
    mouse_show();
    return true;
  }
  void step(Step s, int n) override {
    if (s == Step::Asked) {
      goto_cell(10, 6);
      print_formatted("Receiving Data <- ");
    } else if (s == Step::PartsJudged) {
      goto_cell(10, 3);
      if (n & 1) show_checksum_error(3, "checksum1 ERROR !");
      goto_cell(10, 4);
      if (n & 2) show_checksum_error(4, "checksum2 ERROR !");
      goto_cell(10, 3);
      print_formatted("%20s", "");
    }
  }
  bool key_ends_it() override {
    if (key_waiting()) abort_exit();
    return false;
  }
  void tell(const TransferOutcome&) override {
    empty_keyboard();  // typed while the queue was empty: no answer to texts not yet up
    clear_text_window();
    print_formatted("Did not receive second MIDI signature.");
    print_formatted("\n\r Check MIDI operation \n ");
    print_formatted("\n\r Press any key to return to main menu  ");
    read_key();
  }

 private:
  static void show_checksum_error(int row, const char* text) {
    print_formatted("%s", text);
    notice_pause(400);
    goto_cell(10, row);
    print_formatted("%17s", "");
  }
};
}  // namespace

TransferOutcome fetch_patch(TransferFace& f) {
  face = &f;
  TransferOutcome noted;
  exchange_put(kSysexEnd);
  if (!f.go()) return {Outcome::Declined, -1};
  drain_queue();  // what came after an earlier exchange (an EOD, say) is no reply to this
  send_template(rq1_request);
  exchange_pause_ms(20);
  f.step(TransferFace::Step::Asked);

  if (!reply_is_dt1(0, noted)) return told(noted);
  Collected r0 = collect_step(rx_patch[0], kRxRecordBytes, nullptr, pause_one, kPart1Checksum + 1);
  // A reply too long for its record is no patch of ours.
  if (r0.overran) return told({Outcome::Malformed, 0});
  if (!r0.complete) noted = {Outcome::CutShort, 0};
  int c1 = rx_checksum(0, r0.count - 2);
  exchange_pause_ms(5);

  if (!reply_is_dt1(1, noted)) return told(noted);
  Collected r1 = collect_step(rx_patch[1], kRxRecordBytes, pause_one, nullptr, kPart2Checksum + 1);
  if (r1.overran) return told({Outcome::Malformed, 1});
  int c2 = rx_checksum(1, r1.count - 2);

  // A reply cut short or damaged is no patch, whatever its last byte happens to match.
  const bool good0 = rx_patch[0][kPart1Checksum] == c1 && record_good(0, r0);
  const bool good1 = rx_patch[1][kPart2Checksum] == c2 && record_good(1, r1);
  noted = {};
  if (!good0) noted = bad_part(0, r0, rx_patch[0][kPart1Checksum] == c1);
  else if (!good1) noted = bad_part(1, r1, rx_patch[1][kPart2Checksum] == c2);
  f.step(TransferFace::Step::PartsJudged, (good0 ? 0 : 1) | (good1 ? 0 : 2));
  return noted;
}

int get_patch() {
  // A key typed before the request went out would end the program at once.
  empty_keyboard();
  GetScreen screen;
  const TransferOutcome o = fetch_patch(screen);
  set_text_window(1, 1, 80, 25);
  set_text_fg(15);
  set_text_bg(1);
  return o.done() ? 1 : 0;
}

void rx_to_rows() {
  for (int k = 0; k < kPart1Data; ++k) patch_rows[k / 64][k % 64] = rx_patch[0][3 + k];
  for (int k = 0; k < kPart2Data; ++k) {
    int b = kPart1Data + k;
    patch_rows[b / 64][b % 64] = rx_patch[1][3 + k];
  }
}

void menu_get_patch() {
  mouse_hide();
  save_screen_rect(1, 1, 80, 25, screen_save);
  set_text_bg(11);
  set_text_fg(15);
  mouse_show();
  open_frame(16, 4, 63, 16, 1);
  patch_ready = static_cast<uint8_t>(get_patch());
  patch_unsaved = patch_ready;
  rx_to_rows();
  keep_position = 1;
  set_text_window(1, 1, 80, 25);
  set_text_fg(15);
  set_text_bg(1);
  mouse_hide();
  restore_screen_rect(1, 1, 80, 25, screen_save);
  mouse_show();
  if (patch_ready) say_patch_done("Patch got: ", true);
}

}  // namespace syxbox
