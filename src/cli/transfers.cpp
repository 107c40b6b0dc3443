// The transfer commands: the program's own get, send, dump, load and program change, run
// on a machine with a silent screen, each with a face that waits for nothing.
#include <cstdio>
#include <cstring>

#include "bank/record_check.h"
#include "cli/commands.h"
#include "cli/progress_bar.h"
#include "cli/stop_words.h"
#include "exchange/bulk_dump.h"
#include "exchange/bulk_load.h"
#include "exchange/get_patch.h"
#include "exchange/program_change.h"
#include "exchange/send_patch.h"
#include "exchange/sysex.h"
#include "exchange/transfer_face.h"
#include "state/program_state.h"

namespace cli {

namespace fm = syxbox::formats;

namespace {

// "packet 38 of 136": a handshake packet as the user counts them.
std::string packet_text(int packet) {
  return "packet " + std::to_string(packet + 1) + " of " + std::to_string(syxbox::kSlotCount);
}

// Why a load stopped.
std::string load_failure_text(const syxbox::TransferOutcome& o) {
  using syxbox::Outcome;
  const int p = o.packet;
  if (p < 0) {
    if (o.what == Outcome::NoAnswer)
      return "the synthesizer did not answer the request to load (start B.Load on it first)";
    if (o.what == Outcome::Rejected) return "the synthesizer rejected the request to load";
    return "the synthesizer answered the request to load with something other than an acknowledge";
  }
  switch (o.what) {
    case Outcome::NoAnswer: return "the synthesizer did not acknowledge " + packet_text(p);
    case Outcome::Rejected: return "the synthesizer rejected " + packet_text(p);
    case Outcome::AskedAgain: return "the synthesizer asked for " + packet_text(p) + " again, past the retries";
    case Outcome::CutShort: return "the answer to " + packet_text(p) + " came cut short";
    default: return packet_text(p) + " was answered with something other than an acknowledge";
  }
}

// One line for what a failed transfer came to, from the outcome it noted.
std::string failure_text(const std::string& cmd, const syxbox::TransferOutcome& o) {
  using syxbox::Outcome;
  const int p = o.packet;
  if (cmd == "get") {
    const std::string part = p == 1 ? "second part" : "first part";
    switch (o.what) {
      case Outcome::NoAnswer:
        return p == 1 ? "the patch's second part did not come"
                      : "the synthesizer did not answer the request for its patch";
      case Outcome::CutShort: return "the patch came cut short in its " + part;
      case Outcome::BadChecksum: return "the patch came with a bad checksum in its " + part;
      case Outcome::Malformed: return "the patch came malformed in its " + part;
      case Outcome::OtherAnswer: return "the synthesizer answered with something other than the patch's " + part;
      default: break;
    }
  } else if (cmd == "dump") {
    switch (o.what) {
      case Outcome::NoAnswer:
        return p == 0 ? "the synthesizer sent no bank (start B.Dump on it first)" : packet_text(p) + " did not come";
      case Outcome::CutShort: return packet_text(p) + " came cut short";
      case Outcome::BadChecksum: return packet_text(p) + " came with a bad checksum";
      case Outcome::Malformed: return packet_text(p) + " came malformed";
      case Outcome::Rejected: return "the synthesizer ended the dump at " + packet_text(p);
      default: break;
    }
  } else if (cmd == "load") {
    if (o.what == Outcome::UnfitBank)
      return "the bank cannot be sent: " + packet_text(p) + " is not whole; nothing was sent";
    if (!o.done()) return load_failure_text(o) + "; " + syxbox::what_a_stopped_load_leaves(p);
  }
  return "it ended before it was done";
}

// The command line's face: no prompt, no texts, no key; the packets on the progress bar.
class CommandFace : public syxbox::TransferFace {
 public:
  CommandFace(ProgressBar& bar, const char* label) : bar_(bar), label_(label) {}
  void packet(int p) override { bar_.show(label_, p, syxbox::kSlotCount); }
  // The packets all done.
  syxbox::TransferOutcome ended(const syxbox::TransferOutcome& o) {
    if (o.done()) bar_.show(label_, syxbox::kSlotCount, syxbox::kSlotCount);
    return o;
  }

 private:
  ProgressBar& bar_;
  const char* label_;
};

// How a run ended that was no transfer's doing: a signal, or no interface; 0 when neither.
int run_trouble(Job& job, const MachineRun& run) {
  if (run.signal_status != 0) return job.fail(run.signal_status, "stopped by a signal");
  if (!run.interface_talking) return job.fail(kExitFailed, "the MIDI interface is not talking");
  return 0;
}

// A failure that came of the link going: the synthesizer did not fail, the wire did.
std::string link_lost_text(const MachineRun& run) {
  return run.link_lost.empty() ? std::string() : " (" + run.link_lost + ")";
}

// The slots the load sent and the dump brought back, compared up to each end marker.
int first_different_slot(const uint8_t* sent, const uint8_t* back) {
  for (int j = 0; j < syxbox::kSlotCount; ++j) {
    const int n = 3 + syxbox::slot_data_bytes(j) + 1;
    if (std::memcmp(sent + j * syxbox::kSlotBytes, back + j * syxbox::kSlotBytes, n) != 0) return j;
  }
  return -1;
}

}  // namespace

bool is_transfer(const std::string& command) {
  return command == "get" || command == "send" || command == "dump" || command == "load" || command == "program";
}

int run_transfer(Job& job) {
  const std::string& cmd = job.inv.command;
  const std::string& arg = job.inv.files[0];
  fm::BankImage bank;
  fm::PatchRecords patch;
  int program = 0;
  // Everything that can be refused is refused before the synthesizer is spoken to.
  if (cmd == "get" || cmd == "dump") {
    if (int bad = job.check_output(arg, cmd == "dump")) return bad;
    if (!job.can_save(arg)) return job.status;
  } else if (cmd == "send") {
    if (!job.read_patch(arg, patch)) return job.status;
  } else if (cmd == "load") {
    if (!job.read_bank(arg, bank)) return job.status;
  } else if (!parse_patch_number(arg, program)) {
    return job.fail(kExitUsage, "'" + arg + "' is not a patch number: give 1 to 64");
  }

  std::string error;
  std::unique_ptr<machine::MidiLink> link = job.world.open_link(job.inv.midi, error);
  if (!link) return job.fail(kExitFailed, error);
  ProgressBar bar(job.world.err, job.world.progress);
  CommandFace face(bar, cmd.c_str());
  static uint8_t dumped_back[syxbox::kBankImageBytes];
  syxbox::TransferOutcome outcome, verified;
  bool verify_ran = false, ran_out = false;
  const MachineRun run = job.world.run_on_machine(link.get(), [&] {
    // What the command line adds to the screens' transfers.
    syxbox::handshake_retries = job.inv.retries;
    syxbox::load_gated = !job.inv.paced;
    syxbox::device_byte = static_cast<uint8_t>(job.inv.device - 1);
    if (cmd == "get") {
      outcome = syxbox::fetch_patch(face, syxbox::rx_patch);
      std::memcpy(patch.records, syxbox::rx_patch, sizeof patch.records);
    } else if (cmd == "send") {
      std::memcpy(syxbox::rx_patch, patch.records, sizeof patch.records);
      syxbox::rx_to_rows();
      syxbox::rows_to_tx();
      syxbox::transmit_patch(face);
    } else if (cmd == "dump") {
      outcome = face.ended(syxbox::dump_bank(syxbox::bank_image, face));
      std::memcpy(bank.bytes.data(), syxbox::bank_image, bank.bytes.size());
    } else if (cmd == "load") {
      std::memcpy(syxbox::bank_image, bank.bytes.data(), bank.bytes.size());
      outcome = face.ended(syxbox::load_bank(syxbox::bank_image, face));
      if (outcome.done() && job.inv.verify) {
        CommandFace verify_face(bar, "verify");
        verified = verify_face.ended(syxbox::dump_bank(dumped_back, verify_face));
        verify_ran = true;
      }
    } else {
      syxbox::send_program_change(program - 1);
    }
    ran_out = true;
  });
  if (run.signal_status != 0) send_stop_words(*link, *job.world.clock);
  link->close();
  bar.end();

  if (int trouble = run_trouble(job, run)) return trouble;
  if (!ran_out || !outcome.done()) return job.fail(kExitFailed, failure_text(cmd, outcome) + link_lost_text(run));
  if (verify_ran && !verified.done())
    return job.fail(kExitFailed, "the bank was loaded, but its dump back failed: " + failure_text("dump", verified));
  if (verify_ran) {
    const int slot = first_different_slot(bank.bytes.data(), dumped_back);
    if (slot >= 0)
      return job.fail(kExitFailed,
                      "the bank dumped back differs from the bank loaded, from slot " + std::to_string(slot) + " on");
    job.print("verified: the synthesizer's bank equals " + arg + "\n");
  }
  if (cmd == "get") {
    syxbox::RecordFault fault;
    const int bad = syxbox::check_patch_records(patch.records, &fault);
    if (bad >= 0)
      return job.fail(kExitFailed, "the patch came with " + std::string(syxbox::record_fault_text(fault)) + " in its " +
                                       (bad == 1 ? "second" : "first") + " part");
    return job.save(arg, fm::write_patch(fm::format_of(arg), patch)) ? kExitDone : job.status;
  }
  if (cmd == "dump") {
    if (syxbox::check_bank_image(bank.bytes.data()) >= 0)
      return job.fail(kExitFailed, "the bank that came is not a D-50 bank; nothing written");
    return job.save(arg, fm::write_bank(fm::format_of(arg), bank)) ? kExitDone : job.status;
  }
  return kExitDone;
}

int run_probe(Job& job) {
  std::string error;
  std::unique_ptr<machine::MidiLink> link = job.world.open_link(job.inv.midi, error);
  if (!link) return job.fail(kExitFailed, error);
  int found = -1;
  const MachineRun run = job.world.run_on_machine(link.get(), [&] {
    for (int device = 0; device < 16 && found < 0; ++device) {
      syxbox::device_byte = static_cast<uint8_t>(device);
      syxbox::drain_queue();
      syxbox::send_template(syxbox::rq1_request);
      const int answer = syxbox::seek_answer(syxbox::kAnswerWaitMs, nullptr, nullptr);
      if (answer == syxbox::kCommandDt1) found = device;
      // The rest of an answer (both parts) goes by before the next question.
      if (answer != -1) syxbox::settle_queue(syxbox::kQuietGapMs);
    }
  });
  link->close();
  if (int trouble = run_trouble(job, run)) return trouble;
  if (found < 0) return job.fail(kExitFailed, "no synthesizer answered on any unit number, 1 to 16");
  char text[128];
  std::snprintf(text, sizeof text,
                "the synthesizer answered as unit %d (device byte %02Xh, MIDI channel %d): --device %d\n", found + 1,
                found, found + 1, found + 1);
  job.print(text);
  return kExitDone;
}

}  // namespace cli
