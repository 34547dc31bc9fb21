// The labelled photographs of the training folder: faces with their eyes and mouth, and pictures without faces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace portiva::train {

// A gray picture, rows packed.
struct GrayImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct Point2 {
  double x = 0;
  double y = 0;
};

// One labelled face. Eyes are the first (picture's left on an upright face) and second; the mouth is the midpoint
// of its corners.
struct FaceRecord {
  std::string file;
  std::string group;
  double yaw = 0;   // positive: the nose points to the picture's right
  double roll = 0;  // positive: counter-clockwise on screen
  Point2 eye1;
  Point2 eye2;
  Point2 mouth;
  int image = -1;  // index into FaceData::images
};

struct FaceData {
  std::vector<GrayImage> images;  // face pictures, then negatives
  std::vector<FaceRecord> faces;
  std::vector<int> negatives;  // indices into images
};

// Reads train/faces.csv, train/small.csv, their pictures and train/negatives/. On a missing or broken file returns
// false with a message naming it.
bool LoadFaceData(const std::string& folder, int threads, FaceData* data, std::string* error);

}  // namespace portiva::train
