// The unit number: a D-50 takes system exclusive only on its own device byte (its MIDI
// channel less one) and answers with it. Every message sent carries the unit's, and an
// answer that carries another is no answer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "exchange/bulk_dump.h"
#include "exchange/bulk_load.h"
#include "exchange/exchange_fixture.h"
#include "exchange/get_patch.h"
#include "exchange/send_patch.h"
#include "exchange/sysex.h"

namespace {

using namespace syxbox;
using namespace xtest;

constexpr uint8_t kUnit5 = 0x04;

Bytes on_device(Bytes m, uint8_t device) {
  m[2] = device;
  return m;
}

enum class Op { Get, Send, Dump, Load };
const char* name(Op op) {
  switch (op) {
    case Op::Get: return "get";
    case Op::Send: return "send";
    case Op::Dump: return "dump";
    case Op::Load: return "load";
  }
  return "";
}

// A synthesizer of the unit `answers_on` for the operation: it answers what comes to that
// device byte alone, as the instrument does, and with that byte.
struct Unit {
  Unit(rig::WireLink& wire, Op op, uint8_t answers_on) : patch(patch_data(4)) {
    auto mine = [answers_on](const Bytes& m) { return m.size() > 4 && m[2] == answers_on; };
    if (op == Op::Dump) {
      auto dumping = std::make_unique<DumpingSynth>(wire);
      dumping->packet = [answers_on](int p) { return on_device(message(0x42, packet_body(p)), answers_on); };
      synth = std::move(dumping);
    } else if (op == Op::Load) {
      auto loading = std::make_unique<LoadingSynth>(wire);
      loading->wsd_reply = on_device(kAck, answers_on);
      loading->reply = [answers_on](int) { return on_device(kAck, answers_on); };
      synth = std::move(loading);
    } else {
      synth = std::make_unique<ScriptedSynth>(wire);
      const Bytes p = patch;
      synth->answer = [answers_on, p](const Bytes& m, int) {
        if (m[4] != 0x11) return Bytes{};
        return concat({on_device(dt1_reply(0, p), answers_on), on_device(dt1_reply(1, p), answers_on)});
      };
    }
    const auto answer = synth->answer;
    synth->answer = [answer, mine](const Bytes& m, int i) { return mine(m) ? answer(m, i) : Bytes{}; };
  }
  std::unique_ptr<ScriptedSynth> synth;
  Bytes patch;
};

int run(rig::Rig& r, Op op, uint8_t unit, const Bytes& patch) {
  // The go at a handshake's prompt, then the key a failure waits for.
  if (op == Op::Dump || op == Op::Load)
    r.term.key_when([&r] { return r.screen_contains("Press Esc to return to menu"); }, 'g');
  r.term.key_when([&r] { return r.screen_contains("Press any key"); }, 'k');
  int result = -1;
  r.run([&] {
    open_for_receiving();
    device_byte = unit;
    if (op == Op::Get) result = get_patch();
    if (op == Op::Send) {
      for (int k = 0; k < 448; ++k) patch_rows[k / 64][k % 64] = patch[k];
      rows_to_tx();
      send_patch();
      result = 1;
    }
    if (op == Op::Dump) result = bulk_dump(bank_image);
    if (op == Op::Load) {
      hold_dumped_bank();
      result = bulk_load(bank_image);
    }
  });
  return result;
}

TEST(DeviceByte, EveryMessageOfEveryTransferCarriesTheUnitsByteAndItsAnswersAreTaken) {
  for (Op op : {Op::Get, Op::Send, Op::Dump, Op::Load}) {
    rig::Rig r;
    Unit synth(r.wire, op, kUnit5);
    ASSERT_EQ(run(r, op, kUnit5, synth.patch), 1) << name(op);
    const std::vector<Bytes>& got = synth.synth->received;
    ASSERT_FALSE(got.empty()) << name(op);
    for (const Bytes& m : got) ASSERT_EQ(m[2], kUnit5) << name(op);
    const size_t expected = op == Op::Get ? 1 : op == Op::Send ? 2 : op == Op::Dump ? 137 : 138;
    EXPECT_EQ(got.size(), expected) << name(op);
  }
  // The request byte for byte: only the device byte differs from the factory unit's.
  rig::Rig r;
  Unit synth(r.wire, Op::Get, kUnit5);
  run(r, Op::Get, kUnit5, synth.patch);
  EXPECT_EQ(r.wire.sent_bytes(),
            (Bytes{0xF7, 0xF0, 0x41, 0x04, 0x14, 0x11, 0x00, 0x00, 0x00, 0x00, 0x03, 0x40, 0x3D, 0xF7}));
}

TEST(DeviceByte, AnAnswerOnAnotherDeviceByteIsNotTaken) {
  // The synthesizer answers every request, but with a byte that is not the unit asked.
  struct Case {
    Op op;
    uint8_t unit, answers_with;
  };
  const Case cases[] = {
      {Op::Get, kUnit5, 0x00}, {Op::Get, 0x00, kUnit5}, {Op::Dump, kUnit5, 0x00}, {Op::Load, kUnit5, 0x0F}};
  for (const Case& c : cases) {
    rig::Rig r;
    Unit synth(r.wire, c.op, c.answers_with);
    // Asked on any byte, it answers as the unit it is.
    const auto answer = synth.synth->answer;
    synth.synth->answer = [answer, c](const Bytes& m, int i) { return answer(on_device(m, c.answers_with), i); };
    EXPECT_EQ(run(r, c.op, c.unit, synth.patch), 0) << name(c.op) << " " << int(c.unit);
  }
}

}  // namespace
