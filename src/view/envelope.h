// An envelope as the instrument runs it, from a patch's bytes: where it starts, the points
// it moves to one after another, and the point it holds while a key is held; and where
// each point lies when drawn in a box, time across and level up.
#pragma once

#include <cstdint>
#include <string_view>

#include "d50/parameters.h"

namespace syxbox {

struct EnvelopeKind {
  std::string_view group;  // within a block: "tvf.env", "tva.env", "penv"
  std::string_view start;  // the level it starts from, or empty: 0
  std::string_view times[5];
  std::string_view levels[5];  // each time's target level
  int sustain;                 // the point held while the key is
  int level_scale;             // a stored level of 1 stands for this (the end levels 0-1)
};
// TVF and TVA: T1-T4 to L1, L2, L3 and the sustain level, held; T5 to the end level.
inline constexpr EnvelopeKind kPartialEnvelope(std::string_view group) {
  return {group, {}, {"t1", "t2", "t3", "t4", "t5"}, {"l1", "l2", "l3", "sustain", "end"}, 3, 1};
}
// The pitch envelope of a tone: from L0, T1-T3 to L1, L2 and the sustain level, held; T4
// to the end level.
inline constexpr EnvelopeKind kPitchEnvelope = {
    "penv", "l0", {"t1", "t2", "t3", "t4", {}}, {"l1", "l2", "sustain", "end", {}}, 2, 1};

constexpr int kEnvelopePoints = 5;

struct Envelope {
  const d50::Param* times[kEnvelopePoints] = {};  // null past the last point
  const d50::Param* levels[kEnvelopePoints] = {};
  const d50::Param* start = nullptr;  // null: it starts from 0
  int points = 0;
  int sustain = 0;
};
// The envelope's parameters in `block` ("upper.p1" and "tvf.env": upper.p1.tvf.env.t1 ...).
Envelope envelope_of(d50::Block block, const EnvelopeKind& kind);

// Drawn: a box's inner cells, `width` across and `height` down. The start is at column 0;
// each time moves on by its share of kSegmentCells (its value over its maximum); the held
// point is followed by kHoldCells of its level. Rows count down from the top: the highest
// level (the maximum of the level's parameter) on row 0, 0 on the last.
constexpr int kSegmentCells = 6;
constexpr int kHoldCells = 6;
struct DrawnPoint {
  int col, row;
};
struct DrawnEnvelope {
  DrawnPoint start;
  DrawnPoint points[kEnvelopePoints];
  int points_count = 0;
  int hold_to = 0;  // the column where the held level ends
};
DrawnEnvelope draw_points(const Envelope& e, const uint8_t* patch, int height);
// The level of a stored value as drawn, 0-100: end levels of 0-1 stand for 0 and 100.
int drawn_level(const d50::Param& level, int value);

}  // namespace syxbox
