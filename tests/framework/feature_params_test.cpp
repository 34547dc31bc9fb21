// Feature parameters: the reset's defaults, what an outline allows, and the merge of a caller's record.
#include <gtest/gtest.h>

#include "framework/params/feature_params.h"
#include "log_capture.h"
#include "portiva/framework.h"

namespace fw = portiva::framework;
using fw::test::LogCapture;

namespace {

// The record after a reset of an image whose first face has this outline.
QNV_PARAM AfterReset(int32_t outline_points, bool invalid = false) {
  // Everything happens on face 3 rather than face 0, so code that ignored the face index would
  // read an outline without points.
  QNV_PARAM param;
  fw::WriteDefaultParams(&param);
  fw::ParamWords words = fw::WordsOf(param);
  // The defaults leave the features unsupported. Setting each status to disabled, meaning
  // available but off, lets the tests see which ones the outline step takes away.
  for (int32_t i = 0; i < fw::kSlotCount; ++i) words[fw::InfoAt(i).status_word] = QNV_FEATURE_DISABLE;
  fw::StoreWords(words, &param);
  QNV_OUTLINE outlines[QNV_MAX_FACES] = {};
  outlines[3].lPtNum = outline_points;
  // The mask holds one bit per face. In the valid case the bit of face 2 is set instead, which
  // must not affect face 3.
  fw::DefaultParamByOutline(outlines, invalid ? 1u << 3 : 1u << 2, &param, 3);
  return param;
}

TEST(FeatureParams, Defaults) {
  QNV_PARAM param;
  fw::WriteDefaultParams(&param);
  // A level is present even while the status says unsupported, so enabling a feature later has a
  // value to start from.
  EXPECT_EQ(param.eSkinSoften.lStatus, QNV_FEATURE_UNSUPPORT);
  EXPECT_EQ(param.eSkinSoften.lLevel, 50);
  EXPECT_EQ(param.eSkinBright.lLevel, 30);
  EXPECT_EQ(param.eSkinBright.lRuddy, 0);
  EXPECT_EQ(param.eFoundation.u32Color, 0x99C5EAu);
  EXPECT_EQ(param.eFoundation.lLevel, 50);
  EXPECT_EQ(param.eSkinTemperature.lLevel, 0);
  EXPECT_EQ(param.eSlenderFace.lLevel, 30);
  EXPECT_EQ(param.eCheekLift.lLevel, 50);
  EXPECT_EQ(param.lReserved0, 0);
  for (int32_t word : param.lReserved24) ASSERT_EQ(word, 0);
}

// The working record shares 26 words with the parameters: 1, 2 and 10 to 23 by number, 101 to 110 at 95 to 104.
TEST(FeatureParams, FeatureRecordSharesTwentySixWords) {
  fw::ParamWords words{};
  // Each word carries its own number plus 1000, so a value found in the other record tells which
  // word it came from.
  for (int32_t w = 0; w < fw::kParamWords; ++w) words[w] = 1000 + w;
  QNV_PARAM param;
  fw::StoreWords(words, &param);
  fw::QNV_FEATURE feature;
  for (int32_t& word : feature.words) word = -7;
  fw::QNVParam2Feature(param, &feature);
  int32_t shared = 0;
  for (int32_t f = 0; f < fw::kFeatureWords; ++f) {
    // Feature words from 95 on sit six lower than their parameter words: word 95 must hold 1101,
    // from parameter word 101. The -7 marks words that the conversion has to leave alone. The
    // count is 2 + 14 + 10 = 26.
    const int32_t expected = (f == 1 || f == 2 || (f >= 10 && f <= 23)) ? 1000 + f : (f >= 95 ? 1006 + f : -7);
    EXPECT_EQ(feature.words[f], expected) << f;
    shared += expected != -7 ? 1 : 0;
  }
  EXPECT_EQ(shared, 26);

  fw::ParamWords back{};
  back.fill(-9);
  fw::StoreWords(back, &param);
  fw::FeatureParam2QNV(feature, &param);
  back = fw::WordsOf(param);
  for (int32_t w = 0; w < fw::kParamWords; ++w) {
    // The way back writes the shared words only: 101 returns as 1101 by way of feature word 95,
    // while word 24 has no counterpart and keeps its -9.
    const bool in = fw::FeatureWordOf(w) >= 0;
    EXPECT_EQ(back[w], in ? 1000 + w : -9) << w;
  }
  EXPECT_EQ(fw::FeatureWordOf(101), 95);
  EXPECT_EQ(fw::FeatureWordOf(24), -1);
}

TEST(FeatureParams, WhatEachOutlineAllows) {
  const QNV_PARAM full = AfterReset(95);
  EXPECT_EQ(full.eNoseHighlight.lStatus, QNV_FEATURE_DISABLE);
  EXPECT_EQ(full.eEyeBright.lStatus, QNV_FEATURE_DISABLE);

  // Sixteen points still allow enlarging the eyes but not the nose highlight or the cheek lift;
  // four also rule out brightening the eyes.
  const QNV_PARAM sixteen = AfterReset(16);
  EXPECT_EQ(sixteen.eNoseHighlight.lStatus, QNV_FEATURE_UNSUPPORT);
  EXPECT_EQ(sixteen.eCheekLift.lStatus, QNV_FEATURE_UNSUPPORT);
  EXPECT_EQ(sixteen.eEyeEnlargment.lStatus, QNV_FEATURE_DISABLE);

  const QNV_PARAM four = AfterReset(4);
  EXPECT_EQ(four.eEyeBright.lStatus, QNV_FEATURE_UNSUPPORT);
  EXPECT_EQ(four.eEyeEnlargment.lStatus, QNV_FEATURE_DISABLE);

  const QNV_PARAM none = AfterReset(0);
  for (const auto* slot : {&none.eEyeBright, &none.eNoseHighlight, &none.eEyeEnlargment, &none.eSmileDefine,
                           &none.eCheekLift, &none.eSlenderFace}) {
    EXPECT_EQ(slot->lStatus, QNV_FEATURE_UNSUPPORT);
  }
  // The skin effects need no outline, so they stay available on a face without points.
  EXPECT_EQ(none.eSkinSoften.lStatus, QNV_FEATURE_DISABLE);
  EXPECT_EQ(none.eSkinBright.lStatus, QNV_FEATURE_DISABLE);
  EXPECT_EQ(none.eSkinTemperature.lStatus, QNV_FEATURE_DISABLE);

  // The invalid bit outweighs a full outline of 95 points, and again the skin effects are
  // untouched.
  const QNV_PARAM invalid = AfterReset(95, true);
  EXPECT_EQ(invalid.eSlenderFace.lStatus, QNV_FEATURE_INVALID);
  EXPECT_EQ(invalid.eEyeBright.lStatus, QNV_FEATURE_INVALID);
  EXPECT_EQ(invalid.eSkinSoften.lStatus, QNV_FEATURE_DISABLE);
}

TEST(FeatureParams, MergeEnablesAndCopiesLevels) {
  LogCapture log;
  QNV_PARAM current = AfterReset(95);
  QNV_PARAM wanted{};
  wanted.eSkinSoften = {QNV_FEATURE_ENABLE, 70};
  // Fields are judged one by one: the level of -1 is ignored while the ruddy value of 20 beside it
  // is taken.
  wanted.eSkinBright = {QNV_FEATURE_ENABLE, -1, 20};
  wanted.eFoundation = {QNV_FEATURE_ENABLE, 0x80000001u, 10};
  wanted.eSlenderFace = {QNV_FEATURE_DISABLE, 99};
  // 7 is no known status: the request is skipped with a warning and the disabled status stands.
  wanted.eCheekLift = {7, 99};
  EXPECT_EQ(fw::ParamUpdate(&current, wanted, 0, 1), 0);
  EXPECT_EQ(current.eSkinSoften.lStatus, QNV_FEATURE_ENABLE);
  EXPECT_EQ(current.eSkinSoften.lLevel, 70);
  EXPECT_EQ(current.eSkinBright.lLevel, 30);  // a negative level keeps the engine's
  EXPECT_EQ(current.eSkinBright.lRuddy, 20);
  EXPECT_EQ(current.eFoundation.u32Color, 0x99C5EAu);  // a colour with the top bit set counts as negative
  EXPECT_EQ(current.eFoundation.lLevel, 10);
  EXPECT_EQ(current.eSlenderFace.lStatus, QNV_FEATURE_DISABLE);
  EXPECT_EQ(current.eSlenderFace.lLevel, 30);  // levels only pass with both statuses 1
  EXPECT_EQ(current.eCheekLift.lStatus, QNV_FEATURE_DISABLE);
  EXPECT_EQ(log.Count("---- 2 Enable eSkinSoften!"), 1);
  // A status of 0, as in every field that wanted leaves unset, is reported as undefined and
  // changes nothing.
  EXPECT_EQ(log.Count("---- 1 Undefined eEyeBright. Def Parameter Used!"), 1);
  EXPECT_EQ(log.Count("----11 Warning: eCheekLift wrong new status will be skiped!"), 1);
  EXPECT_EQ(log.Count("---- 5, Final eShapeStrength=00000002,level=50"), 1);
  // The final lines print the merged record, not the request: the kept colour appears next to the
  // new level.
  EXPECT_EQ(log.Count("---- 4, Final eFoundation=00000001,color=99c5ea,level=10"), 1);
  EXPECT_EQ(log.Count("----12, Final eSlenderFace=00000002,Level=30"), 1);
}

TEST(FeatureParams, UnavailableEffectsCannotBeEnabled) {
  LogCapture log;
  QNV_PARAM current = AfterReset(16, false);
  QNV_PARAM wanted{};
  wanted.eNoseHighlight = {QNV_FEATURE_ENABLE, 80};
  fw::ParamUpdate(&current, wanted, 0, 1);
  EXPECT_EQ(current.eNoseHighlight.lStatus, QNV_FEATURE_UNSUPPORT);
  // A refused request leaves the level alone too: 50 stays, not 80.
  EXPECT_EQ(current.eNoseHighlight.lLevel, 50);
  EXPECT_EQ(log.Count("---- 8 Warning: eNoseHighlight Unsupport! Can't Enable it!"), 1);

  QNV_PARAM invalid = AfterReset(95, true);
  // Clears the nose request, so that the eye request is the only one in the second merge.
  wanted = QNV_PARAM{};
  wanted.eEyeEnlargment = {QNV_FEATURE_ENABLE, 80};
  fw::ParamUpdate(&invalid, wanted, 0, 1);
  EXPECT_EQ(invalid.eEyeEnlargment.lStatus, QNV_FEATURE_INVALID);
  EXPECT_EQ(log.Count("---- 9 Warning: eEyeEnlargment Invalid! Can't Enable it!"), 1);
}

TEST(FeatureParams, ACountOfZeroRunsToTheLastFace) {
  LogCapture log;
  QNV_PARAM current = AfterReset(95);
  const QNV_PARAM wanted{};
  fw::ParamUpdate(&current, wanted, 2, 0);
  // Starting at face 2 with 32 faces, 2 to 31 make 30 lines.
  EXPECT_EQ(log.Count("Update Param Face("), 30);
  EXPECT_EQ(log.Count("Update Param Face(31)"), 1);
  // Logged once per call, not once per face.
  EXPECT_EQ(log.Count("Final Param as following"), 1);
  // A range that runs past the engine's faces stops at the last one.
  fw::ParamUpdate(&current, wanted, 30, 1000);
  // The log keeps the first call's 30 lines; faces 30 and 31 add two.
  EXPECT_EQ(log.Count("Update Param Face("), 32);
}

}  // namespace
