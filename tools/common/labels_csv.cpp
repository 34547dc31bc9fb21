/*
 * Loads a comma-separated table into memory as text and converts fields to numbers only when
 * asked. Read replaces the former table, and the other methods look into it by row index, which
 * must be below rows(). Bad fields are reported through return values or a collected column name,
 * not exceptions.
 */
#include "tools/common/labels_csv.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace portiva::tools {
namespace {

// A trailing comma ends with one empty field.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, ',')) fields.push_back(field);
  if (!line.empty() && line.back() == ',') fields.emplace_back();
  return fields;
}

}  // namespace

bool LabelsCsv::Read(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  path_ = path;
  header_.clear();
  rows_.clear();
  lines_.clear();
  std::string line;
  if (std::getline(in, line)) header_ = Split(line);
  // Counting starts at 2 after the header and includes skipped empty lines, so lines_ stays
  // parallel to rows_ and Where names the true line.
  for (int number = 2; std::getline(in, line); ++number) {
    if (line.empty()) continue;
    rows_.push_back(Split(line));
    lines_.push_back(number);
  }
  return true;
}

int LabelsCsv::Column(const std::string& name) const {
  const auto it = std::find(header_.begin(), header_.end(), name);
  return it == header_.end() ? -1 : static_cast<int>(it - header_.begin());
}

const std::string& LabelsCsv::Field(size_t row, int column) const {
  // Static, so that the returned reference outlives the call.
  static const std::string kNone;
  const std::vector<std::string>& fields = rows_[row];
  return column < 0 || static_cast<size_t>(column) >= fields.size() ? kNone : fields[static_cast<size_t>(column)];
}

bool LabelsCsv::Number(size_t row, int column, double* value) const {
  const std::string& text = Field(row, column);
  if (text.empty()) return false;
  try {
    size_t used = 0;
    *value = std::stod(text, &used);
    // Rejects trailing text: "12px" stops at 2 of 4 characters and gives false, though value
    // already holds 12.
    return used == text.size();
  } catch (...) {
    return false;
  }
}

float LabelsCsv::Value(size_t row, const std::string& name, std::string* missing) const {
  double value = 0;
  if (!Number(row, name, &value)) {
    // The first name is kept and nothing is cleared, so a caller can pass one empty string through
    // many calls and check it once.
    if (missing->empty()) *missing = name;
    return 0.0f;
  }
  return static_cast<float>(value);
}

void LabelsCsv::Points68(size_t row, float* xy, std::string* missing) const {
  for (int i = 0; i < 68; ++i) {
    xy[2 * i] = Value(row, "x" + std::to_string(i), missing);
    xy[2 * i + 1] = Value(row, "y" + std::to_string(i), missing);
  }
}

std::string LabelsCsv::Where(size_t row, const std::string& why) const {
  return path_ + " line " + std::to_string(lines_[row]) + ": " + why;
}

}  // namespace portiva::tools
