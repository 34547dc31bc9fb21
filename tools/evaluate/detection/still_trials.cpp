// Still detector trials of labelled faces.
#include "still_trials.h"

#include <vector>

#include "engine_calls.h"
#include "face_matching.h"

namespace portiva::evaluate {
namespace {

// The faces reported for a picture, judged against one face; at a roll of `degrees` the code must be within one
// step of it (any code when negative).
void Judge(const std::vector<Face>& got, double framing, double noseX, double noseY, double degrees,
           StillOutcome* outcome) {
  *outcome = StillOutcome{};
  for (const Face& f : got) {
    if (HoldsNose(f, noseX, noseY)) {
      outcome->noseHeld = true;
      outcome->noseSide = Side(f) / framing;
    }
    outcome->oversized |= HoldsOversized(f, framing, noseX, noseY);
    const bool coded = degrees < 0 || AngleGap(CodeDegrees(f.code), degrees) <= kRollDegrees;
    if (Holds(f, framing, noseX, noseY) && coded) outcome->found = true;
  }
}

}  // namespace

bool FindStill(const tools::Picture& picture, double framing, double noseX, double noseY, StillOutcome* outcome,
               std::string* why) {
  std::vector<Face> got;
  if (!DetectStill(picture, &got, why)) return false;
  Judge(got, framing, noseX, noseY, -1, outcome);
  return true;
}

bool FindRolled(const tools::Picture& picture, const LabelledFace& face, int roll, tools::Picture* turned,
                double* noseX, double* noseY, StillOutcome* outcome, std::string* why) {
  const double degrees = kRollDegrees * roll;
  *noseX = face.noseX;
  *noseY = face.noseY;
  *turned = Rotate(picture, degrees, noseX, noseY);
  std::vector<Face> got;
  if (!DetectStill(*turned, &got, why)) return false;
  Judge(got, face.framing, *noseX, *noseY, degrees, outcome);
  return true;
}

}  // namespace portiva::evaluate
