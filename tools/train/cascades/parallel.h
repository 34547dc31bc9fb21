// The trainer's parallel loop is the tools' own.
#pragma once

#include "tools/common/parallel.h"

namespace portiva::train {

using tools::ParallelFor;

}  // namespace portiva::train
