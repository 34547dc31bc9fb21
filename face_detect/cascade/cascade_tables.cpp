// The compiled-in cascade tables.
#include "face_detect/cascade/cascade_tables.h"

#include "core/embedded_table.h"

// Maps a table id to the bytes of a cascade table linked into the program. The macro lines name
// the symbols, the switch in CascadeTableBytes picks one and turns it into a byte view, and
// Present replaces a view too short to be a table with the empty one. A caller therefore gets at
// least 16 bytes or an empty result, and a single test for emptiness covers an absent table. A new
// table needs three matching edits: a macro line here, an enumerator in the header and a case in
// the switch.
PORTIVA_EMBEDDED_TABLE(portiva_qfFaceSparseModelTable);
PORTIVA_EMBEDDED_TABLE(portiva_qfSmallFaceSparseModelTable);
PORTIVA_EMBEDDED_TABLE(portiva_qfFaceSparseModelTableyaw60);
PORTIVA_EMBEDDED_TABLE(portiva_qfFaceSparseModelTableyawn60);
PORTIVA_EMBEDDED_TABLE(portiva_qfFaceSparseModelTableRoll30);
PORTIVA_EMBEDDED_TABLE(portiva_qfFaceSparseModelTableRolln30);
PORTIVA_EMBEDDED_TABLE(portiva_qfFaceSparseModelTableRoll30_ext);
PORTIVA_EMBEDDED_TABLE(portiva_qfFaceSparseModelTableRolln30_ext);
PORTIVA_EMBEDDED_TABLE(portiva_qfSmallFaceSparseModelTable_P365);
PORTIVA_EMBEDDED_TABLE(portiva_qfFaceModelTable);
PORTIVA_EMBEDDED_TABLE(portiva_qfFaceModelTableyaw60);
PORTIVA_EMBEDDED_TABLE(portiva_qfFaceModelTableyawn60);
PORTIVA_EMBEDDED_TABLE(portiva_qfFaceModelTableRoll30);
PORTIVA_EMBEDDED_TABLE(portiva_qfFaceModelTableRolln30);

namespace portiva::face_detect {
namespace {

// The limit is on size alone: 15 bytes become the empty view, 16 pass unchanged. The Haar loader
// starts its first stage at byte 16, so anything shorter could not even hold the table header.
core::Bytes Present(core::Bytes bytes) { return bytes.size >= 16 ? bytes : core::Bytes{}; }

}  // namespace

core::Bytes CascadeTableBytes(CascadeTable table) {
  switch (table) {
    case CascadeTable::kFaceSparse:
      return Present(PORTIVA_TABLE_BYTES(portiva_qfFaceSparseModelTable));
    case CascadeTable::kSmallFaceSparse:
      return Present(PORTIVA_TABLE_BYTES(portiva_qfSmallFaceSparseModelTable));
    case CascadeTable::kFaceSparseYaw60:
      return Present(PORTIVA_TABLE_BYTES(portiva_qfFaceSparseModelTableyaw60));
    case CascadeTable::kFaceSparseYawn60:
      return Present(PORTIVA_TABLE_BYTES(portiva_qfFaceSparseModelTableyawn60));
    case CascadeTable::kFaceSparseRoll30:
      return Present(PORTIVA_TABLE_BYTES(portiva_qfFaceSparseModelTableRoll30));
    case CascadeTable::kFaceSparseRolln30:
      return Present(PORTIVA_TABLE_BYTES(portiva_qfFaceSparseModelTableRolln30));
    case CascadeTable::kFaceSparseRoll30Ext:
      return Present(PORTIVA_TABLE_BYTES(portiva_qfFaceSparseModelTableRoll30_ext));
    case CascadeTable::kFaceSparseRolln30Ext:
      return Present(PORTIVA_TABLE_BYTES(portiva_qfFaceSparseModelTableRolln30_ext));
    case CascadeTable::kSmallFaceSparseP365:
      return Present(PORTIVA_TABLE_BYTES(portiva_qfSmallFaceSparseModelTable_P365));
    case CascadeTable::kFaceHaar:
      return Present(PORTIVA_TABLE_BYTES(portiva_qfFaceModelTable));
    case CascadeTable::kFaceHaarYaw60:
      return Present(PORTIVA_TABLE_BYTES(portiva_qfFaceModelTableyaw60));
    case CascadeTable::kFaceHaarYawn60:
      return Present(PORTIVA_TABLE_BYTES(portiva_qfFaceModelTableyawn60));
    case CascadeTable::kFaceHaarRoll30:
      return Present(PORTIVA_TABLE_BYTES(portiva_qfFaceModelTableRoll30));
    case CascadeTable::kFaceHaarRolln30:
      return Present(PORTIVA_TABLE_BYTES(portiva_qfFaceModelTableRolln30));
  }
  // Reached by a value outside the enumerators, such as a cast integer. It gets the same empty
  // view as an absent table.
  return {};
}

}  // namespace portiva::face_detect
