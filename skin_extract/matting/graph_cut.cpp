// Face crops split into face and background by a minimum s-t cut. The dense cut has one node per pixel, with
// terminal capacities from the face colour histogram, a region Gaussian and the prior's signed distance; the band
// cut has one node per undecided trimap pixel, with capacities from an accumulated colour model. Neighbour
// capacities fall with the colour difference. All capacities are Q16.
#include <atomic>
#include <cstring>

#include "skin_extract/image/codes.h"
#include "skin_extract/image/records.h"

namespace portiva::skin {
namespace {

std::atomic<int32_t> g_foreground{0};

// Limits pixels plus the ten extra nodes: a 256 x 319 crop fits with 81674, while 256 x 320 is
// refused.
constexpr int32_t kMaxNodeSlots = 81920;
constexpr int32_t kDenseExtraNodes = 10;
constexpr int32_t kBandExtraSlots = 50;
constexpr int32_t kEmptyBinCost = 15;
constexpr int32_t kMaxTerminal = 32767;  // terms are shifted into Q16 and must stay below 2^31
// Upper bound for the scaled colour distance, equal to the largest signed 32-bit value.
constexpr int64_t kMaxDistance = 2147483647;

// Neighbour constants: K = n << 16 for three-byte and YUYV crops, still and video.
constexpr int32_t kStillLinkBgr = 2250 << 16;
constexpr int32_t kStillLinkYuyv = 450 << 16;
constexpr int32_t kVideoLinkBgr = 150 << 16;
constexpr int32_t kVideoLinkYuyv = 50 << 16;

bool IsThreeByte(int32_t format) { return format == kFmtBgr || format == kFmtYuv; }

// Colour of pixel x of a row: three bytes, or the pixel's Y with its pair's U and V.
struct Colour {
  int32_t c[3];
};
Colour ColourAt(const uint8_t* row, int32_t x, bool pairs) {
  // Pixels share a four-byte group in twos. Pixel 5 is in group 2, which starts at byte 8: its Y
  // is byte 10, its U byte 9 and its V byte 11.
  if (pairs) {
    const uint8_t* p = row + 4 * (x / 2);
    return {{p[2 * (x & 1)], p[1], p[3]}};
  }
  const uint8_t* p = row + 3 * x;
  return {{p[0], p[1], p[2]}};
}

int32_t Difference(const Colour& a, const Colour& b, bool luma_only) {
  // Used for YUYV crops, where both pixels of a group have the same U and V and only the luma can
  // differ between them.
  if (luma_only) return (a.c[0] - b.c[0]) * (a.c[0] - b.c[0]);
  int32_t d = 0;
  for (int k = 0; k < 3; ++k) d += (a.c[k] - b.c[k]) * (a.c[k] - b.c[k]);
  return d;
}

// Words 1 (below) and 3 (right) of the link-weight map, at the pixels `take` selects.
template <class Take>
void NeighbourWeights(const Img& crop, const MyImg& weights, int32_t k_bgr, int32_t k_yuyv, Take take) {
  const int32_t format = crop.lPixelArrayFormat;
  if (!IsThreeByte(format) && format != kFmtYuyv) return;
  const bool pairs = format == kFmtYuyv;
  const int32_t k = pairs ? k_yuyv : k_bgr;
  const int32_t w = crop.lWidth;
  const int32_t h = crop.lHeight;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = PlaneRow(crop, 0, y);
    // The map has 128 bits per pixel, that is four 32-bit words, hence the index 4 * x. Only words
    // 1 and 3 are written; a link to the left or above is found at that neighbour.
    int32_t* out = ValueRow(weights, y);
    for (int32_t x = 0; x < w; ++x) {
      if (!take(x, y)) continue;
      const Colour p = ColourAt(row, x, pairs);
      // The added 1 keeps equal colours from dividing by zero and gives them the full constant. In
      // a still YUYV crop a luma step of 9 gives (450 << 16) / 82 = 359648, about 5.5 in Q16, so
      // cuts prefer strong edges.
      if (x + 1 < w) out[4 * x + 3] = k / (Difference(p, ColourAt(row, x + 1, pairs), pairs) + 1);
      if (y + 1 < h) out[4 * x + 1] = k / (Difference(p, ColourAt(PlaneRow(crop, 0, y + 1), x, pairs), pairs) + 1);
    }
  }
}

// -ln(count / total) rounded half up in single precision; 15 for an empty bin.
int32_t BinCost(int32_t total, int32_t count) {
  // The logarithm of zero is not finite, so an empty bin gets a fixed high cost. A count of 100 in
  // 1000 costs ln 10 = 2.3, rounded to 2.
  if (count <= 0) return kEmptyBinCost;
  const float cost = LLOG(total) - LLOG(count);
  return RoundHalfUp(cost);
}

// Must be applied before the shift by 16: 32767 << 16 still fits a signed 32-bit integer, while
// 32768 << 16 does not.
int32_t Saturated(int64_t term) { return static_cast<int32_t>(term > kMaxTerminal ? kMaxTerminal : term); }

// Releases the graph on each way out of a cut, including the early error returns. The graph starts
// zeroed so that the destructor has a defined state to work on even if allocation failed, and
// copying is barred because two owners would release the same graph.
class GraphOwner {
 public:
  explicit GraphOwner(hMemMgr mem) : mem_(mem) {}
  GraphOwner(const GraphOwner&) = delete;
  GraphOwner& operator=(const GraphOwner&) = delete;
  ~GraphOwner() { qfvideomskd_Free_Fgraph(mem_, &graph_); }
  Fgraph* get() { return &graph_; }

 private:
  hMemMgr mem_;
  Fgraph graph_{};
};

// Holds the region's means and variances and borrows the face histogram, which must outlive the
// terminal loop.
struct DenseModel {
  int32_t gauss[6];
  const Hist* fg;
};

// Terminal capacities of one pixel of the dense cut.
void DenseTerminals(Fgraph* graph, int32_t node, const Colour& colour, int32_t mask_value, int32_t prior,
                    int32_t format, const DenseModel& model) {
  const int32_t* g = model.gauss;
  int64_t d = 0;
  for (int k = 0; k < 3; ++k) {
    const int64_t diff = colour.c[k] - g[k];
    // Squared deviation over variance in Q16, summed over the channels; the added 1 keeps a zero
    // variance from dividing by zero. A deviation of 20 with a variance of 99 adds 400 * 655 =
    // 262000, close to 4.0.
    d += diff * diff * (65536 / (g[3 + k] + 1));
  }
  d = d > kMaxDistance ? kMaxDistance : d;  // a variance of 0 or 1 would wrap 32 bits
  const Hist& h = *model.fg;
  // Each channel is scaled to its bin count, then the three are flattened with the third running
  // fastest. With 8 bins a value of 200 falls in bin 1600 >> 8 = 6.
  const int32_t bin = h.lBins2 * (h.lBins1 * ((h.lBins0 * colour.c[0]) >> 8) + ((h.lBins1 * colour.c[1]) >> 8)) +
                      ((h.lBins2 * colour.c[2]) >> 8);
  const int32_t count = h.plCounts[bin];
  const int32_t peak = h.lTotal;
  const int64_t cost = BinCost(peak, count);
  // The pull to the background mixes the histogram cost and half the colour distance at about 0.8
  // to 0.2 in Q16. A cost of 3 with a d of 262000 gives (157284 + 13107) >> 16 = 2.
  int64_t sink = (52428 * cost + 13107 * (d >> 17)) >> 16;
  const int64_t spread = 0xA000000 / ((d >> 16) + 1);
  int64_t source = 0;
  if (format == kFmtYuyv) {
    // For YUYV the histogram adds up to about 20 when the bin equals the peak, the Gaussian up to
    // 10, and the mask in proportion to its value: 255 adds 99 and a soft 128 adds 50. The peak
    // must not be zero, which the caller checks before the loop.
    source = ((int64_t{0x14000000 / peak} * count + spread) >> 24) + ((100 * mask_value) >> 8);
    // Only pixels outside the prior shape pay, two units per step of distance: 10 steps out add
    // 20. Even the far value of 2^30 fits in 64 bits here and is capped afterwards.
    if (prior > 0) sink += static_cast<int64_t>(2.0f * static_cast<float>(prior));
  } else if (mask_value == 0) {
    // In three-byte crops a mask value of 0 takes away all pull to the face and adds 50 to the
    // background. Only 255 earns the bonus of 100; values between get colour evidence alone.
    sink += 50;
  } else {
    source = ((int64_t{0xA000000 / peak} * count + spread) >> 24) + (mask_value == 255 ? 100 : 0);
  }
  qfvideomskd_Set_t_Weight(graph, node, Saturated(source) << 16, Saturated(sink) << 16);
}

// Edge pairs to the pixel below and to the right, in raster order, where both ends have nodes.
void NeighbourEdges(Fgraph* graph, const MyImg& nodes, const MyImg& weights) {
  for (int32_t y = 0; y < nodes.lHeight; ++y) {
    const int32_t* here = ValueRow(nodes, y);
    const int32_t* w = ValueRow(weights, y);
    for (int32_t x = 0; x < nodes.lWidth; ++x) {
      // A negative entry marks a pixel without a node, as in the band cut. Each link is added
      // once, from its upper or left end, with the same capacity both ways, so its weight is read
      // at a pixel that has a node.
      if (here[x] < 0) continue;
      if (y + 1 < nodes.lHeight) {
        const int32_t below = ValueRow(nodes, y + 1)[x];
        if (below >= 0) qfvideomskd_Add_Edge(graph, here[x], below, w[4 * x + 1], w[4 * x + 1]);
      }
      if (x + 1 < nodes.lWidth && here[x + 1] >= 0) {
        qfvideomskd_Add_Edge(graph, here[x], here[x + 1], w[4 * x + 3], w[4 * x + 3]);
      }
    }
  }
}

// Images may be larger than the crop but not smaller, since the loops run over the crop's size on
// all of them.
bool Usable(const Img* crop, const MyImg* image) {
  return crop != nullptr && image != nullptr && crop->ppu8Plane[0] != nullptr && image->pData != nullptr &&
         image->lWidth >= crop->lWidth && image->lHeight >= crop->lHeight;
}

}  // namespace
}  // namespace portiva::skin

using namespace portiva::skin;  // NOLINT(google-build-using-namespace): the exported names live at global scope

void qfvideomskd_Set_Foreground(int32_t flag) { g_foreground.store(flag, std::memory_order_relaxed); }

int32_t qfvideomskd_Grabcuts_Img(hMemMgr mem, const Img* crop, const MyImg* mask, const int32_t rect[4], MyImg* output,
                                 const MyImg* prior) {
  if (!Usable(crop, mask) || !Usable(crop, output) || rect == nullptr) return kMissing;
  const int32_t format = crop->lPixelArrayFormat;
  const int32_t w = crop->lWidth;
  const int32_t h = crop->lHeight;
  if (format == kFmtYuyv && !Usable(crop, prior)) return kMissing;
  // Checked in 64 bits before any allocation, so large dimensions cannot wrap past the limit.
  if (int64_t{w} * h + kDenseExtraNodes > kMaxNodeSlots) return kGraphTooLarge;
  OwnedImage nodes(mem, w, h, 32, 1);
  OwnedImage weights(mem, w, h, 128, 1);
  if (!nodes || !weights) return kOutOfMemory;
  NeighbourWeights(*crop, *weights, kStillLinkBgr, kStillLinkYuyv, [](int32_t, int32_t) { return true; });
  GraphOwner graph(mem);
  // A pixel adds at most two links, below and right, and each is a pair of edges, which 4 * w * h
  // covers.
  int32_t status = qfvideomskd_Alloc_Fgraph(mem, graph.get(), w * h + kDenseExtraNodes, 4 * w * h);
  if (status != kOk) return status;

  DenseModel model{};
  {
    OwnedImage sure(mem, w, h, 8, 1);
    if (!sure) return kOutOfMemory;
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* in = ByteRow(*mask, y);
      uint8_t* out = ByteRow(*sure, y);
      // Only full 255 pixels define the Gaussian. Soft mask values still act in the terminals but
      // do not shift the colour model.
      for (int32_t x = 0; x < w; ++x) out[x] = in[x] == 255 ? 255 : 0;
    }
    status = qfvideomskd_Regn_Gauss(crop, sure.get(), model.gauss);
    if (status < 0) return status;
  }
  for (int32_t y = 0; y < h; ++y) {
    int32_t* row = ValueRow(*nodes, y);
    for (int32_t x = 0; x < w; ++x) row[x] = qfvideomskd_Add_Node(graph.get());
  }
  const bool pairs = format == kFmtYuyv;
  OwnedHist fg(mem, pairs ? 8 : 16, pairs ? 32 : 16, pairs ? 32 : 16);
  OwnedHist bg(mem, pairs ? 8 : 16, pairs ? 32 : 16, pairs ? 32 : 16);
  if ((status = fg.Create()) != kOk || (status = bg.Create()) != kOk) return status;
  if (IsThreeByte(format) || pairs) {
    status = pairs ? qfvideomskd_Hist_TriLinear_YUYV(crop, mask, &fg.hist(), &bg.hist())
                   : qfvideomskd_Histo_TriLinear_BGR(crop, mask, &fg.hist(), &bg.hist());
    if (status < 0) return status;
    // An empty face histogram ends the cut here, because the terminals divide by this value.
    if (fg.hist().lTotal == 0) return kZeroScale;
    model.fg = &fg.hist();
    const int32_t columns = pairs ? (w / 2) * 2 : w;
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = PlaneRow(*crop, 0, y);
      const uint8_t* m = ByteRow(*mask, y);
      const int32_t* node = ValueRow(*nodes, y);
      const int32_t* p = pairs ? ValueRow(*prior, y) : nullptr;
      for (int32_t x = 0; x < columns; ++x) {
        DenseTerminals(graph.get(), node[x], ColourAt(row, x, pairs), m[x], p != nullptr ? p[x] : 0, format, model);
      }
    }
  }
  NeighbourEdges(graph.get(), *nodes, *weights);
  status = qfvideomskd_MaxFlow(mem, graph.get());
  if (status < 0) return status;
  for (int32_t y = 0; y < h; ++y) {
    const int32_t* node = ValueRow(*nodes, y);
    uint8_t* out = ByteRow(*output, y);
    // Bit 0 of a node's flags, read after the flow, marks the background side. The output is first
    // written here, once the mask is no longer needed, so both may be the same image.
    for (int32_t x = 0; x < w; ++x) out[x] = (graph.get()->pNodes[node[x]].lFlags & 1) != 0 ? 0 : 255;
  }
  return kOk;
}

int32_t qfvideomskd_Grabcuts_video(hMemMgr mem, const Img* crop, const MyImg* trimap, const QSE_COLOUR_MODEL* model,
                                   MyImg* output) {
  if (!Usable(crop, trimap) || !Usable(crop, output) || model == nullptr) return kMissing;
  const int32_t format = crop->lPixelArrayFormat;
  const int32_t w = crop->lWidth;
  const int32_t h = crop->lHeight;
  OwnedImage nodes(mem, w, h, 32, 1);
  OwnedImage weights(mem, w, h, 128, 1);
  if (!nodes || !weights) return kOutOfMemory;
  // Only trimap value 128 gets a node. These pixels are counted first because the graph's size is
  // fixed when it is allocated.
  auto undecided = [&](int32_t x, int32_t y) { return ByteRow(*trimap, y)[x] == 128; };
  int32_t band = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) band += undecided(x, y) ? 1 : 0;
  }
  NeighbourWeights(*crop, *weights, kVideoLinkBgr, kVideoLinkYuyv, undecided);
  GraphOwner graph(mem);
  int32_t status = qfvideomskd_Alloc_Fgraph(mem, graph.get(), band + kBandExtraSlots, 4 * band + kBandExtraSlots);
  if (status != kOk) return status;
  if (model->plFgCounts == nullptr || model->plBgCounts == nullptr) return kMissing;
  // YUYV crops index a 32 x 32 x 32 model; three-byte crops the model's own bins.
  if ((format == kFmtYuyv && model->lBins != 32) || model->lBins < 0 || model->lBins > 256) return kBadGeometry;
  for (int32_t y = 0; y < h; ++y) {
    int32_t* row = ValueRow(*nodes, y);
    // The -1 keeps decided pixels out of the terminals and the links, so they do not influence the
    // band through the graph.
    for (int32_t x = 0; x < w; ++x) row[x] = undecided(x, y) ? qfvideomskd_Add_Node(graph.get()) : -1;
  }
  const bool pairs = format == kFmtYuyv;
  const int32_t n = model->lBins;
  if (pairs || (IsThreeByte(format) && n > 0)) {
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = PlaneRow(*crop, 0, y);
      const int32_t* node = ValueRow(*nodes, y);
      for (int32_t x = 0; x < (pairs ? (w / 2) * 2 : w); ++x) {
        if (node[x] < 0) continue;
        const Colour c = ColourAt(row, x, pairs);
        // YUYV uses five bits per channel: the colour (200, 128, 128) gives 25 << 10 plus 16 << 5
        // plus 16, bin 26128. The three-byte index scales with the model's own bin count.
        const int32_t bin = pairs ? ((c.c[0] >> 3) << 10) + ((c.c[1] >> 3) << 5) + (c.c[2] >> 3)
                                  : n * n * ((n * c.c[0]) >> 8) + n * ((n * c.c[1]) >> 8) + ((n * c.c[2]) >> 8);
        // The costs are crossed: a colour rare in the background gets a strong link to the face
        // side. With no background count and 100 of 1000 in the foreground, source is 15 and sink
        // 2, so the pixel leans to the face.
        const int32_t source = BinCost(model->lBgTotal, model->plBgCounts[bin]);
        const int32_t sink = BinCost(model->lFgTotal, model->plFgCounts[bin]);
        qfvideomskd_Set_t_Weight(graph.get(), node[x], Saturated(source) << 16, Saturated(sink) << 16);
      }
    }
  }
  NeighbourEdges(graph.get(), *nodes, *weights);
  status = qfvideomskd_MaxFlow(mem, graph.get());
  if (status < 0) return status;
  for (int32_t y = 0; y < h; ++y) {
    const int32_t* node = ValueRow(*nodes, y);
    const uint8_t* t = ByteRow(*trimap, y);
    uint8_t* out = ByteRow(*output, y);
    for (int32_t x = 0; x < w; ++x) {
      if (t[x] == 128) {
        out[x] = (graph.get()->pNodes[node[x]].lFlags & 1) != 0 ? 0 : 255;
      } else {
        // Decided pixels bypass the cut: 255 stays face, and each value other than 128 and 255
        // becomes background.
        out[x] = t[x] == 255 ? 255 : 0;
      }
    }
  }
  return kOk;
}
