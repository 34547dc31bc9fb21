// The tables that label the photographs (faces.csv, scenes.csv, small.csv): a header row of column names, then one
// face a row, fields split at commas (the tables quote nothing). The trainers and evaluators read them here and
// each takes the columns it needs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace portiva::tools {

class LabelsCsv {
 public:
  // Reads the whole table, skipping empty lines; false with the reason in `error` when it cannot be opened.
  bool Read(const std::string& path, std::string* error);

  // The column's index, or -1 when the header lacks it.
  int Column(const std::string& name) const;
  size_t rows() const { return rows_.size(); }
  // How many fields the row has and the header has.
  size_t FieldCount(size_t row) const { return rows_[row].size(); }
  size_t ColumnCount() const { return header_.size(); }
  // The row's field in a column; empty for column -1 or past the row's end.
  const std::string& Field(size_t row, int column) const;
  // The field as a number; false when it is missing, empty or not wholly a number.
  bool Number(size_t row, int column, double* value) const;
  bool Number(size_t row, const std::string& name, double* value) const { return Number(row, Column(name), value); }
  // For a reader that takes many numbers of a row: the field as a float, or 0 when it is not a number, and then the
  // column's name goes into `missing` unless an earlier one is there.
  float Value(size_t row, const std::string& name, std::string* missing) const;
  // The 68 labelled points of a row, x0, y0 ... x67, y67, into xy[0..135] the same way.
  void Points68(size_t row, float* xy, std::string* missing) const;
  // "PATH line N: why", to report a broken row.
  std::string Where(size_t row, const std::string& why) const;

 private:
  std::string path_;
  std::vector<std::string> header_;
  std::vector<std::vector<std::string>> rows_;
  std::vector<int> lines_;  // each row's line in the file, counting from 1
};

}  // namespace portiva::tools
