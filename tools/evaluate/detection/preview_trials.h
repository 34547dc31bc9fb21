// Previews of still pictures: a picture fed to the tracking engine frame after frame with fresh sensor noise, a
// face laid on a room and tracked until a reported face holds it, and a room tracked until it starts a false track.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "composed_pictures.h"
#include "engine_calls.h"

namespace portiva::evaluate {

inline constexpr int kPreviewFrames = 10;      // a placed face must be found within this many frames
inline constexpr int kPreviewRoomFrames = 30;  // a room must start no track within this many

// The frame with a little sensor noise on the luma, new for every frame.
void AddNoise(const Nv21Frame& clean, Nv21Frame* noisy, std::mt19937_64& random);

// The code the tracker should report for a face turned by `turn` quarter turns counter-clockwise.
int TurnCode(int turn);

// Tracks a still picture as a preview for up to `frames` frames, with fresh sensor noise seeded by `noiseSeed` in
// every frame: `onFrame(frame, faces)` sees what the engine reports for each and returns true to stop. False when a
// call fails.
template <typename OnFrame>
bool TrackPicture(const tools::Picture& composed, uint64_t noiseSeed, int frames, std::string* why,
                  const OnFrame& onFrame) {
  const Nv21Frame clean = ToNv21Averaged(composed);
  PreviewTracker tracker;
  if (!tracker.Open(clean.width, clean.height, why)) return false;
  std::mt19937_64 noise(noiseSeed);
  Nv21Frame frame;
  std::vector<Face> got;
  for (int f = 0; f < frames; ++f) {
    AddNoise(clean, &frame, noise);
    if (!tracker.Feed(frame, &got, why)) return false;
    if (onFrame(f, got)) break;
  }
  return true;
}

// A face placed on a room picture as the preview measure places it (seeded by `seed`), tracked for up to
// kPreviewFrames frames: whether a reported face holds it, with the right code, and in which frame. False when a
// call fails.
struct PreviewOutcome {
  bool found = false;
  bool codeRight = false;
  int frame = 0;
  bool noseHeld = false;   // a reported face held the nose, at a size off the framing
  double noseSide = 0;     // the side of the first such face over the framing
  bool oversized = false;  // a reported face held the nose at more than twice the framing (HoldsOversized)
};
bool TrackPlacedFace(const tools::Picture& room, const tools::Picture& face, const LabelledFace& label, int turn,
                     uint64_t seed, tools::Picture* composed, Placement* where, PreviewOutcome* outcome,
                     std::string* why);

// The first faces that a room picture, stretched to the preview frame, makes the tracker report within
// kPreviewRoomFrames frames (none: it started no false track). False when a call fails.
bool FirstFalseTrack(const tools::Picture& composed, uint64_t noiseSeed, std::vector<Face>* faces, int* frame,
                     std::string* why);

}  // namespace portiva::evaluate
