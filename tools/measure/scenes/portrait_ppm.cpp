// The portrait in a cross build: the binary PPM (P6, 8 bits) that the build machine's djpeg made of the packaged JPEG
// at build time, at PORTIVA_PORTRAIT_PPM. djpeg's defaults (integer transform, smooth chroma upsampling) are those of
// the native tools' decoder, so a scene has the same bytes on the build machine and on the target.
#include <cstdio>
#include <memory>

#include "tools/measure/scenes/scenes.h"

#ifndef PORTIVA_PORTRAIT_PPM
#error "PORTIVA_PORTRAIT_PPM names the decoded portrait"
#endif

namespace portiva::tools {
namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// The next header number, skipping white space and # comments; -1 when there is none.
int HeaderNumber(FILE* file) {
  int c = std::fgetc(file);
  while (c == '#' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
    if (c == '#') {
      while (c != '\n' && c != EOF) c = std::fgetc(file);
    }
    c = std::fgetc(file);
  }
  int value = 0, digits = 0;
  for (; c >= '0' && c <= '9' && digits < 9; c = std::fgetc(file), ++digits) value = 10 * value + (c - '0');
  // The one white-space byte after the last number ends the header.
  return digits > 0 ? value : -1;
}

}  // namespace

bool LoadPortrait(Picture* portrait, std::string* error) {
  const std::unique_ptr<FILE, FileCloser> file(std::fopen(PORTIVA_PORTRAIT_PPM, "rb"));
  if (!file) {
    *error = std::string("cannot open ") + PORTIVA_PORTRAIT_PPM;
    return false;
  }
  if (std::fgetc(file.get()) != 'P' || std::fgetc(file.get()) != '6') {
    *error = std::string(PORTIVA_PORTRAIT_PPM) + " is not a binary PPM";
    return false;
  }
  const int width = HeaderNumber(file.get()), height = HeaderNumber(file.get()), top = HeaderNumber(file.get());
  if (width <= 0 || height <= 0 || top != 255) {
    *error = std::string(PORTIVA_PORTRAIT_PPM) + " has no 8-bit picture";
    return false;
  }
  portrait->width = width;
  portrait->height = height;
  portrait->channels = 3;
  portrait->samples.resize(static_cast<size_t>(width) * height * 3);
  if (std::fread(portrait->samples.data(), 1, portrait->samples.size(), file.get()) != portrait->samples.size()) {
    *error = std::string(PORTIVA_PORTRAIT_PPM) + " ends early";
    return false;
  }
  return true;
}

}  // namespace portiva::tools
