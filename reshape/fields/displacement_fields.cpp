/*
 * Reads the compiled-in tables: slim cells are handed out as raw bytes, eye cells are decoded one
 * at a time, and the spans are unpacked once into static storage. The disc spans are computed
 * instead.
 */
#include "reshape/fields/displacement_fields.h"

#include <cmath>

#include "core/byte_reader.h"
#include "core/embedded_table.h"

// Drawn by tools/tables/reshape_fields (make_reshape_fields reshape/tables).
PORTIVA_EMBEDDED_TABLE(portiva_reshape_slim_field);
PORTIVA_EMBEDDED_TABLE(portiva_reshape_slim_spans);
PORTIVA_EMBEDDED_TABLE(portiva_reshape_eye_field);

namespace portiva::reshape {
namespace {

void ReadInto(core::ByteReader& reader, int16_t* out, int32_t count) {
  for (int32_t i = 0; i < count; ++i) out[i] = reader.I16();
}

}  // namespace

const uint8_t* SlimFieldBytes() { return PORTIVA_TABLE_BYTES(portiva_reshape_slim_field).data; }

int16_t EyeCell(int32_t row, int32_t column) {
  return CellAt(PORTIVA_TABLE_BYTES(portiva_reshape_eye_field).data, row * kEyeSide + column);
}

const FieldSpans& TheSpans() {
  static FieldSpans spans;
  // A local static is initialised once, even under concurrent first calls, so the spans are filled
  // before a caller gets them. The read order is the table's layout.
  static const bool read = [] {
    core::ByteReader slim(PORTIVA_TABLE_BYTES(portiva_reshape_slim_spans));
    ReadInto(slim, spans.p_start, kGridSide);
    ReadInto(slim, spans.p_end, kGridSide);
    ReadInto(slim, spans.l_start, 2 * kGridSide);
    ReadInto(slim, spans.l_end, 2 * kGridSide);
    core::ByteReader eye(PORTIVA_TABLE_BYTES(portiva_reshape_eye_field));
    // The eye spans follow 257 x 257 cells of two bytes, 132098 bytes in.
    eye.Skip(2 * kEyeSide * kEyeSide);
    ReadInto(eye, spans.eye_start, kEyeSide);
    ReadInto(eye, spans.eye_end, kEyeSide);
    return slim.ok() && eye.ok();
  }();
  (void)read;
  return spans;
}

// Row 1 gives half = 31, so its span runs from 481 up to but not including 544. Rows 0 and 1024
// are empty.
int16_t ImageSpanStart(int32_t row) {
  if (row <= 0 || row >= 1024) return 512;
  const int32_t d = row - 512;
  const auto half = static_cast<int32_t>(std::floor(std::sqrt(static_cast<double>(512 * 512 - d * d))));
  return static_cast<int16_t>(512 - half);
}
int16_t ImageSpanEnd(int32_t row) {
  if (row <= 0 || row >= 1024) return 512;
  return static_cast<int16_t>(1025 - ImageSpanStart(row));
}

}  // namespace portiva::reshape
