// Flicker of a beautified clip: how much the change the library makes to the face moves from frame to frame.
#pragma once

#include <string>

namespace portiva::evaluate {

struct FlickerOptions {
  std::string original;    // a 4:2:0 Y4M clip
  std::string beautified;  // the same clip after the preview road
  std::string frames;      // where to write the face before, after and the change, around the worst frame; or empty
};

// Prints, over the face area, the mean change the library makes (|B - O|), and the frame-to-frame movement of that
// change (|(B - O)_t - (B - O)_t-1|): mean, 95th percentile and worst frame. Returns the exit status.
int MeasureFlicker(const FlickerOptions& options);

}  // namespace portiva::evaluate
