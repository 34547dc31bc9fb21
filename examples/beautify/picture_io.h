/* JPEG and PNG in and out for the sample host, over libjpeg and libpng: interleaved R, G, B rows without padding. */
#ifndef BEAUTIFY_PICTURE_IO_H
#define BEAUTIFY_PICTURE_IO_H

#include <stdint.h>

typedef struct {
  int width;
  int height;
  uint8_t* rgb; /* width * height * 3 bytes, owned: free with picture_free */
} picture;

/* Reads a JPEG (turned upright by its orientation tag) or a PNG, by the file's first bytes. 0 on success; otherwise
 * a message in error (at least 256 bytes). */
int picture_read(const char* path, picture* out, char* error);
/* Writes JPEG or PNG by the name's ending, to a temporary file renamed into place, so no half-written file stays. */
int picture_write(const char* path, const picture* in, char* error);
void picture_free(picture* p);

#endif
