// The compiled-in landmark models, read in place from the tables in landmark/tables/ (made by
// tools/train/landmarks), and the layout every trainer and reader agrees on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace portiva::landmark {

constexpr int32_t kStages = 4;
constexpr int32_t kRefineStages = 5;
constexpr int32_t kForests = 5;
constexpr int32_t kTreesPerPoint = 10;
constexpr int32_t kTreeFloats = 31 * 5;
constexpr int32_t kForestFloats = 25 * kTreesPerPoint * kTreeFloats;  // one stage: 38,750
constexpr int32_t kLeafRows = 8001;                                   // 250 trees x 32 leaves and the bias row
constexpr int32_t kLeafTableEntries = kLeafRows * 50;
constexpr int32_t kModel0Rows = 721;
constexpr int32_t kModel3Rows = 641;
constexpr int32_t kEyeRows = 865;
constexpr int32_t kMouthRows = 1441;
constexpr int32_t kModel0StageEntries = 10 * 2 * kModel0Rows;
constexpr int32_t kModel3StageEntries = 5 * 2 * kModel3Rows;
constexpr int32_t kEyeStageEntries = 12 * 2 * kEyeRows;
constexpr int32_t kMouthStageEntries = 20 * 2 * kMouthRows;
// Score weights, one after the other in the score table.
constexpr int32_t kScore1 = 1152, kScoreEye = 288, kScoreMouth = 432, kScore0 = 720, kScore3 = 640;
constexpr int32_t kScoreEntries = kScore1 + 2 * kScoreEye + kScoreMouth + kScore0 + kScore3;
// Shapes, f32 pairs, one after the other: means of 25, 10 and 5 points, four yaw starts of 25, two eye templates of
// 12 and the mouth template of 20.
constexpr int32_t kShapeFloats = 2 * (25 + 10 + 5 + 4 * 25 + 2 * 12 + 20);
constexpr int32_t kContourFloats = 9 * 64;

// Byte sizes of the table files.
constexpr size_t kForestBytes = size_t{kForests} * kForestFloats * 4;
constexpr size_t kLeafBytes = size_t{kStages} * (size_t{kLeafTableEntries} * 2 + 4);
constexpr size_t kModel3Bytes = size_t{kStages} * (size_t{kModel3StageEntries} * 2 + 4);
constexpr size_t kModel0Bytes = size_t{kStages} * kModel0StageEntries * 2;
constexpr size_t kEyeBytes = size_t{2} * kRefineStages * kEyeStageEntries * 2;
constexpr size_t kMouthBytes = size_t{kRefineStages} * kMouthStageEntries * 2;
constexpr size_t kScoreBytes = size_t{kScoreEntries} * 4;
constexpr size_t kShapeBytes = size_t{kShapeFloats} * 4;
constexpr size_t kContourBytes = size_t{kContourFloats} * 4;

static_assert(kForestBytes == 775000 && kLeafBytes == 3200416 && kModel3Bytes == 51296 && kModel0Bytes == 115360);
static_assert(kEyeBytes == 415200 && kMouthBytes == 576400);

struct ModelTables {
  const float* forests[kForests];  // model 1, one per stage (the fifth is not read)
  const int16_t* leaves[kStages];  // model 1 leaf tables
  const int16_t* model0[kStages];
  const int16_t* model3[kStages];
  const int16_t* eyes[2][kRefineStages];
  const int16_t* mouth[kRefineStages];
  const int32_t* score1;
  const int32_t* score_eyes[2];
  const int32_t* score_mouth;
  const int32_t* score0;
  const int32_t* score3;
  const float* mean25;
  const float* mean10;
  const float* mean5;
  const float* yaw_starts[4];  // -25 < yaw < -15, yaw <= -25, 15 < yaw < 25, yaw >= 25
  const float* eye_templates[2];
  const float* mouth_template;
  const float* contour;  // nine blocks of 64: x then y coefficients over points 9..24
};

// The tables, or null when a table file has the wrong size (the library was built with broken tables).
const ModelTables* Models();

// The 5-point template in model 1's square, used to place the 25-point mean shape.
extern const float kFivePointTemplate[10];

}  // namespace portiva::landmark
