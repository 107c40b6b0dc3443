// The patch fetch on the wire: RQ1, the two DT1 replies taken and judged.
#include "exchange/get_patch.h"

#include "bank/record_check.h"
#include "exchange/sysex.h"
#include "state/program_state.h"

namespace syxbox {

namespace {
constexpr int kPart1Checksum = 259;
constexpr int kPart2Checksum = 195;

TransferFace* face = nullptr;              // of the fetch under way
uint8_t (*got)[kRxRecordBytes] = nullptr;  // its records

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
  return c.complete && c.count == expected && check_patch_record(got[part], part) == RecordFault::None;
}

// Why a part that came is no good: the first of its faults.
TransferOutcome bad_part(int part, const Collected& c, bool sum_matches) {
  const int expected = part == 0 ? kPart1Checksum + 1 : kPart2Checksum + 1;
  const RecordFault fault = check_patch_record(got[part], part);
  Outcome what = Outcome::Malformed;
  if (!c.complete || c.count < expected) what = Outcome::CutShort;
  else if (!sum_matches || fault == RecordFault::Checksum) what = Outcome::BadChecksum;
  return {what, part};
}

TransferOutcome told(const TransferOutcome& o) {
  face->tell(o);
  return o;
}

}  // namespace

TransferOutcome fetch_patch(TransferFace& f, uint8_t (&into)[2][kRxRecordBytes]) {
  face = &f;
  got = into;
  TransferOutcome noted;
  exchange_put(kSysexEnd);
  if (!f.go()) return {Outcome::Declined, -1};
  drain_queue();  // what came after an earlier exchange (an EOD, say) is no reply to this
  send_template(rq1_request);
  exchange_pause_ms(20);
  f.step(TransferFace::Step::Asked);

  if (!reply_is_dt1(0, noted)) return told(noted);
  Collected r0 = collect_step(got[0], kRxRecordBytes, nullptr, pause_one, kPart1Checksum + 1);
  // A reply too long for its record is no patch of ours.
  if (r0.overran) return told({Outcome::Malformed, 0});
  if (!r0.complete) noted = {Outcome::CutShort, 0};
  int c1 = rx_checksum(got[0], r0.count - 2);
  exchange_pause_ms(5);

  if (!reply_is_dt1(1, noted)) return told(noted);
  Collected r1 = collect_step(got[1], kRxRecordBytes, pause_one, nullptr, kPart2Checksum + 1);
  if (r1.overran) return told({Outcome::Malformed, 1});
  int c2 = rx_checksum(got[1], r1.count - 2);

  // A reply cut short or damaged is no patch, whatever its last byte happens to match.
  const bool good0 = got[0][kPart1Checksum] == c1 && record_good(0, r0);
  const bool good1 = got[1][kPart2Checksum] == c2 && record_good(1, r1);
  noted = {};
  if (!good0) noted = bad_part(0, r0, got[0][kPart1Checksum] == c1);
  else if (!good1) noted = bad_part(1, r1, got[1][kPart2Checksum] == c2);
  f.step(TransferFace::Step::PartsJudged, (good0 ? 0 : 1) | (good1 ? 0 : 2));
  return noted;
}

}  // namespace syxbox
