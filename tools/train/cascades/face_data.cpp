// Loading the training folder.
#include "face_data.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "parallel.h"
#include "tools/common/image_io.h"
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
  if (file < 0 || yaw < 0 || roll < 0) {
    *error = path + ": the header lacks file, yaw or roll";
    return false;
  }
  // Column pairs (x, y) whose mean is each feature.
  std::vector<int> eye1;
  std::vector<int> eye2;
  std::vector<int> mouth;
  if (sixPoints) {
    eye1 = {table.Column("eye1_x")};
    eye2 = {table.Column("eye2_x")};
    mouth = {table.Column("mouth1_x"), table.Column("mouth2_x")};
  } else {
    for (int i = 36; i <= 41; ++i) eye1.push_back(table.Column("x" + std::to_string(i)));
    for (int i = 42; i <= 47; ++i) eye2.push_back(table.Column("x" + std::to_string(i)));
    mouth = {table.Column("x48"), table.Column("x54")};
  }
  for (const auto* list : {&eye1, &eye2, &mouth}) {
    for (int column : *list) {
      if (column < 0) {
        *error = path + ": the header lacks an eye or mouth column";
        return false;
      }
    }
  }
  for (size_t row = 0; row < table.rows(); ++row) {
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
    faces->push_back(face);
  }
  return true;
}

}  // namespace

bool LoadFaceData(const std::string& folder, int threads, FaceData* data, std::string* error) {
  namespace fs = std::filesystem;
  std::vector<FaceRecord> faces;
  if (!ReadLabels(folder + "/faces.csv", folder + "/faces", false, &faces, error)) return false;
  if (!ReadLabels(folder + "/small.csv", folder + "/small", true, &faces, error)) return false;
  std::vector<std::string> negatives;
  std::error_code code;
  for (const auto& entry : fs::directory_iterator(folder + "/negatives", code)) {
    if (entry.is_regular_file()) negatives.push_back(entry.path().string());
  }
  if (code) {
    *error = "cannot list " + folder + "/negatives: " + code.message();
    return false;
  }
  if (negatives.empty()) {
    *error = folder + "/negatives holds no pictures";
    return false;
  }
  std::sort(negatives.begin(), negatives.end());

  std::vector<std::string> files;
  for (const auto& face : faces) files.push_back(face.file);
  files.insert(files.end(), negatives.begin(), negatives.end());
  data->images.assign(files.size(), GrayImage{});
  std::mutex mutex;
  std::string firstError;
  ParallelFor(static_cast<int64_t>(files.size()), threads, [&](int64_t i, int) {
    tools::Picture picture;
    std::string why;
    if (!tools::LoadPicture(files[i], 1, &picture, &why)) {
      const std::lock_guard<std::mutex> lock(mutex);
      if (firstError.empty()) firstError = files[i] + ": " + why;
      return;
    }
    GrayImage& image = data->images[i];
    image.width = picture.width;
    image.height = picture.height;
    image.pixels = std::move(picture.samples);
  });
  if (!firstError.empty()) {
    *error = firstError;
    return false;
  }
  for (size_t i = 0; i < faces.size(); ++i) faces[i].image = static_cast<int>(i);
  data->faces = std::move(faces);
  data->negatives.clear();
  for (size_t i = data->faces.size(); i < files.size(); ++i) data->negatives.push_back(static_cast<int>(i));
  return true;
}

}  // namespace portiva::train
