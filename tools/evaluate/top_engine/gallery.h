// A contact sheet per photograph: the face before, with its outline, and after each of the twelve effects alone.
#pragma once

#include <string>

namespace portiva::evaluate {

struct GalleryOptions {
  std::string photos;  // a folder of JPEG or PNG portraits
  std::string out;     // where the sheets go
  int level = 80;      // the level of every effect
  int columns = 4;
  int shrink = 1;  // tiles averaged down by this factor (1: full resolution)
};

int DrawGallery(const GalleryOptions& options);

}  // namespace portiva::evaluate
