// Arcs whose start point lies off the count grid: the machine stands on whole counts, so a
// path that started at the counted position would tilt an arc programmed at an odd depth
// out of its plane. Runs on the real planner and the simulated machine (virtual clock),
// one block after another, each started path streamed to its end before the next block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/gcode/planner_run.h"

namespace {

class CountedStart : public PlannerRun {};

std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

// A full circle in two halves at a depth off the count grid, in each plane: the normal
// axis is plunged to the odd value, then both arcs leave it unchanged.
TEST_F(CountedStart, ArcsAtOddDepthsRunOnEveryScale) {
  struct Case {
    float scale;   // counts per unit
    double size;   // arc radius, in program units
    double depth;  // of the plunge, off the grid
  };
  const Case cases[] = {
      {78.74f, 2.5, -0.3},     {78.74f, 0.8, -1.237},  {100.0f, 2.5, -0.123},
      {100.0f, 0.6, -2.9871},  {2000.0f, 0.1, -0.0123}, {2000.0f, 0.03, -0.10037},
      {2000.0f, 1.0, -0.00049}, {25400.0f, 0.05, -0.00031},
  };
  struct Plane {
    const char* word;
    const char* first;   // the two arc ends, then the centre words, %f = the radius
    const char* second;
  };
  const Plane planes[] = {
      {"G17 G1 Z%.5f F10", "G2 X%.5f Y1 I%.5f J0", "G2 X1 Y1 I%.5f J0"},
      {"G18 G1 Y%.5f F10", "G2 X%.5f Z1 I%.5f K0", "G2 X1 Z1 I%.5f K0"},
      {"G19 G1 X%.5f F10", "G2 Y%.5f Z1 J%.5f K0", "G2 Y1 Z1 J%.5f K0"},
  };
  for (const Case& c : cases) {
    for (const Plane& p : planes) {
      SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", depth " << c.depth << ", " << p.word);
      Configure(c.scale, 0.0123f);
      const std::vector<std::string> blocks = {
          "G0 X1 Y1 Z1",
          Format(p.word, c.depth),
          Format(p.first, 1 + 2 * c.size, c.size),
          Format(p.second, -c.size),
      };
      EXPECT_EQ(Refused(blocks, 0), std::vector<int>{});
      Restart();
    }
  }
}

// An arc that starts where the machine is not is still refused.
TEST_F(CountedStart, ArcsThatStartAwayFromTheMachineAreStillRefused) {
  Configure(2000.0f);
  ASSERT_EQ(Refused({"G0 X1 Y1 Z0", "G1 Z-0.0123 F10"}, 0), std::vector<int>{});

  // The machine stands at Z -24 counts. A start point 3.6 counts away is not taken as the
  // path's start, and the arc's centre, taken from that point, lies off the plane of the
  // path that starts at the machine; one within a count is.
  struct Case {
    float programZ;
    std::vector<int> refused;
  };
  for (const Case& c : {Case{-0.0138f, {0}}, Case{-0.01234f, {}}}) {
    session->interp.target[0] = session->interp.target[1] = 1.0f;
    session->interp.target[2] = c.programZ;
    EXPECT_EQ(Refused({"G2 X1.2 Y1 I0.1 J0"}, 0), c.refused) << c.programZ;
  }
}

// A CAM-like program: pockets of tangent lines and arcs at many odd depths, with a feed word
// every few blocks, contoured and not, on millimetre machines of awkward scales.
TEST_F(CountedStart, CamProgramOfManyArcsAtOddDepths) {
  std::vector<std::string> blocks;
  int arcs = 0;
  for (int pass = 0; pass < 40; ++pass) {
    double depth = -0.137 - pass * 0.3113;
    double r = 1.3 + 0.177 * pass, x0 = 20.0 + 0.0731 * pass, y0 = 15.0 - 0.0419 * pass;
    blocks.push_back(Format("G0 X%.4f Y%.4f", x0 + r, y0 - 4));
    blocks.push_back(Format("G1 Z%.4f F%.0f", depth, 100 + pass % 3 * 50));
    blocks.push_back(Format("G1 Y%.4f", y0));
    blocks.push_back(Format("G3 X%.4f Y%.4f I%.4f J0", x0, y0 + r, -r));
    blocks.push_back(Format("G3 X%.4f Y%.4f I0 J%.4f F300", x0 - r, y0, -r));
    blocks.push_back(Format("G3 X%.4f Y%.4f I%.4f J0", x0, y0 - r, r));
    blocks.push_back(Format("G3 X%.4f Y%.4f I0 J%.4f", x0 + r, y0, r));
    blocks.push_back("G0 Z2");
    arcs += 4;
  }
  ASSERT_EQ(arcs, 160);
  for (float scale : {78.74f, 100.0f, 157.48f}) {
    for (int contouring : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << ", contouring " << contouring);
      Configure(scale);
      EXPECT_EQ(Refused(blocks, contouring), std::vector<int>{});
      Restart();
    }
  }
}

}  // namespace
