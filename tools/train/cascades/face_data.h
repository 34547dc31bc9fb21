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
  // One byte a pixel, 1 where its colour passes the still detector's skin test; empty where every pixel does (grey
  // pictures, and colour that was not read).
  std::vector<uint8_t> skin;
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
  int image = -1;           // index into FaceData::images
  bool heldOut = false;     // of the judging split: left out of every positive, validation and mining
  bool validation = false;  // sets the stage thresholds; never learnt from
};

struct FaceData {
  std::vector<GrayImage> images;     // face pictures, then negatives
  std::vector<FaceRecord> faces;     // those of faces.csv in its order, then those of small.csv
  size_t labelledFaces = 0;          // how many come from faces.csv
  std::vector<int> negatives;        // indices into images: those of negatives/ that are mined
  std::vector<int> judgedNegatives;  // and those of the judging split, never mined
  std::vector<int> extras;           // further pictures without faces (LoadExtraNegatives), indices into images
  std::vector<int> rooms;  // the photographs of home interiors that mining reads (LoadRooms), indices into images
  std::vector<std::string> roomNames;  // their file names, in the same order
  std::vector<int> judgedRooms;        // the rooms of the judging split, never mined
};

// The regular files of a folder in name order; false with a message when it cannot be listed or holds none.
bool ListPictures(const std::string& folder, std::vector<std::string>* files, std::string* error);

// Reads train/faces.csv, train/small.csv, their pictures and train/negatives/; with `negativeSkin` the negatives'
// skin planes too. Faces and negatives of the judging split are marked (FaceRecord::heldOut) or kept apart
// (FaceData::judgedNegatives), the validation faces marked. On a missing or broken file returns false with a message
// naming it.
bool LoadFaceData(const std::string& folder, int threads, bool negativeSkin, FaceData* data, std::string* error);

// Reads every picture of a folder as one more picture without faces (with its skin plane when `skin`), appended to
// FaceData::extras. False with a message naming the folder or file when it is missing, empty or broken.
bool LoadExtraNegatives(const std::string& folder, int threads, bool skin, FaceData* data, std::string* error);

// Reads train/rooms/, the colour photographs of home interiors without people, into FaceData::rooms and their names
// into FaceData::roomNames (with their skin planes when `skin`), and those of the judging split into
// FaceData::judgedRooms; with `side` above 0 each is stretched to side x side, as the larger photographs that the
// detectors meet hold more windows than the small rooms. False with a message naming the folder or file when it is
// missing or broken.
bool LoadRooms(const std::string& folder, int threads, bool skin, int side, FaceData* data, std::string* error);

}  // namespace portiva::train
