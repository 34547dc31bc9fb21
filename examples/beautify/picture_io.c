/* JPEG and PNG through the system libraries, with the JPEG orientation tag applied on reading. */
#include "picture_io.h"

#include <setjmp.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* libjpeg's header needs size_t and FILE first. */
#include <jpeglib.h>
#include <png.h>

/* Reads and writes pictures as tightly packed RGB, three bytes per pixel, choosing the format by
   the leading bytes on reading and by the path's ending on writing. Errors inside libjpeg come
   back by longjmp to a setjmp point in `read_jpeg` or `write_jpeg`, which cleans up and returns
   -1; PNG uses libpng's simplified interface and plain return values. A JPEG is turned upright
   before it is handed on, so its width and height may be swapped against those in the file. The
   reader allocates the pixels and the caller releases them with `picture_free`. */
struct jpeg_failure {
  struct jpeg_error_mgr base;
  jmp_buf back;
};

/* libjpeg must not get control back from this handler, so it jumps. The cast holds because `base`
   is the first member, so `info->err` points at the whole structure. */
static void jpeg_fail(j_common_ptr info) {
  struct jpeg_failure* failure = (struct jpeg_failure*)info->err;
  longjmp(failure->back, 1);
}

/* The bytes 01 12 give 0x0112 in big-endian order; little-endian data stores the same value as 12
   01. */
static unsigned read16(const uint8_t* p, int little) { return little ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1]; }
static unsigned long read32(const uint8_t* p, int little) {
  return little ? (unsigned long)read16(p, 1) | ((unsigned long)read16(p + 2, 1) << 16)
                : ((unsigned long)read16(p, 0) << 16) | read16(p + 2, 0);
}

/* The orientation (1..8) of an Exif APP1 block, 1 when there is none or it cannot be read. */
static int exif_orientation(const uint8_t* data, unsigned length) {
  /* 14 bytes cover the 6-byte Exif mark and the 8-byte TIFF header read below. Offsets inside the
     block count from the TIFF header, hence `tiff` and the reduced `size`. */
  if (length < 14 || memcmp(data, "Exif\0\0", 6) != 0) return 1;
  const uint8_t* tiff = data + 6;
  const unsigned size = length - 6;
  const int little = tiff[0] == 'I';
  const unsigned long ifd = read32(tiff + 4, little);
  if (ifd + 2 > size) return 1;
  const unsigned entries = read16(tiff + ifd, little);
  for (unsigned i = 0; i < entries; ++i) {
    /* Entries of 12 bytes follow the 2-byte count: with the directory at 8, they start at 10, 22,
       34. Each is checked against the size before it is read, so a false count cannot lead past
       the block. */
    const unsigned long at = ifd + 2 + 12ul * i;
    if (at + 12 > size) return 1;
    if (read16(tiff + at, little) == 0x0112) {
      /* A 16-bit value sits in the first two bytes of the entry's value field, at offset 8, in
         either byte order. */
      const unsigned value = read16(tiff + at + 8, little);
      return value >= 1 && value <= 8 ? (int)value : 1;
    }
  }
  return 1;
}

/* Turns the picture upright: orientations 2..8 mirror and rotate as the tag says. */
static int apply_orientation(picture* p, int orientation) {
  if (orientation <= 1) return 0;
  /* Orientations 5 to 8 exchange rows and columns, so width and height change places. */
  const int swap = orientation >= 5;
  const int w = swap ? p->height : p->width;
  const int h = swap ? p->width : p->height;
  uint8_t* out = malloc((size_t)w * h * 3);
  if (!out) return -1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int sx = x, sy = y;
      switch (orientation) {
        case 2:
          sx = p->width - 1 - x;
          break;
        case 3:
          sx = p->width - 1 - x;
          sy = p->height - 1 - y;
          break;
        case 4:
          sy = p->height - 1 - y;
          break;
        case 5:
          sx = y;
          sy = x;
          break;
        case 6:
          sx = y;
          sy = p->height - 1 - x;
          break;
        case 7:
          sx = p->width - 1 - y;
          sy = p->height - 1 - x;
          break;
        case 8:
          sx = p->width - 1 - y;
          sy = x;
          break;
        default:
          break;
      }
      memcpy(out + ((size_t)y * w + x) * 3, p->rgb + ((size_t)sy * p->width + sx) * 3, 3);
    }
  }
  free(p->rgb);
  p->rgb = out;
  p->width = w;
  p->height = h;
  return 0;
}

static int read_jpeg(FILE* file, picture* out, char* error) {
  struct jpeg_decompress_struct info;
  struct jpeg_failure failure;
  info.err = jpeg_std_error(&failure.base);
  /* libjpeg's own handler ends the process; this one has to be in place before the first call that
     can fail. */
  failure.base.error_exit = jpeg_fail;
  /* Lets the error branch free the pixels even when the failure comes before they are allocated. */
  out->rgb = NULL;
  /* The pixels are reached through `out`, so their pointer is still valid after the jump. A local
     variable changed after setjmp and read in this branch would have to be volatile. */
  if (setjmp(failure.back)) {
    jpeg_destroy_decompress(&info);
    free(out->rgb);
    out->rgb = NULL;
    snprintf(error, 256, "not a readable JPEG");
    return -1;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  /* Must come before the header is read, as markers are otherwise discarded. Exif data lives in
     APP1, and 0xFFFF is large enough to keep a whole marker. */
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  int orientation = 1;
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
    if (m->marker == JPEG_APP0 + 1) orientation = exif_orientation(m->data, m->data_length);
  }
  /* Reading the header sets a default colour space, so the choice of RGB goes after it and before
     decompression starts, which also settles the output size. */
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out->width = (int)info.output_width;
  out->height = (int)info.output_height;
  out->rgb = malloc((size_t)out->width * out->height * 3);
  if (!out->rgb) {
    jpeg_destroy_decompress(&info);
    snprintf(error, 256, "out of memory");
    return -1;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out->rgb + (size_t)info.output_scanline * out->width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (apply_orientation(out, orientation) != 0) {
    snprintf(error, 256, "out of memory");
    return -1;
  }
  return 0;
}

static int read_png(FILE* file, picture* out, char* error) {
  png_image image;
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_stdio(&image, file)) {
    snprintf(error, 256, "not a readable PNG: %s", image.message);
    return -1;
  }
  /* The first call fills in the file's own format; replacing it makes libpng convert to 8-bit RGB,
     and PNG_IMAGE_SIZE then counts three bytes per pixel. */
  image.format = PNG_FORMAT_RGB;
  out->width = (int)image.width;
  out->height = (int)image.height;
  out->rgb = malloc(PNG_IMAGE_SIZE(image));
  if (!out->rgb || !png_image_finish_read(&image, NULL, out->rgb, 0, NULL)) {
    snprintf(error, 256, "not a readable PNG: %s", image.message);
    /* If the allocation failed, the finishing call never ran and the reader is still open; this
       releases it. */
    png_image_free(&image);
    free(out->rgb);
    out->rgb = NULL;
    return -1;
  }
  return 0;
}

int picture_read(const char* path, picture* out, char* error) {
  memset(out, 0, sizeof(*out));
  FILE* file = fopen(path, "rb");
  if (!file) {
    snprintf(error, 256, "cannot open %s", path);
    return -1;
  }
  uint8_t magic[8] = {0};
  const size_t got = fread(magic, 1, sizeof(magic), file);
  /* The decoders need the file from its first byte, signature included. */
  rewind(file);
  int result;
  if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8) {
    result = read_jpeg(file, out, error);
  } else if (got == 8 && memcmp(magic, "\x89PNG\r\n\x1a\n", 8) == 0) {
    result = read_png(file, out, error);
  } else {
    snprintf(error, 256, "%s is neither JPEG nor PNG", path);
    result = -1;
  }
  fclose(file);
  return result;
}

/* Folds only `s` to lower case, so `tail` must be given in lower case: "PHOTO.JPG" matches ".jpg". */
static int ends_with(const char* s, const char* tail) {
  const size_t n = strlen(s), m = strlen(tail);
  if (n < m) return 0;
  for (size_t i = 0; i < m; ++i) {
    char c = s[n - m + i];
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (c != tail[i]) return 0;
  }
  return 1;
}

static int write_jpeg(FILE* file, const picture* in) {
  struct jpeg_compress_struct info;
  struct jpeg_failure failure;
  info.err = jpeg_std_error(&failure.base);
  failure.base.error_exit = jpeg_fail;
  if (setjmp(failure.back)) {
    jpeg_destroy_compress(&info);
    return -1;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = (JDIMENSION)in->width;
  info.image_height = (JDIMENSION)in->height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  /* The defaults depend on the input colour space, so that is set before, and the quality after,
     or the defaults would overwrite it. */
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 92, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = in->rgb + (size_t)info.next_scanline * in->width * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return 0;
}

/* Writes beside the target under a temporary name and renames only after success, so a failed
   write does not leave a half-written file at `path`. */
int picture_write(const char* path, const picture* in, char* error) {
  const int jpeg = ends_with(path, ".jpg") || ends_with(path, ".jpeg");
  if (!jpeg && !ends_with(path, ".png")) {
    snprintf(error, 256, "%s: the output must end in .jpg, .jpeg or .png", path);
    return -1;
  }
  char temporary[4096];
  /* snprintf returns the length it needed, so a result of 4096 or more means the name was cut
     short. */
  if (snprintf(temporary, sizeof(temporary), "%s.partial", path) >= (int)sizeof(temporary)) {
    snprintf(error, 256, "output path too long");
    return -1;
  }
  int result = -1;
  if (jpeg) {
    FILE* file = fopen(temporary, "wb");
    if (file) {
      result = write_jpeg(file, in);
      /* Buffered data may be written only on closing, so an error here counts as a failed write. */
      if (fclose(file) != 0) result = -1;
    }
  } else {
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)in->width;
    image.height = (png_uint_32)in->height;
    image.format = PNG_FORMAT_RGB;
    /* libpng returns non-zero on success, which is turned into the 0 and -1 used here. The row
       stride of 0 stands for rows without gaps. */
    result = png_image_write_to_file(&image, temporary, 0, in->rgb, 0, NULL) ? 0 : -1;
  }
  if (result != 0 || rename(temporary, path) != 0) {
    remove(temporary);
    snprintf(error, 256, "cannot write %s", path);
    return -1;
  }
  return 0;
}

/* Accepts a picture without pixels, and clearing the pointer makes a second call harmless. */
void picture_free(picture* p) {
  free(p->rgb);
  p->rgb = NULL;
}
