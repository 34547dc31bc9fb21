/*
 * beautify: the library's sample host, written to be copied from.
 *
 *   beautify [--soften N] [--bright N] [--slender N] [--eyes N] [--compare] INPUT OUTPUT
 *
 * A JPEG or PNG goes through the capture road (QuorvelDetectEngine_BeautyForCaptureOutPoint_EX) and is written as
 * JPEG or PNG by OUTPUT's ending; --compare writes the picture before and after side by side, with the face
 * rectangles and key points drawn on the "before" half. A Y4M stream (4:2:0; a file, or "-" for standard input)
 * goes through the preview road (QuorvelDetectEngine_Process) frame by frame into a Y4M OUTPUT ("-": standard
 * output). Levels are 0 to 100.
 *
 * Exit status: 0 done; 1 bad arguments or unreadable input; 2 the library failed. Every failure prints one line.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "picture_io.h"
#include "portiva/beauty_engine.h"

/* Turns one input into a beautified output, either a single picture or a Y4M stream. `main` parses
   the options, looks at the first byte of the input and hands over to `beautify_stream` or
   `beautify_picture`. Both start the engine through `open_engine`, describe the same frame layout
   twice, once with source planes and once with target planes, and let the library fill the target.
   The picture road converts RGB to NV21 before the call and back after it, while the stream road
   hands its I420 planes over as they were read. A status of 0 is carried through each road, so
   later steps are skipped after a failure but the cleanup at the end still runs. */
#define MAX_FACES 10
#define KEY_POINTS 25

/* The two strings point into `argv` and are not freed. `compare` matters only to the picture road;
   the stream road does not read it. */
typedef struct {
  int soften, bright, slender, eyes, compare;
  const char* input;
  const char* output;
} options;

/* Returns the status it was given, so a caller can report and set or return its exit code in one
   expression. */
static int fail(int status, const char* message) {
  fprintf(stderr, "beautify: %s\n", message);
  return status;
}

/* fail, once the frame counter's line is ended: the counter rewrites its line with a carriage return. */
static int fail_after_frames(int frames, int status, const char* message) {
  if (frames > 0) fputc('\n', stderr);
  return fail(status, message);
}

/* Leaves `*level` untouched on failure. An empty text is refused, as is one with characters left
   over: "40x" stops at the x. A number too large for a long comes back from strtol as LONG_MAX and
   fails the range test. */
static int parse_level(const char* text, int* level) {
  char* end = NULL;
  const long value = strtol(text, &end, 10);
  if (!text[0] || *end || value < 0 || value > 100) return -1;
  *level = (int)value;
  return 0;
}

/* Returns -1 with a line in `error`, which must hold 256 bytes. The first argument that is no
   known option becomes the input, the second the output and a third is an error; a lone "-" passes
   as either name. */
static int parse(int argc, char** argv, options* o, char* error) {
  o->soften = 60;
  o->bright = 40;
  o->slender = 30;
  o->eyes = 30;
  o->compare = 0;
  o->input = o->output = NULL;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    int* level = NULL;
    if (strcmp(a, "--soften") == 0) level = &o->soften;
    if (strcmp(a, "--bright") == 0) level = &o->bright;
    if (strcmp(a, "--slender") == 0) level = &o->slender;
    if (strcmp(a, "--eyes") == 0) level = &o->eyes;
    if (level) {
      /* The increment consumes the level, so the loop does not take it for a file name. The bound
         is tested first, because an option at the very end has no argument after it. */
      if (i + 1 >= argc || parse_level(argv[++i], level) != 0) {
        snprintf(error, 256, "%s takes a level from 0 to 100", a);
        return -1;
      }
    } else if (strcmp(a, "--compare") == 0) {
      o->compare = 1;
    } else if (!o->input) {
      o->input = a;
    } else if (!o->output) {
      o->output = a;
    } else {
      snprintf(error, 256, "unexpected argument %s", a);
      return -1;
    }
  }
  /* Names fill in order, so a set output implies a set input. */
  if (!o->output) {
    snprintf(error, 256, "usage: beautify [--soften N] [--bright N] [--slender N] [--eyes N] [--compare] IN OUT");
    return -1;
  }
  return 0;
}

/* Returns the library's code; both callers take 0 as success. The zeroed structure gives every
   parameter not set below the value 0. */
static int open_engine(const options* o, QDE_HANDLE* engine) {
  QDE_PARAMETERS p;
  memset(&p, 0, sizeof(p));
  p.lFeatureMask = QDE_FEATURE_SOFTEN | QDE_FEATURE_BRIGHT | QDE_FEATURE_SLENDER | QDE_FEATURE_EYES;
  p.lMaxPreviewFaces = MAX_FACES;
  p.lMaxCaptureFaces = MAX_FACES;
  p.lSoftenLevel = o->soften;
  p.lBrightLevel = o->bright;
  p.lSlenderLevel = o->slender;
  p.lEyesLevel = o->eyes;
  return QuorvelDetectEngine_Init(engine, &p);
}

/* ---- Pictures: RGB to NV21 and back (full-range BT.601, as JPEG holds it) ------------------------------------ */

static uint8_t clamp255(int v) { return (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v)); }

/* An NV21 frame of even size holding the picture; an odd last row or column is repeated. */
static uint8_t* to_nv21(const picture* p, int w, int h) {
  uint8_t* frame = malloc((size_t)w * h * 3 / 2);
  if (!frame) return NULL;
  uint8_t* vu = frame + (size_t)w * h;
  for (int y = 0; y < h; ++y) {
    const int sy = y < p->height ? y : p->height - 1;
    for (int x = 0; x < w; ++x) {
      const int sx = x < p->width ? x : p->width - 1;
      const uint8_t* c = p->rgb + ((size_t)sy * p->width + sx) * 3;
      /* The weights add up to 256, so the shift by 8 restores the scale and the 128 rounds: white
         gives (255 * 256 + 128) >> 8 = 255. */
      frame[(size_t)y * w + x] = clamp255((77 * c[0] + 150 * c[1] + 29 * c[2] + 128) >> 8);
      /* Chroma is taken from the top-left pixel of each 2 by 2 block, not averaged. Here `x` is
         even, so it is also the offset of the V byte in its row, with U right after it; an even
         `w` keeps that pair inside the row. */
      if (((x | y) & 1) == 0) {
        vu[(size_t)(y / 2) * w + x] = clamp255(((128 * c[0] - 107 * c[1] - 21 * c[2]) >> 8) + 128);
        vu[(size_t)(y / 2) * w + x + 1] = clamp255(((-43 * c[0] - 85 * c[1] + 128 * c[2]) >> 8) + 128);
      }
    }
  }
  return frame;
}

/* Runs over the picture's own size, not the frame's, so a row or column added by `to_nv21` is
   dropped. `p->rgb` must already be allocated. */
static void from_nv21(const uint8_t* frame, int w, int h, picture* p) {
  const uint8_t* vu = frame + (size_t)w * h;
  for (int y = 0; y < p->height; ++y) {
    for (int x = 0; x < p->width; ++x) {
      const int luma = frame[(size_t)y * w + x];
      /* Clearing the lowest bit finds the pair shared by two columns: columns 4 and 5 both read V
         at offset 4 and U at offset 5. Subtracting 128 centres them, so a grey pixel gets its luma
         in all three channels. */
      const int v = vu[(size_t)(y / 2) * w + (x & ~1)] - 128;
      const int u = vu[(size_t)(y / 2) * w + (x & ~1) + 1] - 128;
      uint8_t* c = p->rgb + ((size_t)y * p->width + x) * 3;
      c[0] = clamp255(luma + ((359 * v) >> 8));
      c[1] = clamp255(luma - ((88 * u + 183 * v) >> 8));
      c[2] = clamp255(luma + ((454 * u) >> 8));
    }
  }
}

/* Ignores positions outside the picture, so the drawing code may run over an edge. It knows
   nothing of the two halves; `draw_marks` has to guard the middle itself. */
static void put(picture* p, int x, int y, const uint8_t colour[3]) {
  if (x >= 0 && y >= 0 && x < p->width && y < p->height) memcpy(p->rgb + ((size_t)y * p->width + x) * 3, colour, 3);
}

/* Rectangles and key points drawn onto the left half of a side-by-side picture. */
static void draw_marks(picture* side, const QDE_PROCESS_RESULT* result, QNV_POINTS* points, int half) {
  static const uint8_t green[3] = {40, 220, 60};
  static const uint8_t red[3] = {240, 40, 40};
  /* Line thickness grows with the picture: a half 300 wide gives 1, one 1200 wide gives 4. A key
     point becomes a square of 2 * t + 1 pixels, so 9 for the latter. */
  const int t = half / 400 + 1;
  for (int f = 0; f < result->lFaceNum; ++f) {
    const int* r = result->rcFace[f];
    /* The face rectangle is read as left, top, right, bottom with inclusive edges, hence the `<=`.
       Each test against `half` keeps marks off the "after" side, which `put` would accept as part
       of the same picture. */
    for (int x = r[0]; x <= r[2]; ++x) {
      for (int k = 0; k < t; ++k) {
        if (x < half) put(side, x, r[1] + k, green), put(side, x, r[3] - k, green);
      }
    }
    for (int y = r[1]; y <= r[3]; ++y) {
      for (int k = 0; k < t; ++k) {
        if (r[0] + k < half) put(side, r[0] + k, y, green);
        if (r[2] - k < half) put(side, r[2] - k, y, green);
      }
    }
    for (int k = 0; k < points[f].lPtNum; ++k) {
      const int px = points[f].pPoints[2 * k], py = points[f].pPoints[2 * k + 1];
      for (int dy = -t; dy <= t; ++dy) {
        for (int dx = -t; dx <= t; ++dx) {
          if (px + dx < half) put(side, px + dx, py + dy, red);
        }
      }
    }
  }
}

/* Once the picture is read there are no early returns: each stage runs only while `status` is 0,
   and the buffers and engine are released at the end whatever happened. */
static int beautify_picture(const options* o) {
  char error[256];
  picture before;
  if (picture_read(o->input, &before, error) != 0) return fail(1, error);
  /* Rounds up to even, as NV21 shares one V, U pair among 2 by 2 pixels: 641 becomes 642 and 640
     stays. */
  const int w = (before.width + 1) & ~1;
  const int h = (before.height + 1) & ~1;
  uint8_t* source = to_nv21(&before, w, h);
  uint8_t* target = malloc((size_t)w * h * 3 / 2);
  picture after = {before.width, before.height, malloc((size_t)before.width * before.height * 3)};
  QDE_HANDLE engine = NULL;
  int status = 0;
  if (!source || !target || !after.rgb) {
    status = fail(2, "out of memory");
  } else if (open_engine(o, &engine) != 0) {
    status = fail(2, "the beautification engine could not be started");
  }
  QDE_PROCESS_RESULT result;
  /* One row per face, holding 25 x, y pairs as 50 numbers. The 32 rows leave room beyond the 10
     faces that `open_engine` asks for. */
  int32_t key_points[32][2 * KEY_POINTS];
  QNV_POINTS points[32];
  if (status == 0) {
    const QSVL_OFFSCREEN in = {QSVL_FMT_NV21, w, h, {source, source + (size_t)w * h, NULL, NULL}, {w, w, 0, 0}};
    memset(&result, 0, sizeof(result));
    /* Copies format, size and pitches from the input; only the plane pointers are then changed, so
       the result goes to `target` and the source is left as it was. */
    result.stOutput = in;
    result.stOutput.ppu8Plane[0] = target;
    result.stOutput.ppu8Plane[1] = target + (size_t)w * h;
    /* Each entry needs its own storage before the call. Starting the count at 0 means a face whose
       points are not filled in draws none. */
    for (int i = 0; i < 32; ++i) points[i].pPoints = key_points[i], points[i].lPtNum = 0;
    const int32_t code = QuorvelDetectEngine_BeautyForCaptureOutPoint_EX(engine, &in, &result, points);
    if (code != 0) {
      char message[64];
      snprintf(message, sizeof(message), "the library failed with code %d", (int)code);
      status = fail(2, message);
    }
  }
  if (status == 0) {
    from_nv21(target, w, h, &after);
    if (result.lFaceNum == 0) printf("beautify: no face found in %s; the picture is copied unchanged\n", o->input);
    /* `out` only borrows the pixels of `after` or `side`, so it is not freed itself. `side.rgb`
       stays NULL without --compare, which `picture_free` accepts. */
    picture out = after;
    picture side = {2 * before.width, before.height, NULL};
    if (o->compare) {
      side.rgb = malloc((size_t)side.width * side.height * 3);
      if (!side.rgb) status = fail(2, "out of memory");
      for (int y = 0; side.rgb && y < before.height; ++y) {
        memcpy(side.rgb + (size_t)y * side.width * 3, before.rgb + (size_t)y * before.width * 3,
               (size_t)before.width * 3);
        memcpy(side.rgb + ((size_t)y * side.width + before.width) * 3, after.rgb + (size_t)y * before.width * 3,
               (size_t)before.width * 3);
      }
      if (side.rgb) draw_marks(&side, &result, points, before.width);
      out = side;
    }
    if (status == 0 && picture_write(o->output, &out, error) != 0) status = fail(1, error);
    if (status == 0) printf("beautify: %d face(s); wrote %s\n", (int)result.lFaceNum, o->output);
    picture_free(&side);
  }
  if (engine) QuorvelDetectEngine_UnInit(engine);
  free(source);
  free(target);
  picture_free(&after);
  picture_free(&before);
  return status;
}

/* ---- Y4M streams through the preview road --------------------------------------------------------------------- */

/* Reads the stream header into `line`, which is kept whole so that the output can repeat it (rate, aspect, chroma
 * siting and any other tag pass through unchanged). */
static int read_y4m_header(FILE* in, int* w, int* h, char* line, size_t size) {
  if (!fgets(line, (int)size, in) || strncmp(line, "YUV4MPEG2 ", 10) != 0) return -1;
  char tags[1024];
  /* strtok writes into the text it splits, so it works on a copy and `line` stays whole. */
  snprintf(tags, sizeof(tags), "%s", line + 10);
  *w = *h = 0;
  for (char* token = strtok(tags, " \n"); token; token = strtok(NULL, " \n")) {
    if (token[0] == 'W') *w = atoi(token + 1);
    if (token[0] == 'H') *h = atoi(token + 1);
    /* 8-bit 4:2:0 under any chroma siting; C420p10 and the like hold 16-bit samples. */
    if (token[0] == 'C' && strcmp(token, "C420") != 0 && strcmp(token, "C420jpeg") != 0 &&
        strcmp(token, "C420paldv") != 0 && strcmp(token, "C420mpeg2") != 0) {
      return -2;
    }
  }
  /* atoi gives 0 for a tag without digits, so such a size is refused here along with one that is
     absent. */
  return *w > 1 && *h > 1 && *w <= 16384 && *h <= 16384 ? 0 : -1;
}

static int beautify_stream(const options* o, FILE* in) {
  char header[1024];
  int w, h;
  const int kind = read_y4m_header(in, &w, &h, header, sizeof(header));
  if (kind == -2) return fail(1, "only 8-bit 4:2:0 Y4M streams are taken");
  if (kind != 0) return fail(1, "not a readable Y4M stream");
  FILE* out = strcmp(o->output, "-") == 0 ? stdout : fopen(o->output, "wb");
  if (!out) return fail(1, "cannot open the output");
  /* Chroma planes round up, so an odd size still has chroma for its last row and column. A 5 by 3
     frame has 3 by 2 chroma planes and takes 15 + 2 * 6 = 27 bytes. */
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  const size_t bytes = (size_t)w * h + 2 * (size_t)cw * ch;
  uint8_t* source = malloc(bytes);
  uint8_t* target = malloc(bytes);
  QDE_HANDLE engine = NULL;
  int status = 0;
  if (!source || !target) status = fail(2, "out of memory");
  if (status == 0 && open_engine(o, &engine) != 0) status = fail(2, "the beautification engine could not be started");
  fputs(header, out);
  int frames = 0;
  char tag[256];
  /* Running out of input between frames is the normal end and leaves `status` at 0. Parameters
     after FRAME are read with the line but not repeated in the output. */
  while (status == 0 && fgets(tag, sizeof(tag), in)) {
    if (strncmp(tag, "FRAME", 5) != 0) {
      status = fail_after_frames(frames, 1, "a Y4M frame header is broken");
      break;
    }
    if (fread(source, 1, bytes, in) != bytes) {
      status = fail_after_frames(frames, 1, "the Y4M stream ends inside a frame");
      break;
    }
    /* The target starts as a full copy, because the engine is told only of the even part: for 5 by
       3 it sees 4 by 2, with the pitches still 5 and 3. */
    memcpy(target, source, bytes);
    /* The engine takes even sizes: an odd last row or column passes unchanged. */
    const QSVL_OFFSCREEN frame = {QSVL_FMT_I420,
                                  w & ~1,
                                  h & ~1,
                                  {source, source + (size_t)w * h, source + (size_t)w * h + (size_t)cw * ch, NULL},
                                  {w, cw, cw, 0}};
    QDE_PROCESS_RESULT result;
    memset(&result, 0, sizeof(result));
    result.stOutput = frame;
    result.stOutput.ppu8Plane[0] = target;
    result.stOutput.ppu8Plane[1] = target + (size_t)w * h;
    result.stOutput.ppu8Plane[2] = target + (size_t)w * h + (size_t)cw * ch;
    const int32_t code = QuorvelDetectEngine_Process(engine, &frame, &result);
    /* A non-zero code with no face found does not stop the stream; the frame is written as
       `target` holds it. */
    if (code != 0 && result.lFaceNum > 0) {
      char message[64];
      snprintf(message, sizeof(message), "the library failed on frame %d with code %d", frames, (int)code);
      status = fail_after_frames(frames, 2, message);
      break;
    }
    fputs("FRAME\n", out);
    fwrite(target, 1, bytes, out);
    /* The counter goes to standard error, because standard output may be carrying the video. */
    fprintf(stderr, "\rbeautify: frame %d, %d face(s)", ++frames, (int)result.lFaceNum);
  }
  if (frames > 0 && status == 0) fputc('\n', stderr);
  if (engine) QuorvelDetectEngine_UnInit(engine);
  free(source);
  free(target);
  /* Closing flushes buffered data, so a full disk may show only here. It comes before the removal
     below, so that this failure also deletes the incomplete file. */
  if (out != stdout && fclose(out) != 0 && status == 0) status = fail(1, "cannot write the output");
  if (status != 0 && out != stdout) remove(o->output);
  return status;
}

int main(int argc, char** argv) {
  options o;
  char error[256];
  if (parse(argc, argv, &o, error) != 0) return fail(1, error);
  FILE* in = strcmp(o.input, "-") == 0 ? stdin : fopen(o.input, "rb");
  if (!in) {
    snprintf(error, sizeof(error), "cannot open %s", o.input);
    return fail(1, error);
  }
  const int c = fgetc(in);
  /* Pushing the byte back lets the header be read from its start even on a pipe, which cannot
     seek. Y4M begins with 'Y', JPEG with 0xFF and PNG with 0x89, so one byte decides. */
  if (c != EOF) ungetc(c, in);
  const int is_y4m = c == 'Y';
  if (is_y4m) {
    const int status = beautify_stream(&o, in);
    if (in != stdin) fclose(in);
    return status;
  }
  /* The picture road opens the file again by its path, which is why standard input cannot serve
     it. */
  if (in != stdin) fclose(in);
  if (in == stdin) return fail(1, "pictures are read from a file, not standard input");
  return beautify_picture(&o);
}
