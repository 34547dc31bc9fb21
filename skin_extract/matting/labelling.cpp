// 8-connected regions of a 32-bit plane by two raster passes and a union-find table of fixed capacity. Row 0 and
// column 0 count as background. Whether a pixel belongs to a region is read from the input, never from the label
// plane, so a background value that equals a label cannot be mistaken for it.
#include <algorithm>

#include "platform/pooled.h"
#include "skin_extract/image/codes.h"
#include "skin_extract/image/records.h"

namespace portiva::skin {
namespace {

// Provisional labels are RgnInfo records: lLabel holds the parent, the box its own fields, and lCenterX the final
// label once resolved.
class LabelTable {
 public:
  // Borrows the record array without owning it. Labels index it directly from 1, which leaves 0
  // free to signal failure.
  LabelTable(RgnInfo* records, int32_t capacity) : records_(records), capacity_(capacity) {}

  // A new label whose box is the pixel; 0 when the table is full (at most capacity - 2 labels).
  int32_t Make(int32_t x, int32_t y) {
    if (count_ + 1 > capacity_ - 2) return 0;
    ++count_;
    // The label is its own parent, which is what marks a root.
    records_[count_] = {count_, x, y, x, y, 0, 0, 0};
    return count_;
  }
  // One step up, not necessarily the root. That suffices while scanning, since Resolve folds the
  // box of every non-root into its root.
  int32_t Parent(int32_t label) const { return records_[label].lLabel; }
  void Widen(int32_t label, int32_t x, int32_t y) {
    RgnInfo& r = records_[label];
    r.lLeft = std::min(r.lLeft, x), r.lTop = std::min(r.lTop, y);
    r.lRight = std::max(r.lRight, x), r.lBottom = std::max(r.lBottom, y);
  }
  // The smaller root wins, so a parent never exceeds its label; Root and Redirect rely on that to
  // stop. Joining 5 and 2, both roots, makes 2 the parent of 5 and widens the box of 2.
  int32_t Union(int32_t a, int32_t b) {
    const int32_t ra = Root(a);
    const int32_t rb = Root(b);
    const int32_t root = std::min(ra, rb);
    Redirect(a, root);
    Redirect(b, root);
    Merge(root, ra == root ? rb : ra);
    return root;
  }
  // Final labels 1, 2, ... in the order of the provisional roots; every box merged into its root's.
  int32_t Resolve() {
    int32_t next = 0;
    // Ascending order is required: a root has a smaller index than its members, so its final
    // number is already set when they copy it. If 2 hangs under 1 and 3 is a root, the final
    // labels are 1, 1, 2.
    for (int32_t l = 1; l <= count_; ++l) {
      RgnInfo& r = records_[l];
      if (r.lLabel == l) {
        r.lCenterX = ++next;
      } else {
        const int32_t root = Root(l);
        r.lCenterX = records_[root].lCenterX;
        Merge(root, l);
      }
    }
    return next;
  }
  int32_t FinalLabel(int32_t label) const { return records_[label].lCenterX; }
  const RgnInfo& operator[](int32_t label) const { return records_[label]; }
  int32_t count() const { return count_; }

 private:
  int32_t Root(int32_t label) const {
    while (records_[label].lLabel < label) label = records_[label].lLabel;
    return label;
  }
  void Redirect(int32_t label, int32_t root) {
    while (records_[label].lLabel < label) {
      // The old parent is read before it is overwritten, or the rest of the chain would be lost.
      // Every entry passed ends up pointing straight at the new root.
      const int32_t up = records_[label].lLabel;
      records_[label].lLabel = root;
      label = up;
    }
    records_[label].lLabel = root;
  }
  void Merge(int32_t into, int32_t from) {
    if (into == from) return;
    RgnInfo& a = records_[into];
    const RgnInfo& b = records_[from];
    a.lLeft = std::min(a.lLeft, b.lLeft), a.lTop = std::min(a.lTop, b.lTop);
    a.lRight = std::max(a.lRight, b.lRight), a.lBottom = std::max(a.lBottom, b.lBottom);
  }

  RgnInfo* records_;
  int32_t capacity_;
  int32_t count_ = 0;
};

}  // namespace

// Returns the number of regions, or a status code through the same value. The caller takes over
// *result, which stays null unless regions were found.
int32_t LabelRegions(hMemMgr mem, const MyImg& input, int32_t background, MyImg* labels, RgnInfo** result,
                     LabelForm form) {
  *result = nullptr;
  const int32_t w = input.lWidth;
  const int32_t h = input.lHeight;
  // Pixels outside every region keep this value, since later steps write only to foreground.
  for (int32_t y = 0; y < h; ++y) std::fill_n(ValueRow(*labels, y), w, background);
  if (w < 2 || h < 2) return 0;
  const bool row_table = form == LabelForm::kRowTable;
  if (row_table) {
    // This form leaves the background value in the input's first row and column.
    std::fill_n(ValueRow(input, 0), w, background);
    for (int32_t y = 1; y < h; ++y) ValueRow(input, y)[0] = background;
  }
  const int64_t area = int64_t{w} * h;
  // One record per 32 pixels, with a floor for small planes: 640 by 480 gives 9600, while 200 by
  // 100 gets 1024.
  auto capacity = static_cast<int32_t>(area < (row_table ? 32768 : 32800) ? 1024 : area >> 5);
  if (form == LabelForm::kMaskLibrary) capacity = static_cast<int32_t>(std::max<int64_t>(area >> 5, 1000));
  auto records = Pooled<RgnInfo[]>::MakeForOverwrite(mem, static_cast<size_t>(capacity) + 1);
  if (!records) return kOutOfMemory;
  LabelTable table(records.get(), capacity);
  // The bounds let the scan ask for x + 1 in the last column and for row 0 without reading past
  // the row or counting the border.
  auto is_fg = [&](int32_t x, int32_t y) { return x >= 1 && y >= 1 && x < w && ValueRow(input, y)[x] != background; };
  auto label_at = [&](int32_t x, int32_t y) { return ValueRow(*labels, y)[x]; };
  for (int32_t y = 1; y < h; ++y) {
    for (int32_t x = 1; x < w; ++x) {
      if (!is_fg(x, y)) continue;
      int32_t label = 0;
      // The pixel above touches the left, upper-left and upper-right neighbours, so those already
      // share its region and no union is needed.
      if (is_fg(x, y - 1)) {
        label = table.Parent(label_at(x, y - 1));
      } else if (is_fg(x + 1, y - 1)) {
        // With the pixel above empty, the upper-right neighbour may belong to a different region
        // from those on the left, and this pixel joins them. The left pixel is consulted only when
        // the upper-left is background, as those two touch.
        if (is_fg(x - 1, y - 1)) {
          label = table.Union(label_at(x + 1, y - 1), label_at(x - 1, y - 1));
        } else if (!is_fg(x - 1, y)) {
          label = table.Parent(label_at(x + 1, y - 1));
        } else {
          label = table.Union(label_at(x + 1, y - 1), label_at(x - 1, y));
        }
      } else if (is_fg(x - 1, y - 1)) {
        label = table.Parent(label_at(x - 1, y - 1));
      } else if (is_fg(x - 1, y)) {
        label = table.Parent(label_at(x - 1, y));
      } else {
        label = table.Make(x, y);
        if (label == 0) return form == LabelForm::kMaskLibrary ? kNoneFound : 0;  // the table is full: no regions
      }
      // Keeps the box on the label actually stored, even if that is not a root.
      table.Widen(label, x, y);
      ValueRow(*labels, y)[x] = label;
    }
  }
  const int32_t n = table.Resolve();
  if (n == 0) return 0;
  auto regions = Pooled<RgnInfo[]>::Make(mem, static_cast<size_t>(n));
  // Two running totals per region, x then y. They are added to in place, so they must start at
  // zero; 64 bits hold sums over large planes.
  auto sums = Pooled<int64_t[]>::Make(mem, static_cast<size_t>(n) * 2);
  if (!regions || !sums) return kOutOfMemory;
  for (int32_t l = 1; l <= table.count(); ++l) {
    const RgnInfo& p = table[l];
    // Only roots become regions. The region with final label n is stored at index n - 1.
    if (p.lLabel != l) continue;
    regions[p.lCenterX - 1] = {p.lCenterX, p.lLeft, p.lTop, p.lRight, p.lBottom, 0, 0, 0};
  }
  // Every region pixel, the last row and column included, is renumbered and counted.
  for (int32_t y = 1; y < h; ++y) {
    int32_t* row = ValueRow(*labels, y);
    for (int32_t x = 1; x < w; ++x) {
      if (!is_fg(x, y)) continue;
      // The plane still holds provisional labels here, and each pixel is converted exactly once; a
      // second lookup would treat a final label as a provisional one.
      const int32_t final_label = table.FinalLabel(row[x]);
      row[x] = final_label;
      RgnInfo& r = regions[final_label - 1];
      ++r.lArea;
      sums[2 * (final_label - 1)] += x;
      sums[2 * (final_label - 1) + 1] += y;
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    const int32_t count = regions[i].lArea;
    if (count == 0) continue;
    if (row_table) {  // single-precision means, truncated
      // Float holds whole numbers exactly only up to 16777216, so for large regions this mean can
      // differ from the integer one.
      regions[i].lCenterX = static_cast<int32_t>(static_cast<float>(sums[2 * i]) / static_cast<float>(count));
      regions[i].lCenterY = static_cast<int32_t>(static_cast<float>(sums[2 * i + 1]) / static_cast<float>(count));
    } else {
      regions[i].lCenterX = static_cast<int32_t>(sums[2 * i] / count);
      regions[i].lCenterY = static_cast<int32_t>(sums[2 * i + 1] / count);
    }
  }
  *result = regions.release();
  return n;
}

}  // namespace portiva::skin

int32_t qfvideomskd_Connectivity_labeling2(hMemMgr mem, MyImg* input, int32_t background, MyImg* labels,
                                           RgnInfo** regions) {
  if (input == nullptr || labels == nullptr || regions == nullptr || input->pData == nullptr ||
      labels->pData == nullptr) {
    return portiva::skin::kMissing;
  }
  *regions = nullptr;
  // The scan uses the input's size for both planes, so unequal sizes are refused. The list pointer
  // is already null by then.
  if (labels->lWidth != input->lWidth || labels->lHeight != input->lHeight) return portiva::skin::kBadGeometry;
  return portiva::skin::LabelRegions(mem, *input, background, labels, regions, portiva::skin::LabelForm::kPlain);
}

int32_t qfvideomskd_Connectivity_labeling(hMemMgr mem, MyImg* input, int32_t background, MyImg* labels,
                                          RgnInfo** regions) {
  if (input == nullptr || labels == nullptr || regions == nullptr || input->pData == nullptr ||
      labels->pData == nullptr) {
    return portiva::skin::kMissing;
  }
  *regions = nullptr;
  if (labels->lWidth != input->lWidth || labels->lHeight != input->lHeight) return portiva::skin::kBadGeometry;
  // This form overwrites the input's first row and column with the background value, so the
  // caller's plane changes.
  return portiva::skin::LabelRegions(mem, *input, background, labels, regions, portiva::skin::LabelForm::kRowTable);
}

int32_t qfvideomskd_Label_Union(RgnInfo* table, int32_t a, int32_t b) {
  if (table == nullptr || a < 1 || b < 1) return 0;
  // Works on a caller's table with entries from index 1, whose parents must not exceed their own
  // index. The capacity is irrelevant because no label is made. Returns the surviving root, or 0
  // for refused arguments.
  return portiva::skin::LabelTable(table, INT32_MAX).Union(a, b);
}

namespace {

// The region chosen by size and nearness to the reference centre, kept as 255 and the rest set to `rest`.
int32_t MaxRegion(hMemMgr mem, MyImg* plane, int32_t background, int32_t box[4], const int32_t reference[4],
                  portiva::skin::LabelForm form, int32_t rest) {
  using namespace portiva::skin;  // NOLINT(google-build-using-namespace)
  if (plane == nullptr || plane->pData == nullptr || box == nullptr || reference == nullptr) return kMissing;
  const int32_t w = plane->lWidth, h = plane->lHeight;
  // Labelling reads the copy because one form changes its input, and because the plane is
  // overwritten while the original values are still needed.
  OwnedImage copy(mem, w, h, 32, 1);
  OwnedImage labels(mem, w, h, 32, 1);
  if (!copy || !labels) return kOutOfMemory;
  for (int32_t y = 0; y < h; ++y) std::copy_n(ValueRow(*plane, y), w, ValueRow(*copy, y));
  RgnInfo* list = nullptr;
  const int32_t n = LabelRegions(mem, *copy, background, labels.get(), &list, form);
  // Zero or a status code is passed on with the plane and the box untouched.
  if (n <= 0 || list == nullptr) return n;
  auto regions = portiva::Pooled<RgnInfo[]>::Adopt(mem, list, static_cast<size_t>(n));
  const int32_t rx = (reference[0] + reference[2]) / 2;
  const int32_t ry = (reference[1] + reference[3]) / 2;
  int32_t best = -1;
  // Starting from a count of 1 makes the first ratio the region's own area, so any first region of
  // two or more pixels is accepted.
  int32_t best_count = 1;
  int64_t best_distance = int64_t{w} * w + int64_t{h} * h;
  for (int32_t i = 0; i < n; ++i) {
    const RgnInfo& r = regions[i];
    const auto ratio = static_cast<float>(static_cast<double>(r.lArea) / best_count);
    const int64_t d = int64_t{r.lCenterX - rx} * (r.lCenterX - rx) + int64_t{r.lCenterY - ry} * (r.lCenterY - ry);
    // A region wins by being at least 1.8 times the current best, or by being nearer and more than
    // 0.8 times its size. Against a best of 100 pixels, 180 wins at any distance, 90 only if
    // nearer, 80 not at all. Each comparison is with the latest best, so the order of labels can
    // matter.
    if (ratio >= 1.8f || (d < best_distance && ratio > 0.8f)) best = i, best_count = r.lArea, best_distance = d;
  }
  if (best < 0) return 0;
  const RgnInfo& chosen = regions[best];
  box[0] = chosen.lLeft, box[1] = chosen.lTop, box[2] = chosen.lRight, box[3] = chosen.lBottom;
  for (int32_t y = 0; y < h; ++y) {
    const int32_t* label = ValueRow(*labels, y);
    int32_t* out = ValueRow(*plane, y);
    for (int32_t x = 0; x < w; ++x)
      out[x] = label[x] == chosen.lLabel && ValueRow(*copy, y)[x] != background ? 255 : rest;
  }
  // The area is counted in pixels, not taken from the box.
  return chosen.lArea;
}

}  // namespace

int32_t qfvideomskd_Maxregion_labeling(hMemMgr mem, MyImg* plane, int32_t background, int32_t box[4],
                                       const int32_t reference[4]) {
  return MaxRegion(mem, plane, background, box, reference, portiva::skin::LabelForm::kPlain, 0);
}

int32_t qfvideomskd_Maxregion_labeling2(hMemMgr mem, MyImg* plane, int32_t background, int32_t box[4],
                                        const int32_t reference[4]) {
  // Here everything outside the chosen region, background included, becomes 64 instead of 0.
  return MaxRegion(mem, plane, background, box, reference, portiva::skin::LabelForm::kRowTable, 64);
}
