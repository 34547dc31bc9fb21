// Tracking still pictures as previews.
#include "preview_trials.h"

#include <algorithm>

#include "face_matching.h"

namespace portiva::evaluate {

using tools::Picture;

void AddNoise(const Nv21Frame& clean, Nv21Frame* noisy, std::mt19937_64& random) {
  *noisy = clean;
  const size_t luma = static_cast<size_t>(clean.width) * clean.height;
  for (size_t i = 0; i < luma; i += 1) {
    const int n = static_cast<int>(random() % 5) - 2;
    noisy->bytes[i] = static_cast<uint8_t>(std::clamp(clean.bytes[i] + n, 0, 255));
  }
}

// The code the tracker should report for a face turned by `turn` quarter turns counter-clockwise.
int TurnCode(int turn) {
  static const int codes[4] = {1, 2, 4, 3};
  return codes[turn & 3];
}

bool TrackPlacedFace(const Picture& room, const Picture& face, const LabelledFace& label, int turn, uint64_t seed,
                     Picture* composed, Placement* where, PreviewOutcome* outcome, std::string* why) {
  *composed = PlaceFace(room, face, label, turn, seed * 7919 + 17, where);
  *outcome = PreviewOutcome{};
  return TrackPicture(*composed, seed, kPreviewFrames, why, [&](int f, const std::vector<Face>& got) {
    for (const Face& g : got) {
      const bool nose = HoldsNose(g, where->noseX, where->noseY);
      if (nose && !outcome->noseHeld) outcome->noseSide = Side(g) / where->framing;
      outcome->noseHeld |= nose;
      outcome->oversized |= HoldsOversized(g, where->framing, where->noseX, where->noseY);
      if (!Holds(g, where->framing, where->noseX, where->noseY)) continue;
      outcome->found = true;
      outcome->codeRight = g.code == TurnCode(turn);
      outcome->frame = f + 1;
    }
    return outcome->found;
  });
}

// The first faces that a room picture, stretched to the preview frame, makes the tracker report within
// kPreviewRoomFrames frames (none: it started no false track). False when a call fails.
bool FirstFalseTrack(const Picture& composed, uint64_t noiseSeed, std::vector<Face>* faces, int* frame,
                     std::string* why) {
  faces->clear();
  return TrackPicture(composed, noiseSeed, kPreviewRoomFrames, why, [&](int f, const std::vector<Face>& got) {
    *faces = got;
    *frame = f;
    return !got.empty();
  });
}

}  // namespace portiva::evaluate
