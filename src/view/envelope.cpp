#include "view/envelope.h"

#include <string>

namespace syxbox {

Envelope envelope_of(d50::Block block, const EnvelopeKind& kind) {
  Envelope e;
  const std::string base = std::string(d50::block_prefix(block)) + "." + std::string(kind.group) + ".";
  if (!kind.start.empty()) e.start = d50::find_param(base + std::string(kind.start));
  for (int i = 0; i < kEnvelopePoints && !kind.times[i].empty(); ++i) {
    e.times[i] = d50::find_param(base + std::string(kind.times[i]));
    e.levels[i] = d50::find_param(base + std::string(kind.levels[i]));
    e.points = i + 1;
  }
  e.sustain = kind.sustain;
  return e;
}

int drawn_level(const d50::Param& level, int value) {
  const int max = level.max();
  if (value > max) value = max;
  return max == 1 ? value * 100 : value * 100 / max;
}

namespace {

int row_of(int level, int height) { return ((100 - level) * (height - 1) + 50) / 100; }

}  // namespace

DrawnEnvelope draw_points(const Envelope& e, const uint8_t* patch, int height) {
  DrawnEnvelope d;
  const int start = e.start ? drawn_level(*e.start, patch[e.start->byte()]) : 0;
  d.start = {0, row_of(start, height)};
  int col = 0;
  for (int i = 0; i < e.points; ++i) {
    const d50::Param& t = *e.times[i];
    int value = patch[t.byte()];
    if (value > t.max()) value = t.max();
    col += (value * kSegmentCells + t.max() / 2) / t.max();
    d.points[i] = {col, row_of(drawn_level(*e.levels[i], patch[e.levels[i]->byte()]), height)};
    if (i == e.sustain) {
      col += kHoldCells;
      d.hold_to = col;
    }
  }
  d.points_count = e.points;
  return d;
}

}  // namespace syxbox
