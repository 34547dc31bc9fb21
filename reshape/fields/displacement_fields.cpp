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

const SlimField& TheSlimField() {
  static SlimField field;
  static const bool built = [] {
    core::ByteReader cells(PORTIVA_TABLE_BYTES(portiva_reshape_slim_field));
    ReadInto(cells, field.cells, kSlimSide * kSlimSide);
    core::ByteReader spans(PORTIVA_TABLE_BYTES(portiva_reshape_slim_spans));
    ReadInto(spans, field.p_start, kGridSide);
    ReadInto(spans, field.p_end, kGridSide);
    ReadInto(spans, field.l_start, 2 * kGridSide);
    ReadInto(spans, field.l_end, 2 * kGridSide);
    return cells.ok() && spans.ok();
  }();
  (void)built;
  return field;
}

const EyeField& TheEyeField() {
  static EyeField field;
  static const bool built = [] {
    core::ByteReader reader(PORTIVA_TABLE_BYTES(portiva_reshape_eye_field));
    ReadInto(reader, field.cells, kEyeSide * kEyeSide);
    ReadInto(reader, field.start, kEyeSide);
    ReadInto(reader, field.end, kEyeSide);
    return reader.ok();
  }();
  (void)built;
  return field;
}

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
