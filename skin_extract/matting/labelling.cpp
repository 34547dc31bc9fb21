// 8-connected regions of a 32-bit plane by two raster passes and a union-find table of fixed capacity. Row 0 and
// column 0 count as background. Whether a pixel belongs to a region is read from the input, never from the label
// plane, so a background value that equals a label cannot be mistaken for it.
#include <algorithm>

#include "platform/pooled.h"
#include "skin_extract/image/codes.h"
#include "skin_extract/image/records.h"

namespace portiva::skin {
namespace {

struct Provisional {
  int32_t parent;
  int32_t left, top, right, bottom;
  int32_t final_label;
};

class LabelTable {
 public:
  LabelTable(Provisional* records, int32_t capacity) : records_(records), capacity_(capacity) {}

  // A new label whose box is the pixel; 0 when the table is full (at most capacity - 2 labels).
  int32_t Make(int32_t x, int32_t y) {
    if (count_ + 1 > capacity_ - 2) return 0;
    ++count_;
    records_[count_] = {count_, x, y, x, y, 0};
    return count_;
  }
  int32_t Parent(int32_t label) const { return records_[label].parent; }
  void Widen(int32_t label, int32_t x, int32_t y) {
    Provisional& r = records_[label];
    r.left = std::min(r.left, x), r.top = std::min(r.top, y);
    r.right = std::max(r.right, x), r.bottom = std::max(r.bottom, y);
  }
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
    for (int32_t l = 1; l <= count_; ++l) {
      Provisional& r = records_[l];
      if (r.parent == l) {
        r.final_label = ++next;
      } else {
        const int32_t root = Root(l);
        r.final_label = records_[root].final_label;
        Merge(root, l);
      }
    }
    return next;
  }
  const Provisional& operator[](int32_t label) const { return records_[label]; }
  int32_t count() const { return count_; }

 private:
  int32_t Root(int32_t label) const {
    while (records_[label].parent < label) label = records_[label].parent;
    return label;
  }
  void Redirect(int32_t label, int32_t root) {
    while (records_[label].parent < label) {
      const int32_t up = records_[label].parent;
      records_[label].parent = root;
      label = up;
    }
    records_[label].parent = root;
  }
  void Merge(int32_t into, int32_t from) {
    if (into == from) return;
    Provisional& a = records_[into];
    const Provisional& b = records_[from];
    a.left = std::min(a.left, b.left), a.top = std::min(a.top, b.top);
    a.right = std::max(a.right, b.right), a.bottom = std::max(a.bottom, b.bottom);
  }

  Provisional* records_;
  int32_t capacity_;
  int32_t count_ = 0;
};

}  // namespace

int32_t LabelRegions(hMemMgr mem, const MyImg& input, int32_t background, MyImg* labels, RgnInfo** result) {
  *result = nullptr;
  const int32_t w = input.lWidth;
  const int32_t h = input.lHeight;
  for (int32_t y = 0; y < h; ++y) std::fill_n(ValueRow(*labels, y), w, background);
  if (w < 2 || h < 2) return 0;
  const int64_t area = int64_t{w} * h;
  const auto capacity = static_cast<int32_t>(area < 32800 ? 1024 : area >> 5);
  auto records = Pooled<Provisional[]>::MakeForOverwrite(mem, static_cast<size_t>(capacity) + 1);
  if (!records) return kOutOfMemory;
  LabelTable table(records.get(), capacity);
  auto is_fg = [&](int32_t x, int32_t y) { return x >= 1 && y >= 1 && x < w && ValueRow(input, y)[x] != background; };
  auto label_at = [&](int32_t x, int32_t y) { return ValueRow(*labels, y)[x]; };
  for (int32_t y = 1; y < h; ++y) {
    for (int32_t x = 1; x < w; ++x) {
      if (!is_fg(x, y)) continue;
      int32_t label = 0;
      if (is_fg(x, y - 1)) {
        label = table.Parent(label_at(x, y - 1));
      } else if (is_fg(x + 1, y - 1)) {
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
        if (label == 0) return 0;  // the table is full: no regions
      }
      table.Widen(label, x, y);
      ValueRow(*labels, y)[x] = label;
    }
  }
  const int32_t n = table.Resolve();
  if (n == 0) return 0;
  auto regions = Pooled<RgnInfo[]>::Make(mem, static_cast<size_t>(n));
  auto sums = Pooled<int64_t[]>::Make(mem, static_cast<size_t>(n) * 2);
  if (!regions || !sums) return kOutOfMemory;
  for (int32_t l = 1; l <= table.count(); ++l) {
    const Provisional& p = table[l];
    if (p.parent != l) continue;
    regions[p.final_label - 1] = {p.final_label, p.left, p.top, p.right, p.bottom, 0, 0, 0};
  }
  // Every region pixel, the last row and column included, is renumbered and counted.
  for (int32_t y = 1; y < h; ++y) {
    int32_t* row = ValueRow(*labels, y);
    for (int32_t x = 1; x < w; ++x) {
      if (!is_fg(x, y)) continue;
      const int32_t final_label = table[row[x]].final_label;
      row[x] = final_label;
      RgnInfo& r = regions[final_label - 1];
      ++r.lArea;
      sums[2 * (final_label - 1)] += x;
      sums[2 * (final_label - 1) + 1] += y;
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    if (regions[i].lArea == 0) continue;
    regions[i].lCenterX = static_cast<int32_t>(sums[2 * i] / regions[i].lArea);
    regions[i].lCenterY = static_cast<int32_t>(sums[2 * i + 1] / regions[i].lArea);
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
  if (labels->lWidth != input->lWidth || labels->lHeight != input->lHeight) return portiva::skin::kBadGeometry;
  return portiva::skin::LabelRegions(mem, *input, background, labels, regions);
}
