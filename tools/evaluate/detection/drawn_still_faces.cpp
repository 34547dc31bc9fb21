// The judged face pictures drawn with the still detector's boxes.
#include "drawn_still_faces.h"

#include <algorithm>
#include <array>

#include "contact_sheet.h"
#include "engine_calls.h"
#include "face_matching.h"

namespace portiva::evaluate {
namespace {

using tools::Picture;

constexpr std::array<const char*, 3> kDrawnGroups = {"black", "white", "portraits"};
constexpr size_t kFacesOfGroup = 8;
constexpr int kTile = 224;  // pixels: the faces of train/faces are 224 to 360 a side
constexpr int kNoseMark = 3;

constexpr uint8_t kFoundColour[3] = {0, 255, 0};
constexpr uint8_t kOtherColour[3] = {255, 0, 0};
constexpr uint8_t kNoseColour[3] = {255, 255, 0};
constexpr uint8_t kMissedColour[3] = {0, 96, 255};

// The faces drawn, in the sheet's order: each group's first in name order.
std::vector<LabelledFace> DrawnFaces(const std::vector<LabelledFace>& faces) {
  std::vector<LabelledFace> drawn;
  for (const char* group : kDrawnGroups) {
    std::vector<LabelledFace> of;
    for (const LabelledFace& face : faces) {
      if (face.group == group) of.push_back(face);
    }
    std::sort(of.begin(), of.end(), [](const LabelledFace& a, const LabelledFace& b) { return a.file < b.file; });
    of.resize(std::min(of.size(), kFacesOfGroup));
    drawn.insert(drawn.end(), of.begin(), of.end());
  }
  return drawn;
}

// The picture fitted into a tile with the reported boxes and the label drawn.
Picture Drawn(const Picture& picture, const LabelledFace& face, const std::vector<Face>& got) {
  const double scale = static_cast<double>(kTile) / std::max(picture.width, picture.height);
  Picture fitted = tools::Stretched(picture, std::max(1, static_cast<int>(picture.width * scale + 0.5)),
                                    std::max(1, static_cast<int>(picture.height * scale + 0.5)));
  bool found = false;
  for (const Face& f : got) {
    const bool holds = Holds(f, face.framing, face.noseX, face.noseY);
    found |= holds;
    DrawBox(fitted, f.left * scale, f.top * scale, (f.right + 1) * scale - 1, (f.bottom + 1) * scale - 1,
            holds ? kFoundColour : kOtherColour);
  }
  const double noseX = face.noseX * scale;
  const double noseY = face.noseY * scale;
  if (!found) {
    const double half = face.framing * scale / 2;
    DrawBox(fitted, noseX - half, noseY - half, noseX + half, noseY + half, kMissedColour);
  }
  DrawBox(fitted, noseX - kNoseMark, noseY - kNoseMark, noseX + kNoseMark, noseY + kNoseMark, kNoseColour);
  return fitted;
}

}  // namespace

bool DrawStillFaces(const std::string& train, const std::vector<LabelledFace>& faces, const std::string& out,
                    std::string* error) {
  Sheet sheet("judge_still_faces", {kTile, static_cast<int>(kFacesOfGroup), kDrawnGroups.size() * kFacesOfGroup});
  // A size of tile / 1.4 with the corner a fifth of it in cuts the fitted picture's pixels as they are.
  const double whole = kTile / 1.4;
  for (const LabelledFace& face : DrawnFaces(faces)) {
    Picture picture;
    std::vector<Face> got;
    if (!tools::LoadPicture(train + "/faces/" + face.file, 3, &picture, error) || !DetectStill(picture, &got, error)) {
      *error = face.file + ": " + *error;
      return false;
    }
    sheet.Add(sheet.Cut(Drawn(picture, face, got), 0.2 * whole, 0.2 * whole, whole));
  }
  sheet.Save(out);
  return true;
}

}  // namespace portiva::evaluate
