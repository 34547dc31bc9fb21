#include "landmark/models/model_tables.h"

#include "core/embedded_table.h"

PORTIVA_EMBEDDED_TABLE(portiva_landmark_forests);
PORTIVA_EMBEDDED_TABLE(portiva_landmark_leaves);
PORTIVA_EMBEDDED_TABLE(portiva_landmark_model0);
PORTIVA_EMBEDDED_TABLE(portiva_landmark_model3);
PORTIVA_EMBEDDED_TABLE(portiva_landmark_eyes);
PORTIVA_EMBEDDED_TABLE(portiva_landmark_mouth);
PORTIVA_EMBEDDED_TABLE(portiva_landmark_scores);
PORTIVA_EMBEDDED_TABLE(portiva_landmark_shapes);
PORTIVA_EMBEDDED_TABLE(portiva_landmark_contour);

namespace portiva::landmark {

const float kFivePointTemplate[10] = {75.5f,     69.0f,    124.5f,   68.0f,    100.49922f,
                                      99.08212f, 79.3861f, 122.321f, 121.692f, 121.878f};

namespace {

// Every table starts 16-byte aligned and every block inside keeps its element alignment, so the tables are read in
// place (all targets are little-endian).
template <class T>
const T* At(const core::Bytes& bytes, size_t offset) {
  return static_cast<const T*>(static_cast<const void*>(bytes.data + offset));
}

bool Load(ModelTables* m) {
  const core::Bytes forests = PORTIVA_TABLE_BYTES(portiva_landmark_forests);
  const core::Bytes leaves = PORTIVA_TABLE_BYTES(portiva_landmark_leaves);
  const core::Bytes model0 = PORTIVA_TABLE_BYTES(portiva_landmark_model0);
  const core::Bytes model3 = PORTIVA_TABLE_BYTES(portiva_landmark_model3);
  const core::Bytes eyes = PORTIVA_TABLE_BYTES(portiva_landmark_eyes);
  const core::Bytes mouth = PORTIVA_TABLE_BYTES(portiva_landmark_mouth);
  const core::Bytes scores = PORTIVA_TABLE_BYTES(portiva_landmark_scores);
  const core::Bytes shapes = PORTIVA_TABLE_BYTES(portiva_landmark_shapes);
  const core::Bytes contour = PORTIVA_TABLE_BYTES(portiva_landmark_contour);
  if (forests.size != kForestBytes || leaves.size != kLeafBytes || model0.size != kModel0Bytes ||
      model3.size != kModel3Bytes || eyes.size != kEyeBytes || mouth.size != kMouthBytes ||
      scores.size != kScoreBytes || shapes.size != kShapeBytes || contour.size != kContourBytes) {
    return false;
  }
  for (int32_t s = 0; s < kForests; ++s) m->forests[s] = At<float>(forests, size_t{4} * kForestFloats * s);
  for (int32_t s = 0; s < kStages; ++s) {
    m->leaves[s] = At<int16_t>(leaves, (size_t{2} * kLeafTableEntries + 4) * s);
    m->model0[s] = At<int16_t>(model0, size_t{2} * kModel0StageEntries * s);
    m->model3[s] = At<int16_t>(model3, (size_t{2} * kModel3StageEntries + 4) * s);
  }
  for (int32_t e = 0; e < 2; ++e) {
    for (int32_t s = 0; s < kRefineStages; ++s) {
      m->eyes[e][s] = At<int16_t>(eyes, size_t{2} * kEyeStageEntries * (e * kRefineStages + s));
    }
  }
  for (int32_t s = 0; s < kRefineStages; ++s) m->mouth[s] = At<int16_t>(mouth, size_t{2} * kMouthStageEntries * s);
  const auto* score = At<int32_t>(scores, 0);
  m->score1 = score;
  m->score_eyes[0] = score + kScore1;
  m->score_eyes[1] = m->score_eyes[0] + kScoreEye;
  m->score_mouth = m->score_eyes[1] + kScoreEye;
  m->score0 = m->score_mouth + kScoreMouth;
  m->score3 = m->score0 + kScore0;
  const auto* shape = At<float>(shapes, 0);
  m->mean25 = shape;
  m->mean10 = m->mean25 + 50;
  m->mean5 = m->mean10 + 20;
  for (int32_t k = 0; k < 4; ++k) m->yaw_starts[k] = m->mean5 + 10 + 50 * k;
  m->eye_templates[0] = m->mean5 + 10 + 200;
  m->eye_templates[1] = m->eye_templates[0] + 24;
  m->mouth_template = m->eye_templates[1] + 24;
  m->contour = At<float>(contour, 0);
  return true;
}

struct LoadedModels {
  ModelTables tables{};
  bool ok = Load(&tables);
};

}  // namespace

const ModelTables* Models() {
  static const LoadedModels loaded;  // pointers into read-only data, set once
  return loaded.ok ? &loaded.tables : nullptr;
}

}  // namespace portiva::landmark
