/*
 * Turns JPEG and PNG files into packed 8-bit samples and back, and derives gray, reduced or
 * stretched copies. Loading reads the whole file into memory and picks the decoder by signature.
 * Saving checks picture and name, encodes into a neighbouring file and renames it last. libjpeg
 * reports errors by a long jump and libpng by a return value, and both end as false plus a reason.
 * Orientation is read separately, as loading leaves the pixels as stored.
 */
#include "tools/common/image_io.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace portiva::tools {
namespace {

struct FileCloser {
  void operator()(FILE* file) const {
    if (file) std::fclose(file);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool ReadAll(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    *error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  uint8_t buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
  // fread gives 0 both at the end and on an error, so ferror has to tell them apart. An empty file
  // succeeds here and fails the callers' signature checks.
  if (std::ferror(file.get())) {
    *error = path + ": read error";
    return false;
  }
  return true;
}

// The manager must stay the first member: libjpeg keeps only a pointer to it, and OnJpegError
// casts that pointer back to the whole struct.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which ends the process. It must not return, so it formats
// the message and jumps to the setjmp of the running decode or encode.
void OnJpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

// Kept free of C++ objects with destructors between setjmp and longjmp.
bool DecodeJpeg(const std::vector<uint8_t>& bytes, int channels, Picture* picture, std::string* error) {
  jpeg_decompress_struct info;
  JpegError jerr;
  info.err = jpeg_std_error(&jerr.manager);
  jerr.manager.error_exit = OnJpegError;
  // Control comes back here with a nonzero value when a libjpeg call below fails. The picture may
  // by then have its size and some rows, so its content means nothing after false.
  if (setjmp(jerr.jump)) {
    *error = jerr.message;
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // Must stand between reading the header, which picks a default, and starting, which fixes the
  // output format.
  info.out_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  picture->width = static_cast<int>(info.output_width);
  picture->height = static_cast<int>(info.output_height);
  picture->channels = channels;
  picture->samples.resize(static_cast<size_t>(picture->width) * picture->height * channels);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = picture->Row(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

bool DecodePng(const std::vector<uint8_t>& bytes, int channels, Picture* picture, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    *error = image.message;
    return false;
  }
  // The format comes before PNG_IMAGE_SIZE, which derives the buffer size from it. The row stride
  // of 0 passed below means packed rows, as Row expects.
  image.format = channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
  picture->width = static_cast<int>(image.width);
  picture->height = static_cast<int>(image.height);
  picture->channels = channels;
  picture->samples.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture->samples.data(), 0, nullptr)) {
    *error = image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

bool EncodeJpeg(FILE* file, const Picture& picture, int quality, std::string* error) {
  jpeg_compress_struct info;
  JpegError jerr;
  info.err = jpeg_std_error(&jerr.manager);
  jerr.manager.error_exit = OnJpegError;
  if (setjmp(jerr.jump)) {
    *error = jerr.message;
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(picture.width);
  info.image_height = static_cast<JDIMENSION>(picture.height);
  info.input_components = picture.channels;
  info.in_color_space = picture.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space and would overwrite an earlier quality, so the order is
  // colour space, defaults, quality, start.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    auto row = const_cast<JSAMPROW>(picture.Row(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

bool EncodePng(FILE* file, const Picture& picture, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = picture.channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
  if (!png_image_write_to_stdio(&image, file, 0, picture.samples.data(), 0, nullptr)) {
    *error = image.message;
    return false;
  }
  return true;
}

// Only the text is lowered, so the suffix must be given in lower case.
bool EndsWith(const std::string& text, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) return false;
  }
  return true;
}

}  // namespace

bool LoadPicture(const std::string& path, int channels, Picture* picture, std::string* error) {
  if (channels != 1 && channels != 3) {
    *error = "channels must be 1 or 3";
    return false;
  }
  std::vector<uint8_t> bytes;
  if (!ReadAll(path, &bytes, error)) return false;
  std::string why;
  bool decoded = false;
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
    decoded = DecodeJpeg(bytes, channels, picture, &why);
  } else if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0) {
    decoded = DecodePng(bytes, channels, picture, &why);
  } else {
    why = "neither a JPEG nor a PNG";
  }
  if (!decoded) *error = path + ": " + why;
  return decoded;
}

int JpegOrientation(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string ignored;
  if (!ReadAll(path, &bytes, &ignored) || bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return 1;
  // Walk the markers to APP1 "Exif", then its first directory to tag 0x0112.
  size_t at = 2;
  while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
    const int marker = bytes[at + 1];
    // The length counts its own two bytes but not the marker's: a segment at 2 with length 16 is
    // followed by one at 20. Below 2 it is invalid and ends the walk, as does 0xDA, after which
    // compressed data begins.
    const size_t length = static_cast<size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    if (marker == 0xDA || length < 2) break;
    const size_t body = at + 4;
    // The 14 bytes are the 6-byte identifier and the 8-byte TIFF header read below. An APP1
    // segment with other content is stepped over.
    if (marker == 0xE1 && body + 14 <= bytes.size() && std::memcmp(&bytes[body], "Exif\0\0", 6) == 0) {
      const size_t tiff = body + 6;
      const bool little = bytes[tiff] == 'I';
      const size_t end = std::min(bytes.size(), at + 2 + length);
      // Positions past the end of the segment or file read as 0, so a directory offset pointing
      // there yields no entries and the result 1.
      auto u16 = [&](size_t p) -> uint32_t {
        if (p + 2 > end) return 0;
        return little ? bytes[p] | bytes[p + 1] << 8 : bytes[p] << 8 | bytes[p + 1];
      };
      auto u32 = [&](size_t p) -> uint32_t { return little ? u16(p) | u16(p + 2) << 16 : u16(p) << 16 | u16(p + 2); };
      const size_t directory = tiff + u32(tiff + 4);
      const uint32_t entries = u16(directory);
      for (uint32_t i = 0; i < entries; ++i) {
        const size_t entry = directory + 2 + 12 * i;
        if (entry + 12 > end) break;
        if (u16(entry) == 0x0112) {
          // An entry holds tag (2 bytes), type (2), count (4) and value (4). A 16-bit value fills
          // the first half of its field in either byte order, hence u16 at 8.
          const uint32_t value = u16(entry + 8);
          return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
        }
      }
      return 1;
    }
    at += 2 + length;
  }
  return 1;
}

bool SavePicture(const std::string& path, const Picture& picture, std::string* error, int jpeg_quality) {
  if (picture.width <= 0 || picture.height <= 0 || (picture.channels != 1 && picture.channels != 3)) {
    *error = path + ": nothing to write";
    return false;
  }
  const bool png = EndsWith(path, ".png");
  if (!png && !EndsWith(path, ".jpg") && !EndsWith(path, ".jpeg")) {
    *error = path + ": the name must end in .png, .jpg or .jpeg";
    return false;
  }
  const std::string partial = path + ".partial";
  File file(std::fopen(partial.c_str(), "wb"));
  if (!file) {
    *error = path + ": cannot write: " + std::strerror(errno);
    return false;
  }
  std::string why;
  bool written = png ? EncodePng(file.get(), picture, &why) : EncodeJpeg(file.get(), picture, jpeg_quality, &why);
  // fclose stands first so that it runs even after a failed encode. Its result counts because
  // buffered bytes may be written only then, and release keeps the deleter from closing the file
  // twice.
  written = std::fclose(file.release()) == 0 && written;
  if (written && std::rename(partial.c_str(), path.c_str()) == 0) return true;
  std::remove(partial.c_str());
  *error = path + ": " + (why.empty() ? std::string("write failed") : why);
  return false;
}

Picture ToGray(const Picture& rgb) {
  if (rgb.channels == 1) return rgb;
  Picture gray{rgb.width, rgb.height, 1, {}};
  gray.samples.resize(static_cast<size_t>(rgb.width) * rgb.height);
  for (size_t i = 0; i < gray.samples.size(); ++i) {
    const uint8_t* p = &rgb.samples[3 * i];
    // The weights add up to 1000, so white stays 255, and the 500 rounds to nearest: pure red
    // gives (76245 + 500) / 1000 = 76.
    gray.samples[i] = static_cast<uint8_t>((p[0] * 299 + p[1] * 587 + p[2] * 114 + 500) / 1000);
  }
  return gray;
}

Picture ReducedToSide(const Picture& picture, int side, int* factor) {
  // The division rounds up: 4000 x 3000 with side 640 gives 4639 / 640 = 7 and a 571 x 428
  // picture. A picture that already fits keeps factor 1. The side must be positive.
  const int k = std::max((std::max(picture.width, picture.height) + side - 1) / side, 1);
  *factor = k;
  const int channels = picture.channels;
  // Rounding down drops the right and bottom samples that fill no whole block (3 of 4000 columns
  // at k = 7), which keeps the block reads inside the picture.
  Picture out{picture.width / k, picture.height / k, channels, {}};
  out.samples.resize(static_cast<size_t>(out.width) * out.height * channels);
  for (int r = 0; r < out.height; ++r) {
    for (int c = 0; c < out.width; ++c) {
      for (int ch = 0; ch < channels; ++ch) {
        int sum = 0;
        for (int dy = 0; dy < k; ++dy) {
          for (int dx = 0; dx < k; ++dx) sum += picture.Row(r * k + dy)[channels * (c * k + dx) + ch];
        }
        out.Row(r)[channels * c + ch] = static_cast<uint8_t>(sum / (k * k));
      }
    }
  }
  return out;
}

Picture Stretched(const Picture& picture, int width, int height) {
  const int channels = picture.channels;
  Picture out{width, height, channels, {}};
  out.samples.resize(static_cast<size_t>(width) * height * channels);
  const double sx = static_cast<double>(picture.width) / width;
  const double sy = static_cast<double>(picture.height) / height;
  for (int y = 0; y < height; ++y) {
    // The half-pixel shifts line up pixel centres: from 4 rows to 2, the samples lie at 0.5 and
    // 2.5. The upper limit keeps y0 at the last row but one; with a single row, y0 and y1 are both
    // 0.
    const double v = std::clamp((y + 0.5) * sy - 0.5, 0.0, std::max(picture.height - 1.001, 0.0));
    const int y0 = static_cast<int>(v);
    const int y1 = std::min(y0 + 1, picture.height - 1);
    const double fy = v - y0;
    for (int x = 0; x < width; ++x) {
      const double u = std::clamp((x + 0.5) * sx - 0.5, 0.0, std::max(picture.width - 1.001, 0.0));
      const int x0 = static_cast<int>(u);
      const int x1 = std::min(x0 + 1, picture.width - 1);
      const double fx = u - x0;
      for (int c = 0; c < channels; ++c) {
        const auto at = [&](int xx, int yy) { return static_cast<double>(picture.Row(yy)[channels * xx + c]); };
        const double value =
            (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
        out.Row(y)[channels * x + c] = static_cast<uint8_t>(std::lround(value));
      }
    }
  }
  return out;
}

}  // namespace portiva::tools
