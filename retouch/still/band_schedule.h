// The band scheduling of the still soften, as the still-image driver sees it. The records and entries are the
// exported ones (portiva/retouch_kernels.h): MR31SkinCleanParam carries one skin region from the driver to the
// schedulers, MR31SkinClean_Parallel cuts it into up to four bands on the context's workers and
// MR31SkinClean_LineByLine filters it band after band on the calling thread.
#pragma once

#include <cstdint>

#include "portiva/retouch_kernels.h"

namespace portiva::retouch {

// The most working memory one band of the single-thread scheduler may take, slack included.
inline constexpr int32_t kLineByLineBandBudget = 52'396'032;

}  // namespace portiva::retouch
