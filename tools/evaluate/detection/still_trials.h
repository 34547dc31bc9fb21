// One labelled face put to the still detector as the capture road calls it: on its picture as it is, and on the
// picture turned to one of the twelve rolls.
#pragma once

#include <string>

#include "composed_pictures.h"
#include "face_labels.h"

namespace portiva::evaluate {

inline constexpr int kRolls = 12;  // the rolls a frontal face is turned to, kRollDegrees apart
inline constexpr double kRollDegrees = 30.0;

// What the still detector reported about one face.
struct StillOutcome {
  bool found = false;      // a reported face holds it (Holds); at a roll, with the code right or one step off
  bool noseHeld = false;   // a reported face holds its nose, at any size
  double noseSide = 0;     // the side of the last such face over the framing
  bool oversized = false;  // a reported face holds its nose at more than twice the framing (HoldsOversized)
};

// The still detector on a picture that shows the face framed `framing` with its nose at (noseX, noseY). False when
// a call fails.
bool FindStill(const tools::Picture& picture, double framing, double noseX, double noseY, StillOutcome* outcome,
               std::string* why);

// The face's picture turned counter-clockwise by `roll` steps of kRollDegrees (Rotate) into `turned`, the nose
// moved to (*noseX, *noseY), and searched. False when a call fails.
bool FindRolled(const tools::Picture& picture, const LabelledFace& face, int roll, tools::Picture* turned,
                double* noseX, double* noseY, StillOutcome* outcome, std::string* why);

}  // namespace portiva::evaluate
