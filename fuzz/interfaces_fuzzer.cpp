// Call sequences of the three exported interface levels (the top engine, the framework and the simple interface) on
// hostile frames drawn from the portrait: any layout, sizes from one pixel, padded and unequal pitches, the face
// anywhere, and the frame size changing in mid-stream. The input picks the level, the settings and a short list of
// calls; an exhausted input gives the natural run of each level (its face found, every effect on, a preview
// and a capture), so that the deep paths are the starting point.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "fuzz/support/frames.h"
#include "fuzz/support/portrait.h"
#include "portiva/beauty_engine.h"
#include "portiva/framework.h"
#include "portiva/memory.h"
#include "portiva/simple_beauty.h"

namespace pf = portiva::fuzz;

namespace {

// Upper bound for drawn sides. With the call limit below it caps the work one input can ask for.
constexpr int32_t kMaxSide = 480;
constexpr int32_t kNaturalSide = 360;
// Counts loop turns, so a turn that only changes the model or the frame uses one up as well.
constexpr int kMaxCalls = 8;
constexpr int32_t kKeyPointPairs = 25;
constexpr int32_t kStillModel = 0x100200;
constexpr int32_t kPreviewScale = 16;
constexpr int32_t kStillScale = 24;

// A frame and the portrait's face as it lands in it.
struct Shot {
  // Kept beside the frame because later draws (moved faces, mask sizes) are scaled to its width
  // and height.
  pf::Geometry geometry;
  pf::Frame frame;
  // Two corners as x, y pairs, which lets the point helpers treat the rectangle as two points.
  int32_t rect[4] = {};
  // 95 points as x, y pairs.
  int32_t outline95[190] = {};
};

// The face is mapped through the same geometry the pixels were rendered with, so rectangle and
// outline lie on the painted face. Nothing is clamped: when the crop shows only part of the
// portrait, coordinates may be negative or beyond the frame.
Shot Take(FuzzedDataProvider& in) {
  const pf::Portrait& p = pf::ThePortrait();
  Shot s;
  s.geometry = pf::DrawGeometry(in, pf::kAllLayouts, kMaxSide, kNaturalSide, p.rgb);
  s.frame = pf::Render(s.geometry, p.rgb);
  pf::MapRect(s.geometry, p.rect, s.rect);
  pf::MapPoints(s.geometry, p.outline95, 95, s.outline95);
  return s;
}

// A destination for a call on `source`: usually its own copy, sometimes the source itself, sometimes a frame of
// another geometry (which the call must refuse).
pf::Frame Destination(FuzzedDataProvider& in, const Shot& source) {
  // An exhausted input yields the low bound, 0, so the natural run works in place. Otherwise four
  // of the six values give a copy.
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: {
      // Only the descriptor is copied; the plane vectors of this frame stay empty and own nothing,
      // so it is usable only while the source frame lives.
      pf::Frame same;
      same.image = source.frame.image;  // in place: the planes are the source's
      return same;
    }
    case 1:
      return pf::Render(pf::DrawGeometry(in, pf::kAllLayouts, kMaxSide, kNaturalSide, pf::ThePortrait().rgb),
                        pf::ThePortrait().rgb);
    default:
      return pf::Clone(source.frame);
  }
}

// Key-point entries, each over its own exact block of 25 pairs.
struct KeyPoints {
  // The record count is read from the blocks, so blocks must stay declared before records: members
  // are initialised in declaration order. The pointers stored here hold as long as no block is
  // resized. A copy of the struct would still point into the blocks of the one it was copied from.
  explicit KeyPoints(int32_t entries) : blocks(static_cast<size_t>(entries)), records(blocks.size()) {
    for (size_t k = 0; k < blocks.size(); ++k) {
      blocks[k].assign(2 * kKeyPointPairs, 0);
      records[k].pPoints = blocks[k].data();
      records[k].lPtNum = kKeyPointPairs;
    }
  }
  std::vector<std::vector<int32_t>> blocks;
  std::vector<QNV_POINTS> records;
};

// ---- Top engine -------------------------------------------------------------------------------------------------

QDE_PROPERTY DrawProperty(FuzzedDataProvider& in) {
  // Levels fall back to 60 when the input ends, and the mask has its own fallback, since an
  // exhausted full-range draw returns the type's lowest value. The tuning values have no such
  // fallback and become INT32_MIN in the natural run.
  QDE_PROPERTY property{};
  property.lSoftenLevel = pf::DrawLevel(in);
  property.lBrightLevel = pf::DrawLevel(in);
  property.lSlenderLevel = pf::DrawLevel(in);
  property.lEyesLevel = pf::DrawLevel(in);
  const int32_t all = QDE_FEATURE_SOFTEN | QDE_FEATURE_BRIGHT | QDE_FEATURE_SLENDER | QDE_FEATURE_EYES;
  property.lFeatureMask = in.remaining_bytes() > 0 ? in.ConsumeIntegral<int32_t>() : all;
  for (int32_t& tuning : property.lTuning) tuning = in.ConsumeIntegral<int32_t>();
  return property;
}

void TopEngine(FuzzedDataProvider& in) {
  QDE_PARAMETERS params{};
  // The start-up parameters reuse the property draw, so both ways of setting levels see the same
  // spread of values.
  const QDE_PROPERTY first = DrawProperty(in);
  params.lFeatureMask = first.lFeatureMask;
  params.lSoftenLevel = first.lSoftenLevel;
  params.lBrightLevel = first.lBrightLevel;
  params.lSlenderLevel = first.lSlenderLevel;
  params.lEyesLevel = first.lEyesLevel;
  // Both limits need the explicit fallback: on an empty input the plain draw would give -1 instead
  // of 2.
  params.lMaxPreviewFaces = in.remaining_bytes() > 0 ? in.ConsumeIntegralInRange(-1, 12) : 2;
  params.lMaxCaptureFaces = in.remaining_bytes() > 0 ? in.ConsumeIntegralInRange(-1, 12) : 2;
  params.lNoOutline = in.ConsumeBool();
  QDE_HANDLE engine = nullptr;
  if (QuorvelDetectEngine_Init(&engine, &params) != 0) {
    QuorvelDetectEngine_UnInit(engine);
    return;
  }
  Shot shot = Take(in);
  for (int call = 0; call < kMaxCalls; ++call) {
    // Tested afresh on each turn, because the input may run out midway. The turn number then picks
    // the call: input ending after turn 0 still leads to the capture on turn 1, while input ending
    // after turn 1 ends the loop.
    const bool natural = in.remaining_bytes() == 0;
    if (natural && call >= 2) break;
    const int op = natural ? (call == 0 ? 0 : 4) : in.ConsumeIntegralInRange(0, 7);
    QDE_PROCESS_RESULT result{};
    // The property calls take no image, so no input is spent on a destination for them. For the
    // others it is drawn before the switch and outlives the call.
    pf::Frame out = op == 3 ? pf::Frame{} : Destination(in, shot);
    // The result carries a descriptor whose planes belong to out; for an in-place destination they
    // belong to the shot.
    result.stOutput = out.image;
    switch (op) {
      case 0:
        QuorvelDetectEngine_Process(engine, &shot.frame.image, &result);
        break;
      case 1: {
        KeyPoints points(QDE_MAX_RESULT_FACES);
        QuorvelDetectEngine_ProcessOutPoint(engine, &shot.frame.image, &result, points.records.data());
        break;
      }
      case 2: {
        // This call gets 32 records, unlike the QDE_MAX_RESULT_FACES of the calls that also fill a
        // result.
        KeyPoints points(32);
        int32_t faces = 0;
        QuorvelDetectEngine_GetPoint(engine, in.ConsumeIntegralInRange(-1, 2), &shot.frame.image, &faces,
                                     points.records.data());
        break;
      }
      case 3: {
        // Sets a new property on a running engine, then reads it back, so calls later in the loop
        // run with settings that differ from those given at start.
        const QDE_PROPERTY property = DrawProperty(in);
        QuorvelDetectEngine_SetProperty(engine, &property);
        QDE_PROPERTY back{};
        QuorvelDetectEngine_GetProperty(engine, &back);
        break;
      }
      case 4:
        QuorvelDetectEngine_BeautyForCapture(engine, &shot.frame.image, &out.image);
        break;
      case 5: {
        KeyPoints points(QDE_MAX_RESULT_FACES);
        QuorvelDetectEngine_BeautyForCaptureOutPoint_EX(engine, &shot.frame.image, &result, points.records.data());
        break;
      }
      case 6: {
        KeyPoints points(QDE_MAX_RESULT_FACES);
        QuorvelDetectEngine_BeautyForCaptureOutPoint(engine, &shot.frame.image, &out.image, points.records.data());
        break;
      }
      default:  // the stream changes size or layout
        shot = Take(in);
        break;
    }
  }
  QuorvelDetectEngine_GetVersion(engine);
  QuorvelDetectEngine_UnInit(engine);
}

// ---- Framework --------------------------------------------------------------------------------------------------

int32_t DrawModel(FuzzedDataProvider& in) {
  // Without this early return an exhausted input would draw 0 below and select the video model
  // instead of the still one.
  if (in.remaining_bytes() == 0) return kStillModel;
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return kStillModel | QNV_MODEL_VIDEO;
    case 1:
      return kStillModel | QNV_OUTLINE_16;
    case 2:
      // Any bit pattern at all, including flag combinations the other cases never form.
      return in.ConsumeIntegral<int32_t>();
    default:
      return kStillModel;
  }
}

void DrawParam(FuzzedDataProvider& in, QNV_PARAM& param) {
  QNV_LEVEL_SLOT* slots[] = {
      &param.eEyeBright,     &param.eSkinSoften,    &param.eShapeStrengthen, &param.eSuntan,    &param.eSkinTemperature,
      &param.eNoseHighlight, &param.eEyeEnlargment, &param.eSmileDefine,     &param.eCheekLift, &param.eSlenderFace};
  // Decided once for the whole parameter set. If the input ends partway through, the remaining
  // statuses take their low bound, -1, while the remaining drawn levels become 60.
  const bool natural = in.remaining_bytes() == 0;
  for (QNV_LEVEL_SLOT* slot : slots) {
    slot->lStatus = natural ? QNV_FEATURE_ENABLE : in.ConsumeIntegralInRange(-1, 5);
    slot->lLevel = natural ? 60 : pf::DrawLevel(in);
  }
  param.eSkinBright.lStatus = natural ? QNV_FEATURE_ENABLE : in.ConsumeIntegralInRange(-1, 5);
  // No natural branch is needed here, as the level draw itself gives 60 on an exhausted input.
  param.eSkinBright.lLevel = pf::DrawLevel(in);
  param.eSkinBright.lRuddy = pf::DrawLevel(in);
  param.eFoundation.lStatus = natural ? QNV_FEATURE_ENABLE : in.ConsumeIntegralInRange(-1, 5);
  param.eFoundation.u32Color = natural ? 0x6080C0u : in.ConsumeIntegral<uint32_t>();
  param.eFoundation.lLevel = pf::DrawLevel(in);
}

// The host's faces: the portrait's, moved, doubled or wild as the input says; with their outlines.
struct HostFaces {
  QNV_FACERECT faces{};
  // Backing store of the outline records below. Returning the struct by value keeps their pointers
  // good, because moving a vector keeps its buffer; a copy would leave them aimed at the
  // original's.
  std::vector<int32_t> points;
  std::array<QNV_POINTS, QNV_MAX_FACES> outlines{};
};

HostFaces DrawFaces(FuzzedDataProvider& in, const Shot& shot) {
  HostFaces h;
  // The fallback makes the natural case one face; the bare draw would give none.
  const int32_t count = in.remaining_bytes() > 0 ? in.ConsumeIntegralInRange(0, 4) : 1;
  // Only the announced length varies. Each face has storage for 95 pairs whatever is picked here,
  // so a shorter count describes part of a full outline.
  const int32_t pairs = in.remaining_bytes() > 0 ? in.PickValueInArray({95, 16, 4, 0, 95}) : 95;
  // Sized for at least one face, so the buffer is not empty even when the count is 0.
  h.points.assign(2 * 95 * static_cast<size_t>(std::max(count, 1)), 0);
  h.faces.lFaceNum = count;
  for (int32_t f = 0; f < count; ++f) {
    std::memcpy(h.faces.rcFace[f], shot.rect, sizeof(shot.rect));
    // The rectangle goes in as two points, so a perturbation can turn it inside out: in a frame
    // 100 wide, mirroring left 20 and right 60 gives left 79 and right 39. The outline is
    // perturbed separately and need not match it.
    pf::Perturb(in, h.faces.rcFace[f], 2, shot.geometry.width, shot.geometry.height);
    h.faces.lRoll[f] = in.remaining_bytes() > 0 ? in.PickValueInArray({0, 0, 30, 90, 180, 270, 45, -30}) : 0;
    int32_t* outline = h.points.data() + 2 * 95 * f;
    std::memcpy(outline, shot.outline95, sizeof(shot.outline95));
    pf::Perturb(in, outline, 95, shot.geometry.width, shot.geometry.height);
    h.outlines[static_cast<size_t>(f)] = {outline, pairs};
  }
  return h;
}

void Framework(FuzzedDataProvider& in) {
  // Sometimes a pool over a buffer the host sized, down to one too small for anything.
  std::unique_ptr<uint8_t[]> buffer;
  // Stays null unless a pool is made below; engine creation then gets no pool.
  hMemMgr pool = nullptr;
  // The check for remaining bytes matters: an exhausted draw returns 0, which would select the
  // smallest pool, 64 bytes, for the natural run. The upper bound is 96 MiB.
  if (in.remaining_bytes() > 0 && in.ConsumeIntegralInRange(0, 3) == 0) {
    const auto bytes = in.ConsumeIntegralInRange<uint32_t>(64, uint32_t{96} << 20);
    buffer.reset(new uint8_t[bytes]);
    pool = MMemMgrCreate(buffer.get(), bytes);
  }
  QNV_HANDLE engine = nullptr;
  // With a tiny pool, failure here is an ordinary outcome. Clean-up follows the same order as the
  // normal exit: engine, then pool, then the buffer when the function returns.
  if (QNV_Create(pool, nullptr, &engine) != 0) {
    QNV_Release(engine);
    MMemMgrDestroy(pool);
    return;
  }
  Shot shot = Take(in);
  // The engine reads the image of the last successful reset (or of an update with edited key points) again when asked
  // about it later (its skin mask): as a host must, the harness keeps that frame alive until the next successful
  // reset, even once the stream has moved on.
  std::vector<pf::Frame> reset_frames;
  // True when the engine may still refer to the current shot, which decides whether that frame is
  // kept or dropped once the stream moves on.
  bool shot_is_reset = false;
  int32_t model = DrawModel(in);
  // These optional calls are each guarded by a boolean that is false on an exhausted input, so the
  // natural run goes straight to detection with default settings.
  if (in.ConsumeBool()) QNV_PostCreate(engine, &shot.frame.image, model, kPreviewScale, in.ConsumeIntegral<int8_t>());
  if (in.ConsumeBool()) QNV_SetMaxFaceNum(engine, in.ConsumeIntegral<int8_t>());
  if (in.ConsumeBool()) QNV_EnableNoOutlineProcess(engine, 1);
  if (in.ConsumeBool()) QNV_EnableMultiThread(engine, in.ConsumeBool());
  // These carry results from call to call: detection fills the faces that the outline step reads,
  // and a reset fills the parameters and face information used by processing and updating. They
  // start zeroed, so a drawn sequence may use them before anything has filled them.
  QNV_FACERECT faces{};
  QNV_PARAM param{};
  QNV_FACEINFO info{};
  std::array<QNV_POINTS, QNV_MAX_FACES> outlines{};
  for (int call = 0; call < kMaxCalls; ++call) {
    const bool natural = in.remaining_bytes() == 0;
    if (natural && call >= 4) break;
    // The natural order is detect, outline, reset, process, which is why those calls hold the
    // numbers 0 to 3. Input that ends midway continues from the current turn number rather than
    // starting over.
    const int op = natural ? call : in.ConsumeIntegralInRange(0, 9);
    switch (op) {
      case 0:
        // The scale follows the video bit of the model, so a model drawn at random still gets one
        // of the two known scales.
        QNV_FaceDetect(engine, &shot.frame.image, model, (model & QNV_MODEL_VIDEO) ? kPreviewScale : kStillScale,
                       &faces);
        break;
      case 1:
        QNV_OutlineDetect(engine, &shot.frame.image, &faces, model, outlines.data());
        break;
      case 2: {
        int32_t reset = 0;
        if (in.ConsumeBool()) {
          // Must live through the reset call, as the outline records point into its buffer.
          HostFaces host = DrawFaces(in, shot);
          reset =
              QNV_ResetFaceInImage(engine, &shot.frame.image, &host.faces, host.outlines.data(), &param, &info, model);
        } else {
          // Taken by the natural run: neither faces nor outlines are handed over.
          reset = QNV_ResetFaceInImage(engine, &shot.frame.image, nullptr, nullptr, &param, &info, model);
        }
        // Success makes the current shot the frame the engine reads, so the older ones can go.
        // After a failure they stay, since the last successful reset still counts.
        if (reset == 0) reset_frames.clear();
        // Set even if the reset failed; holding a frame longer than needed costs only memory.
        shot_is_reset = true;
        break;
      }
      case 3: {
        DrawParam(in, param);
        pf::Frame out = Destination(in, shot);
        // Works on a copy, because info is handed back to the engine by a later update and must
        // keep what the reset wrote. First face and count are drawn independently, so they may be
        // negative or disagree.
        QNV_FACEINFO range = info;
        if (in.ConsumeBool()) {
          range.lFirstFace = in.ConsumeIntegralInRange(-2, 34);
          range.faces.lFaceNum = in.ConsumeIntegralInRange(-2, 34);
        }
        QNV_Process(engine, &shot.frame.image, &param, in.ConsumeBool() ? &range : nullptr, &out.image, nullptr,
                    nullptr);
        break;
      }
      case 4: {
        // A host mask of any size, in its own exact block.
        const int32_t w = in.ConsumeIntegralInRange(0, shot.geometry.width + 3);
        const int32_t h = in.ConsumeIntegralInRange(0, shot.geometry.height + 3);
        const int32_t pitch = w + in.ConsumeIntegralInRange(-1, 5);
        // The extra byte covers a pitch one below the width. For w 10, h 4 and pitch 9 the block
        // has 37 bytes, and the last pixel is at 3 * 9 + 9 = 36. It also keeps the block non-empty
        // when a side or the pitch is 0 or less.
        std::vector<uint8_t> data(static_cast<size_t>(std::max(0, pitch) * h) + 1, 200);
        const qfmAreaMask mask = {data.data(), pitch, 0, 0, w, h};
        QNV_SetSkinMask(engine, &mask);
        break;
      }
      case 5: {
        qfmAreaMask mask{}, left{}, right{};
        qfmCurve first{}, second{};
        // One face index serves the brow, lip and eye queries, while the feature points draw their
        // own. The range includes -1 and faces that may not have been found.
        const int32_t face = in.ConsumeIntegralInRange(-1, 4);
        QNV_GetSkinMask(engine, &mask);
        QNV_GetBrowCurve(engine, face, &first, &second);
        QNV_GetLipMask(engine, face, &mask);
        QNV_GetEyeMask(engine, face, &left, &right);
        int32_t points[190], count = 0, rect[4];
        QNV_GetFeaturePoints(engine, in.ConsumeIntegralInRange(-1, 33), points, &count, rect);
        break;
      }
      case 6: {
        // Edited key points back: moved, or a face removed by equal contour points.
        QNV_PARAM out_param{};
        QNV_FACEINFO out_info{};
        // The null test comes first because info is still zeroed before a reset has filled it. The
        // points are edited in place, in the memory info refers to; the 64 by 64 extent keeps a
        // jitter within 6 pixels.
        if (info.pKeyPoints && info.faces.lFaceNum > 0 && in.ConsumeBool()) {
          QNV_POINTS& contour = info.pKeyPoints[0].group[0];
          if (contour.pPoints && contour.lPtNum > 0) pf::Perturb(in, contour.pPoints, contour.lPtNum, 64, 64);
        }
        // The outputs go to separate variables, so the parameters and face information of the last
        // reset remain in use. Older kept frames are not released here, only by a successful
        // reset.
        QNV_UpdateFaceInfo(engine, &shot.frame.image, &faces, &info, &param, &out_param, &out_info);
        shot_is_reset = true;  // edited key points hand this frame to the retouch context
        break;
      }
      case 7: {
        // Drawing changes pixels, so it is done on a clone: the shot is the source of later calls.
        pf::Frame canvas = pf::Clone(shot.frame);
        QNV_DrawFeaturePoints(engine, &canvas.image, in.ConsumeIntegralInRange(-1, 6));
        break;
      }
      case 8:
        model = DrawModel(in);
        break;
      default:
        // A shot the engine has no claim on is simply freed by the assignment below. One it may
        // still read is moved aside first, as that assignment would release its planes.
        if (shot_is_reset) reset_frames.push_back(std::move(shot.frame));  // its planes stay where they were
        shot_is_reset = false;
        shot = Take(in);
        break;
    }
  }
  QNV_GetIntegrateVersion(engine);
  // Ends the engine before its pool, whose memory it may be using. The kept frames and the pool's
  // buffer are locals and outlive both calls.
  QNV_Release(engine);
  MMemMgrDestroy(pool);
}

// ---- Simple interface -------------------------------------------------------------------------------------------

void Simple(FuzzedDataProvider& in) {
  QTV_HANDLE simple = nullptr;
  if (QTV_Create(nullptr, &simple) != 0) {
    QTV_Release(simple);
    return;
  }
  Shot shot = Take(in);
  // The first array entry, 0, is also the natural mode.
  int32_t mode = in.remaining_bytes() > 0 ? in.PickValueInArray({0, QNV_MODEL_VIDEO, 1, -1}) : 0;
  QTV_FACERECT faces{};
  for (int call = 0; call < kMaxCalls; ++call) {
    const bool natural = in.remaining_bytes() == 0;
    if (natural && call >= 4) break;
    // Naturally runs detect, outline, soften and shapen, each at level 60 and with the source as
    // its own destination.
    const int op = natural ? call : in.ConsumeIntegralInRange(0, 6);
    switch (op) {
      case 0:
        // The fallback asks for 2 faces, where an exhausted draw would ask for -1.
        QTV_FaceDetect(simple, &shot.frame.image, in.remaining_bytes() > 0 ? in.ConsumeIntegralInRange(-1, 12) : 2,
                       mode, &faces);
        break;
      case 1: {
        KeyPoints points(QTV_MAX_FACES);
        // A false boolean passes the detected faces, so the natural run uses the result of the
        // call before it.
        QTV_OutlineDetect(simple, &shot.frame.image, in.ConsumeBool() ? nullptr : &faces, mode, points.records.data());
        break;
      }
      case 2: {
        pf::Frame out = Destination(in, shot);
        QTV_SkinSoften(simple, &shot.frame.image, mode, pf::DrawLevel(in), pf::DrawLevel(in), &out.image);
        break;
      }
      case 3: {
        pf::Frame out = Destination(in, shot);
        QTV_FaceShapen(simple, &shot.frame.image, mode, pf::DrawLevel(in), pf::DrawLevel(in), &out.image);
        break;
      }
      case 4: {
        pf::Frame canvas = pf::Clone(shot.frame);
        QTV_DrawFeaturePoints(simple, &canvas.image, in.ConsumeIntegralInRange(-1, 6));
        break;
      }
      case 5:
        // Replaces the mode for the calls that follow with any 32-bit value, beyond the few picked
        // at the start.
        mode = in.ConsumeIntegral<int32_t>();
        break;
      default:
        shot = Take(in);
        break;
    }
  }
  QTV_Release(simple);
}

}  // namespace

// The level is drawn first, and integral draws take bytes from the end of the input. An empty
// input therefore runs the framework's natural sequence, and the single byte 1 or 2 gives that of
// the top engine or the simple interface. Each run creates and releases its own engine, so no
// engine is carried from one input to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
      Framework(in);
      break;
    case 1:
      TopEngine(in);
      break;
    default:
      Simple(in);
      break;
  }
  return 0;
}
