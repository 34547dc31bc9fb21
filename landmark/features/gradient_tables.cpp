#include "landmark/features/gradient_tables.h"

#include "core/embedded_table.h"

PORTIVA_EMBEDDED_TABLE(portiva_landmark_hypot);
PORTIVA_EMBEDDED_TABLE(portiva_landmark_orientation);

namespace portiva::landmark {

// The tables are linked 16-byte aligned and little-endian, like every target, so they are read in place.
const uint16_t* HypotTable() { return static_cast<const uint16_t*>(static_cast<const void*>(portiva_landmark_hypot)); }
const uint16_t* OrientationTable() {
  return static_cast<const uint16_t*>(static_cast<const void*>(portiva_landmark_orientation));
}

}  // namespace portiva::landmark
