// Photographs in and out, for tools and tests. Decoding uses the system's JPEG and PNG libraries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace portiva::tools {

// Interleaved 8-bit samples, `channels` to a pixel (1 gray, 3 R, G, B), rows packed without padding.
struct Picture {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<uint8_t> samples;

  uint8_t* Row(int y) { return samples.data() + static_cast<size_t>(y) * width * channels; }
  const uint8_t* Row(int y) const { return samples.data() + static_cast<size_t>(y) * width * channels; }
};

// Reads a JPEG or PNG (by its first bytes, not its name) as gray (channels 1) or R, G, B (channels 3). PNG alpha is
// dropped. On failure returns false and says why in `error`.
bool LoadPicture(const std::string& path, int channels, Picture* picture, std::string* error);

// The EXIF orientation of a JPEG (1 to 8), 1 when there is none or the file is not a JPEG.
int JpegOrientation(const std::string& path);

// Writes by the name's ending: .png, or .jpg / .jpeg at the given quality. The file appears whole or not at all
// (it is written beside and renamed).
bool SavePicture(const std::string& path, const Picture& picture, std::string* error, int jpeg_quality = 92);

// Gray from R, G, B with the BT.601 weights, rounded.
Picture ToGray(const Picture& rgb);

// The picture box-reduced by the least integer factor that brings its longer side to at most `side` (a preview of a
// photograph); the factor is written to `factor`. Averages truncate.
Picture ReducedToSide(const Picture& picture, int side, int* factor);

// The picture stretched to width x height by bilinear sampling of pixel centres (the aspect is not kept), rounded.
Picture Stretched(const Picture& picture, int width, int height);

}  // namespace portiva::tools
