// The G-code dialect's tables. Codes accepted without effect are the ones that select what
// this console does anyway (feed per minute, no cutter compensation, one work offset) or
// cancel something it never does (scaling, rotation, G92 offsets).
#include "gcode/dialect.h"

#include <cstdio>

const char* const kParametersReason = "parameters";
const char* const kExpressionsReason = "expressions";
const char* const kSubprogramsReason = "subprograms, loops and conditions";
const char* const kTooManyMWordsReason = "more than 8 M codes on one line";

GCodeFate FateOfGCode(int32_t g) {
  auto refused = [](const char* reason) { return GCodeFate{true, reason}; };
  switch (g) {
    case 0: case 10: case 20: case 30:  // motion
    case 40:                            // dwell
    case 90:                            // exact stop for one block: moves end where programmed
    case 150:                           // polar coordinates off
    case 170: case 180: case 190:       // planes
    case 200: case 210:                 // inch, mm
    case 280:                           // return home
    case 400:                           // cutter compensation off
    case 430:                           // tool length offset
    case 490:                           // tool length offset cancelled (the program warnings tell)
    case 500: case 501:                 // scaling, mirroring off
    case 530:                           // machine coordinates
    case 540:                           // the one work offset: the console's origin
    case 610: case 611: case 640:       // exact stop, path blending: only tangent moves join
    case 670:                           // modal macro off
    case 690:                           // rotation off
    case 730:                           // canned cycles: chip-breaking peck,
    case 800: case 810: case 820: case 830:  // off, drill, drill with dwell, peck
    case 900: case 901: case 910: case 911:  // distance modes
    case 921: case 922:                 // G92 offsets off: there are none
    case 940:                           // feed per minute
    case 970:                           // constant spindle speed
    case 980: case 990:                 // canned cycle retract: initial level, R
      return {false, nullptr};
    case 50: case 51: case 52:
      return refused("splines");
    case 100:
      return refused("offsets and tool data written by the program");
    case 160:
      return refused("polar coordinates");
    case 281:
      return refused("storing the home position");
    case 300:
      return refused("a second home position");
    case 301:
      return refused("storing a second home position");
    case 330: case 331: case 760:
      return refused("threading");
    case 381: case 382: case 383: case 384: case 385:
      return refused("probing");
    case 410: case 411: case 420: case 421:
      return refused("cutter compensation");
    case 510: case 511:
      return refused("scaling and mirroring");
    case 520:
      return refused("local coordinate offsets");
    case 550: case 560: case 570: case 580: case 590: case 591: case 592: case 593:
      return refused("the console has one work offset: G54, its origin");
    case 650: case 660:
      return refused("macros");
    case 680:
      return refused("coordinate rotation");
    case 740:
      return refused("left-hand tapping cycle");
    case 840: case 841: case 842: case 843:
      return refused("tapping cycle");
    case 850:
      return refused("boring cycle, feed out");
    case 860:
      return refused("boring cycle, spindle stop, rapid out");
    case 870:
      return refused("back boring cycle");
    case 880:
      return refused("boring cycle, spindle stop, manual out");
    case 890:
      return refused("boring cycle, dwell, feed out");
    case 920: case 923:
      return refused("coordinate system offsets");
    case 930:
      return refused("inverse-time feed");
    case 950:
      return refused("feed per revolution");
    case 960:
      return refused("constant surface speed");
    default:
      return refused(nullptr);
  }
}

const char* RefusalOfMCode(int32_t code) {
  return code == 98 || code == 99 ? kSubprogramsReason : nullptr;
}

const char* RefusalOfAxisLetter(char letter) {
  switch (letter) {
    case 'A': case 'a': return "there is no A axis";
    case 'B': case 'b': return "there is no B axis";
    case 'C': case 'c': return "there is no C axis";
    case 'U': case 'u': return "there is no U axis";
    case 'V': case 'v': return "there is no V axis";
    default: return "there is no W axis";
  }
}

void FormatRefusal(char* out, size_t size, const char* quote, const char* reason) {
  if (reason) {
    std::snprintf(out, size, "Not supported here: \"%s\" (%s)", quote, reason);
  } else {
    std::snprintf(out, size, "Not supported here: \"%s\"", quote);
  }
}
