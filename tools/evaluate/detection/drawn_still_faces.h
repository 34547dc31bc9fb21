// The still detector's boxes drawn on a fixed choice of judged face pictures, for a person to look at: whether it
// boxes dark and pale faces alike, and whether a box holds much more than the face.
#pragma once

#include <string>
#include <vector>

#include "face_labels.h"

namespace portiva::evaluate {

// Writes <out>/judge_still_faces.png: of `faces` (judged faces of <train>/faces), the first eight in name order of
// the group "black", of "white" and of the portraits, a row each, each picture fitted into a tile and searched as a
// still. A box that holds the face is green, any other box red; the labelled nose is a yellow square, and where no
// box holds the face its training framing about the nose is blue. False with the reason when a picture or call
// fails.
bool DrawStillFaces(const std::string& train, const std::vector<LabelledFace>& faces, const std::string& out,
                    std::string* error);

}  // namespace portiva::evaluate
