// The judging split's trials on file, and the table's measures over them.
#include "judged_trials.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>

#include "preview_trials.h"
#include "still_trials.h"
#include "tools/common/labels_csv.h"

namespace portiva::evaluate {
namespace {

// Stores face and picture trials as two CSV files in one folder, reads them back, and condenses
// them into the named measures of the table. WriteTrials and the two readers share the file names
// and column headings, so a column must change in both places. JudgedMeasures works on the trial
// vectors alone, whether fresh or reread: it filters them by kind, yaw, group or folder and keeps
// one key and one value for each trial that passes. Measure::Figure then reduces those values to a
// single number.
constexpr const char* kFacesFile = "/judge_faces.csv";
constexpr const char* kPicturesFile = "/judge_pictures.csv";

// The sign of the yaw is ignored and the limit is exclusive: -29 is frontal, 30 is not.
bool Frontal(const FaceTrial& t) { return std::abs(t.yaw) < kFrontalYaw; }

// A face trial's name in every run on the split: a face is tried once of each kind at each variant.
std::string KeyOf(const FaceTrial& t) { return t.kind + "/" + t.item + "/" + std::to_string(t.variant); }

// Looks columns up by heading, so their order in the file is free. A row without an item or with a
// name left in `missing` ends the read with false, while the rows before it remain in `faces`.
bool ReadFaceTrials(const std::string& path, std::vector<FaceTrial>* faces, std::string* error) {
  tools::LabelsCsv table;
  if (!table.Read(path, error)) return false;
  for (size_t row = 0; row < table.rows(); ++row) {
    std::string missing;
    FaceTrial t;
    t.item = table.Field(row, table.Column("item"));
    t.group = table.Field(row, table.Column("group"));
    t.kind = table.Field(row, table.Column("kind"));
    t.variant = static_cast<int>(table.Value(row, "variant", &missing));
    t.yaw = table.Value(row, "yaw", &missing);
    t.found = static_cast<int>(table.Value(row, "found", &missing));
    t.oversized = static_cast<int>(table.Value(row, "box_too_large", &missing));
    if (!missing.empty() || t.item.empty()) {
      *error = table.Where(row, "no " + (missing.empty() ? std::string("item") : missing));
      return false;
    }
    faces->push_back(t);
  }
  return true;
}

// Follows the same pattern as ReadFaceTrials, with the picture name as the text that must not be
// empty.
bool ReadPictureTrials(const std::string& path, std::vector<PictureTrial>* pictures, std::string* error) {
  tools::LabelsCsv table;
  if (!table.Read(path, error)) return false;
  for (size_t row = 0; row < table.rows(); ++row) {
    std::string missing;
    PictureTrial t;
    t.picture = table.Field(row, table.Column("picture"));
    t.folder = table.Field(row, table.Column("folder"));
    t.stillFalseFaces = static_cast<int>(table.Value(row, "still_false_faces", &missing));
    t.falseTrack = static_cast<int>(table.Value(row, "preview_false_track", &missing));
    if (!missing.empty() || t.picture.empty()) {
      *error = table.Where(row, "no " + (missing.empty() ? std::string("picture") : missing));
      return false;
    }
    pictures->push_back(t);
  }
  return true;
}

std::string Counted(const std::string& name, size_t count) { return name + " (" + std::to_string(count) + ")"; }

}  // namespace

// Replaces existing files of these names. Text goes out unquoted, so items, groups, kinds and
// picture names must hold no comma or line break if the columns are to stay aligned.
bool WriteTrials(const std::string& folder, const std::vector<FaceTrial>& faces,
                 const std::vector<PictureTrial>& pictures, std::string* error) {
  std::ofstream faceFile(folder + kFacesFile);
  faceFile << "item,variant,group,yaw,kind,found,box_too_large\n";
  for (const FaceTrial& t : faces) {
    char yaw[32];
    // %g keeps six significant digits and drops trailing zeros: 12.3456789 is written as 12.3457
    // and 30.0 as 30.
    std::snprintf(yaw, sizeof yaw, "%g", t.yaw);
    faceFile << t.item << ',' << t.variant << ',' << t.group << ',' << yaw << ',' << t.kind << ',' << t.found << ','
             << t.oversized << '\n';
  }
  std::ofstream pictureFile(folder + kPicturesFile);
  pictureFile << "picture,folder,still_false_faces,preview_false_track\n";
  for (const PictureTrial& t : pictures) {
    pictureFile << t.picture << ',' << t.folder << ',' << t.stillFalseFaces << ',' << t.falseTrack << '\n';
  }
  // Closing flushes what is still buffered, so a full disk shows in the stream state tested next;
  // a file that never opened fails the same test.
  faceFile.close();
  pictureFile.close();
  if (!faceFile || !pictureFile) {
    *error = "cannot write the trials into " + folder;
    return false;
  }
  return true;
}

bool ReadTrials(const std::string& folder, std::vector<FaceTrial>* faces, std::vector<PictureTrial>* pictures,
                std::string* error) {
  // Pictures are read only after the faces succeed. On failure the vectors may already hold some
  // rows, so the result must be checked before using them.
  return ReadFaceTrials(folder + kFacesFile, faces, error) &&
         ReadPictureTrials(folder + kPicturesFile, pictures, error);
}

// The mean times 100. Found flags 1, 0, 1, 1 give 75 percent, while counts can pass 100: 3 false
// faces over 2 pictures give 150. An empty measure gives 0 rather than dividing by zero.
double Measure::Figure() const {
  double sum = 0;
  for (const int v : values) sum += v;
  return values.empty() ? 0 : 100.0 * sum / static_cast<double>(values.size());
}

// The order of the calls below is the order of the returned measures. A filter that matches
// nothing still yields a measure, named with (0).
std::vector<Measure> JudgedMeasures(const std::vector<FaceTrial>& faces, const std::vector<PictureTrial>& pictures) {
  std::vector<Measure> measures;
  // `field` selects which int of the trial is counted, so one helper serves both found and
  // oversized. Keys and values are pushed together and stay parallel, which ties each value to its
  // trial.
  const auto ofFaces = [&](const std::string& name, int FaceTrial::*field, const auto& keep) {
    Measure m;
    for (const FaceTrial& t : faces) {
      if (!keep(t)) continue;
      m.keys.push_back(KeyOf(t));
      m.values.push_back(t.*field);
    }
    m.name = Counted(name, m.values.size());
    measures.push_back(std::move(m));
  };
  const auto ofPictures = [&](const std::string& name, int PictureTrial::*field, const std::string& folder) {
    Measure m;
    // These values are counts per picture, so the figure reads as a number per 100 pictures and
    // not as a share.
    m.percent = false;
    for (const PictureTrial& t : pictures) {
      if (t.folder != folder) continue;
      m.keys.push_back(t.folder + "/" + t.picture);
      m.values.push_back(t.*field);
    }
    m.name = Counted(name, m.values.size());
    measures.push_back(std::move(m));
  };
  // Builds a filter for one kind on one side of the yaw limit. It keeps the bare pointer, which is
  // sound for the string literals passed here.
  const auto is = [](const char* kind, bool frontal) {
    return [kind, frontal](const FaceTrial& t) { return t.kind == kind && Frontal(t) == frontal; };
  };
  const auto still = [](const FaceTrial& t) { return t.kind == "still" || t.kind == "scene"; };
  // The set drops duplicates and sorts the names, giving the group lines a stable order. Taking
  // groups only from frontal still and scene trials means each group line has at least one trial.
  std::set<std::string> groups;
  for (const FaceTrial& t : faces) {
    if (still(t) && Frontal(t)) groups.insert(t.group);
  }
  const std::string frames = std::to_string(kPreviewFrames);
  ofFaces("still, train/faces, yaw under 30", &FaceTrial::found, is("still", true));
  ofFaces("still, train/small laid on rooms, yaw under 30", &FaceTrial::found, is("scene", true));
  for (const std::string& group : groups) {
    ofFaces("- group " + group + ", both", &FaceTrial::found,
            [&](const FaceTrial& t) { return still(t) && Frontal(t) && t.group == group; });
  }
  // The filter tests only the lower limit of 30; the 50 in the name depends on the yaws present in
  // the trials.
  ofFaces("still, train/faces, yaw 30 to 50", &FaceTrial::found, is("still", false));
  ofFaces("still, train/small laid on rooms, yaw 30 to 50", &FaceTrial::found, is("scene", false));
  ofFaces("still, train/faces under 30 at each of the " + std::to_string(kRolls) + " rolls, code within a step",
          &FaceTrial::found, [](const FaceTrial& t) { return t.kind == "roll"; });
  ofFaces("still, grey groups of four train/small on rooms, upright, yaw up to 50", &FaceTrial::found,
          [](const FaceTrial& t) { return t.kind == "group"; });
  ofFaces("- the same turned as a whole by up to 45 degrees", &FaceTrial::found,
          [](const FaceTrial& t) { return t.kind == "rolled group"; });
  ofFaces("preview, found within " + frames + " frames, all four turns, yaw under 30", &FaceTrial::found,
          is("preview", true));
  // Splits the frontal preview measure above by turn. A preview trial's variant is matched as
  // degrees, 0, 90, 180 or 270, and other variants count in the total alone.
  for (int turn = 0; turn < 4; ++turn) {
    ofFaces("- turned " + std::to_string(90 * turn) + " degrees", &FaceTrial::found,
            [&](const FaceTrial& t) { return t.kind == "preview" && Frontal(t) && t.variant == 90 * turn; });
  }
  ofFaces("preview, found within " + frames + " frames, yaw 30 to 50", &FaceTrial::found, is("preview", false));
  // Here a high figure is bad: it is the share of trials flagged oversized, taken over all yaws
  // and not just over the faces found.
  ofFaces("still, a box over twice the face's height holds it, faces and small", &FaceTrial::oversized, still);
  ofFaces("preview, a box over twice the face's height holds it", &FaceTrial::oversized,
          [](const FaceTrial& t) { return t.kind == "preview"; });
  ofPictures("still, false faces per 100 rooms stretched to 480 x 360", &PictureTrial::stillFalseFaces, "rooms");
  ofPictures("still, false faces per 100 negatives", &PictureTrial::stillFalseFaces, "negatives");
  ofPictures("still, false faces per 100 grey group scenes, upright", &PictureTrial::stillFalseFaces, "groups");
  ofPictures("- the same turned", &PictureTrial::stillFalseFaces, "rolled groups");
  ofPictures("preview, rooms that start a false track in " + std::to_string(kPreviewRoomFrames) + " frames, per 100",
             &PictureTrial::falseTrack, "rooms");
  ofPictures("preview, negatives that start a false track, per 100", &PictureTrial::falseTrack, "negatives");
  return measures;
}

}  // namespace portiva::evaluate
