// Loading the training folder.
#include "face_data.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "parallel.h"
#include "tools/common/image_io.h"

namespace portiva::train {
namespace {

std::vector<std::string> SplitCsv(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, ',')) fields.push_back(field);
  if (!line.empty() && line.back() == ',') fields.emplace_back();
  return fields;
}

int Column(const std::vector<std::string>& header, const std::string& name) {
  const auto it = std::find(header.begin(), header.end(), name);
  return it == header.end() ? -1 : static_cast<int>(it - header.begin());
}

bool ParseNumber(const std::string& text, double* value) {
  try {
    size_t used = 0;
    *value = std::stod(text, &used);
    return used == text.size();
  } catch (...) {
    return false;
  }
}

// Reads one labels file. `points` lists, per landmark the labeller gives, its x column; eyes and mouth are means of
// landmark ranges.
bool ReadLabels(const std::string& path, const std::string& pictures, bool sixPoints, std::vector<FaceRecord>* faces,
                std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> header = SplitCsv(line);
  const int file = Column(header, "file");
  const int group = Column(header, "group");
  const int yaw = Column(header, "yaw");
  const int roll = Column(header, "roll");
  if (file < 0 || yaw < 0 || roll < 0) {
    *error = path + ": the header lacks file, yaw or roll";
    return false;
  }
  // Column pairs (x, y) whose mean is each feature.
  std::vector<int> eye1;
  std::vector<int> eye2;
  std::vector<int> mouth;
  if (sixPoints) {
    eye1 = {Column(header, "eye1_x")};
    eye2 = {Column(header, "eye2_x")};
    mouth = {Column(header, "mouth1_x"), Column(header, "mouth2_x")};
  } else {
    for (int i = 36; i <= 41; ++i) eye1.push_back(Column(header, "x" + std::to_string(i)));
    for (int i = 42; i <= 47; ++i) eye2.push_back(Column(header, "x" + std::to_string(i)));
    mouth = {Column(header, "x48"), Column(header, "x54")};
  }
  for (const auto* list : {&eye1, &eye2, &mouth}) {
    for (int column : *list) {
      if (column < 0) {
        *error = path + ": the header lacks an eye or mouth column";
        return false;
      }
    }
  }
  int lineNumber = 1;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (line.empty()) continue;
    const std::vector<std::string> fields = SplitCsv(line);
    const auto broken = [&](const std::string& why) {
      *error = path + " line " + std::to_string(lineNumber) + ": " + why;
      return false;
    };
    if (fields.size() < header.size()) return broken("too few fields");
    FaceRecord face;
    face.file = pictures + "/" + fields[file];
    face.group = group >= 0 ? fields[group] : "";
    if (!ParseNumber(fields[yaw], &face.yaw) || !ParseNumber(fields[roll], &face.roll)) return broken("bad pose");
    const auto mean = [&](const std::vector<int>& columns, Point2* point) {
      double sx = 0;
      double sy = 0;
      for (int column : columns) {
        double x = 0;
        double y = 0;
        if (!ParseNumber(fields[column], &x) || !ParseNumber(fields[column + 1], &y)) return false;
        sx += x;
        sy += y;
      }
      point->x = sx / static_cast<double>(columns.size());
      point->y = sy / static_cast<double>(columns.size());
      return true;
    };
    if (!mean(eye1, &face.eye1) || !mean(eye2, &face.eye2) || !mean(mouth, &face.mouth)) return broken("bad point");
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
