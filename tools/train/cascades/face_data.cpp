// Loading the training folder.
#include "face_data.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "face_detect/image/skin_range.h"
#include "parallel.h"
#include "tools/common/image_io.h"
#include "tools/common/judging_split.h"
#include "tools/common/labels_csv.h"

namespace portiva::train {
namespace {

// Reads one labels table. Eyes and mouth are means of landmark ranges: per landmark the labeller gives, its x column
// (the y column follows it).
bool ReadLabels(const std::string& path, const std::string& pictures, bool sixPoints, std::vector<FaceRecord>* faces,
                std::string* error) {
  tools::LabelsCsv table;
  if (!table.Read(path, error)) return false;
  const int file = table.Column("file");
  const int group = table.Column("group");
  const int yaw = table.Column("yaw");
  const int roll = table.Column("roll");
  // Only these three columns are required here. A table without a group column passes this check.
  if (file < 0 || yaw < 0 || roll < 0) {
    *error = path + ": the header lacks file, yaw or roll";
    return false;
  }
  // Column pairs (x, y) whose mean is each feature.
  std::vector<int> eye1;
  std::vector<int> eye2;
  std::vector<int> mouth;
  // This table gives each eye as a single point, so its mean is the point itself. The mouth is
  // still averaged from its two corners.
  if (sixPoints) {
    eye1 = {table.Column("eye1_x")};
    eye2 = {table.Column("eye2_x")};
    mouth = {table.Column("mouth1_x"), table.Column("mouth2_x")};
  } else {
    // In the 68-point layout 36 to 41 ring one eye and 42 to 47 the other, so the mean of six
    // contour points stands for the eye's centre. 48 and 54 are the mouth corners.
    for (int i = 36; i <= 41; ++i) eye1.push_back(table.Column("x" + std::to_string(i)));
    for (int i = 42; i <= 47; ++i) eye2.push_back(table.Column("x" + std::to_string(i)));
    mouth = {table.Column("x48"), table.Column("x54")};
  }
  // Tested once on the header, so the row loop can use these indices without looking for -1 again.
  for (const auto* list : {&eye1, &eye2, &mouth}) {
    for (int column : *list) {
      if (column < 0) {
        *error = path + ": the header lacks an eye or mouth column";
        return false;
      }
    }
  }
  for (size_t row = 0; row < table.rows(); ++row) {
    // Short rows are refused before anything is read by column index. Rows with extra fields pass.
    if (table.FieldCount(row) < table.ColumnCount()) {
      *error = table.Where(row, "too few fields");
      return false;
    }
    FaceRecord face;
    face.file = pictures + "/" + table.Field(row, file);
    face.group = table.Field(row, group);
    if (!table.Number(row, yaw, &face.yaw) || !table.Number(row, roll, &face.roll)) {
      *error = table.Where(row, "bad pose");
      return false;
    }
    // Averages the listed points, x from each column and y from the one after it. Corners at x 40
    // and 60 give 50. The lists hold 1, 2 or 6 columns, so the division is never by zero, and a
    // field that is not a number leaves the point unset.
    const auto mean = [&](const std::vector<int>& columns, Point2* point) {
      double sx = 0;
      double sy = 0;
      for (int column : columns) {
        double x = 0;
        double y = 0;
        if (!table.Number(row, column, &x) || !table.Number(row, column + 1, &y)) return false;
        sx += x;
        sy += y;
      }
      point->x = sx / static_cast<double>(columns.size());
      point->y = sy / static_cast<double>(columns.size());
      return true;
    };
    if (!mean(eye1, &face.eye1) || !mean(eye2, &face.eye2) || !mean(mouth, &face.mouth)) {
      *error = table.Where(row, "bad point");
      return false;
    }
    // Appends without clearing, which lets a second table follow the first in the same vector.
    // When a later row fails, the faces before it stay in the vector.
    faces->push_back(face);
  }
  return true;
}

// The skin plane of a colour picture: each pixel's chroma, as the evaluation's NV21 frames carry it, through the still
// detector's skin test. Empty when every pixel passes, as on grey pictures.
std::vector<uint8_t> SkinPlane(const tools::Picture& colour) {
  // Rounding can step just past a byte: pure blue gives u = 128 + 127.5 = 255.5, which rounds to
  // 256 and is clamped to 255.
  const auto clamp8 = [](double v) { return static_cast<int32_t>(std::clamp(std::lround(v), 0L, 255L)); };
  std::vector<uint8_t> skin(static_cast<size_t>(colour.width) * colour.height);
  bool all = true;
  for (int y = 0; y < colour.height; ++y) {
    const uint8_t* row = colour.Row(y);
    for (int x = 0; x < colour.width; ++x) {
      const double r = row[3 * x];
      const double g = row[3 * x + 1];
      const double b = row[3 * x + 2];
      // Full-range BT.601 chroma. The weights of each line sum to zero, so r = g = b gives 128 for
      // both u and v. Luma is not computed because the skin test takes chroma alone.
      const int32_t u = clamp8(128 - 0.168736 * r - 0.331264 * g + 0.5 * b);
      const int32_t v = clamp8(128 + 0.5 * r - 0.418688 * g - 0.081312 * b);
      const bool passes = face_detect::SkinRangeOfBytes(u, v);
      skin[static_cast<size_t>(y) * colour.width + x] = passes ? 1 : 0;
      all = all && passes;
    }
  }
  // An empty plane means that every pixel passes, so code reading it must test for empty before
  // indexing.
  if (all) skin.clear();
  return skin;
}

// Reads the pictures into `images` from `first` on, gray; those from `skinFrom` on also get their skin planes. With
// `side` above 0 each is stretched to side x side first.
bool ReadPictures(const std::vector<std::string>& files, size_t first, size_t skinFrom, int threads, int side,
                  std::vector<GrayImage>* images, std::string* error) {
  std::mutex mutex;
  std::string firstError;
  // Each task writes only its own slot, images[first + i], so the slots need no lock, but the
  // vector must already have its full size. The mutex guards firstError alone.
  ParallelFor(static_cast<int64_t>(files.size()), threads, [&](int64_t i, int) {
    tools::Picture picture;
    tools::Picture colour;
    std::string why;
    const bool skin = static_cast<size_t>(i) >= skinFrom;
    if (!tools::LoadPicture(files[i], 1, &picture, &why) || (skin && !tools::LoadPicture(files[i], 3, &colour, &why))) {
      const std::lock_guard<std::mutex> lock(mutex);
      // Keeps the first failure in time, not in file order, so with several broken files the one
      // named can differ between runs.
      if (firstError.empty()) firstError = files[i] + ": " + why;
      return;
    }
    // Both pictures are stretched before the skin test, so the plane matches the gray pixels in
    // size and holds plain 0 or 1 with no blending.
    if (side > 0) {
      picture = tools::Stretched(picture, side, side);
      if (skin) colour = tools::Stretched(colour, side, side);
    }
    GrayImage& image = (*images)[first + i];
    image.width = picture.width;
    image.height = picture.height;
    image.pixels = std::move(picture.samples);
    if (skin) image.skin = SkinPlane(colour);
  });
  if (!firstError.empty()) {
    *error = firstError;
    return false;
  }
  return true;
}

}  // namespace

// The regular files of a folder in name order; false with a message when it cannot be listed or holds none.
bool ListPictures(const std::string& folder, std::vector<std::string>* files, std::string* error) {
  std::error_code code;
  for (const auto& entry : std::filesystem::directory_iterator(folder, code)) {
    if (entry.is_regular_file()) files->push_back(entry.path().string());
  }
  if (code) {
    *error = "cannot list " + folder + ": " + code.message();
    return false;
  }
  if (files->empty()) {
    *error = folder + " holds no pictures";
    return false;
  }
  // Directory order is unspecified. Sorting gives the same files the same image indices on every
  // run.
  std::sort(files->begin(), files->end());
  return true;
}

bool LoadFaceData(const std::string& folder, int threads, bool negativeSkin, FaceData* data, std::string* error) {
  std::vector<FaceRecord> faces;
  if (!ReadLabels(folder + "/faces.csv", folder + "/faces", false, &faces, error)) return false;
  // Counted between the two reads, because the second appends to the same vector.
  const size_t labelled = faces.size();
  if (!ReadLabels(folder + "/small.csv", folder + "/small", true, &faces, error)) return false;
  std::vector<std::string> negatives;
  if (!ListPictures(folder + "/negatives", &negatives, error)) return false;

  std::vector<std::string> files;
  for (const auto& face : faces) files.push_back(face.file);
  files.insert(files.end(), negatives.begin(), negatives.end());
  // Replaces all images, so this load must come before LoadExtraNegatives and LoadRooms, whose
  // stored indices would otherwise point at the wrong pictures.
  data->images.assign(files.size(), GrayImage{});
  // Faces never get skin planes: the start is either the first negative or, at files.size(), past
  // the last picture.
  if (!ReadPictures(files, 0, negativeSkin ? faces.size() : files.size(), threads, 0, &data->images, error)) {
    return false;
  }
  // Faces lead the file list, so a face's position is also its image index. With 120 faces and 30
  // negatives, the faces are images 0 to 119 and the negatives 120 to 149.
  for (size_t i = 0; i < faces.size(); ++i) {
    faces[i].image = static_cast<int>(i);
    faces[i].heldOut = tools::JudgedFace(faces[i].file);
    faces[i].validation = tools::ValidationFace(faces[i].file);
  }
  data->faces = std::move(faces);
  data->labelledFaces = labelled;
  data->negatives.clear();
  data->judgedNegatives.clear();
  for (size_t i = data->faces.size(); i < files.size(); ++i) {
    (tools::JudgedPicture(files[i]) ? data->judgedNegatives : data->negatives).push_back(static_cast<int>(i));
  }
  return true;
}

namespace {

// Appends pictures without faces to the images (stretched to side x side when `side` is above 0) and returns where
// they start.
bool AppendPictures(const std::vector<std::string>& files, int threads, bool skin, int side, FaceData* data,
                    size_t* first, std::string* error) {
  *first = data->images.size();
  // Grows at the end, so indices handed out earlier stay valid.
  data->images.resize(*first + files.size());
  return ReadPictures(files, *first, skin ? 0 : files.size(), threads, side, &data->images, error);
}

}  // namespace

bool LoadExtraNegatives(const std::string& folder, int threads, bool skin, FaceData* data, std::string* error) {
  std::vector<std::string> files;
  size_t first = 0;
  if (!ListPictures(folder, &files, error) || !AppendPictures(files, threads, skin, 0, data, &first, error)) {
    return false;
  }
  // Every file goes into extras; the judging split is not consulted here.
  for (size_t i = 0; i < files.size(); ++i) data->extras.push_back(static_cast<int>(first + i));
  return true;
}

bool LoadRooms(const std::string& folder, int threads, bool skin, int side, FaceData* data, std::string* error) {
  std::vector<std::string> files;
  size_t first = 0;
  if (!ListPictures(folder, &files, error) || !AppendPictures(files, threads, skin, side, data, &first, error)) {
    return false;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    const int image = static_cast<int>(first + i);
    // A judged room keeps its image but adds no name, so rooms and roomNames stay in step. If the
    // second of three files is judged, rooms gets first and first + 2, and judgedRooms gets first
    // + 1.
    if (tools::JudgedPicture(files[i])) {
      data->judgedRooms.push_back(image);
      continue;
    }
    data->rooms.push_back(image);
    data->roomNames.push_back(std::filesystem::path(files[i]).filename().string());
  }
  return true;
}

}  // namespace portiva::train
