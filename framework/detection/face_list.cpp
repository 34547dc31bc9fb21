// The engine's current faces from a caller's face list.
#include <algorithm>

#include "framework/engine/engine.h"
#include "framework/landmarks/point_layouts.h"
#include "portiva/framework.h"

namespace portiva::framework {

void SetFaceRect(Engine* engine, const QNV_FACERECT& faces) {
  const int32_t count = std::clamp(faces.lFaceNum, int32_t{0}, int32_t{QNV_MAX_FACES});
  engine->face_count = count;
  for (int32_t i = 0; i < count; ++i) {
    std::copy_n(faces.rcFace[i], 4, engine->rect[i]);
    engine->roll[i] = faces.lRoll[i];
    engine->orient[i] = CodeOfRoll(faces.lRoll[i]);
    qnvJPrintf("----Face(%d):FaceRect=(%d,%d,%d,%d)\n", i, faces.rcFace[i][0], faces.rcFace[i][1], faces.rcFace[i][2],
               faces.rcFace[i][3]);
    qnvJPrintf("----Face(%d):FaceRoll=%d\n", i, faces.lRoll[i]);
  }
}

}  // namespace portiva::framework
