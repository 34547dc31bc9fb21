// The engine's life, its switches and getters, and the process-wide log sink.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/engine/engine.h"
#include "log_capture.h"
#include "portiva/framework.h"

namespace fw = portiva::framework;
using fw::test::LogCapture;

namespace {

// Follows an engine from creation to release, on the heap or over a pool, and checks its defaults,
// its switches, its version getters and the codes for null arguments. The tests look behind the
// handle with EngineOf to compare what was stored. The log sinks and the timer belong to the
// process and not to an engine, so a test that sets one has to put null back before it ends;
// LogCapture does so in its destructor, and must be made before the calls whose lines it counts.
TEST(Lifecycle, CreateOnTheHeapUsesTheBuiltInModel) {
  LogCapture log;
  QNV_HANDLE handle = nullptr;
  ASSERT_EQ(QNV_Create(nullptr, nullptr, &handle), 0);
  ASSERT_NE(handle, nullptr);
  const fw::Engine* engine = fw::EngineOf(handle);
  EXPECT_EQ(engine->config.pModelData, QFM_BUILTIN_MODEL);
  EXPECT_EQ(engine->config.lModelBytes, QFM_BUILTIN_MODEL_BYTES);
  EXPECT_EQ(engine->max_faces, 32);
  EXPECT_EQ(engine->multi_thread, 1);
  EXPECT_NE(engine->key_points, nullptr);
  EXPECT_EQ(QNV_GetMemMgr(handle), nullptr);
  EXPECT_EQ(log.Count("=============QNV_Create============"), 1);
  EXPECT_EQ(log.Count("----fot_create done!"), 1);
  EXPECT_EQ(log.Count("Nivelle - "), 1);
  EXPECT_EQ(QNV_Release(handle), 0);
  // Releasing a null handle succeeds, so clean-up code need not test for one.
  EXPECT_EQ(QNV_Release(nullptr), 0);
}

TEST(Lifecycle, CreateWithARecordTakesItsModel) {
  // The engine keeps this very pointer, as the check below shows, so the model bytes have to live
  // as long as the engine does.
  static const uint8_t model[8] = {};
  const QNV_CONFIG config = {0, 0, model, 8, nullptr};
  QNV_HANDLE handle = nullptr;
  ASSERT_EQ(QNV_Create(nullptr, &config, &handle), 0);
  EXPECT_EQ(fw::EngineOf(handle)->config.pModelData, model);
  EXPECT_EQ(fw::EngineOf(handle)->config.lModelBytes, 8);
  QNV_Release(handle);
}

TEST(Lifecycle, PoolsTooSmall) {
  std::vector<uint8_t> tiny(256);
  // Starts as a made-up non-null value, so the null found afterwards proves that the failed create
  // cleared it.
  QNV_HANDLE handle = reinterpret_cast<QNV_HANDLE>(1);
  EXPECT_EQ(QNV_Create(MMemMgrCreate(tiny.data(), 256), nullptr, &handle), -201);
  EXPECT_EQ(handle, nullptr);

  // Room for the record but not the landmark tracker: the half-made engine is handed out and taken back.
  std::vector<uint8_t> small(sizeof(fw::Engine) + 4096);
  hMemMgr pool = MMemMgrCreate(small.data(), static_cast<uint32_t>(small.size()));
  // Unlike the -201 case, this failure leaves a handle behind. A caller must look at the handle as
  // well as the code, and release it.
  EXPECT_EQ(QNV_Create(pool, nullptr, &handle), -1);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(QNV_Release(handle), 0);
}

TEST(Lifecycle, SwitchesAndGetters) {
  EXPECT_EQ(QNV_EnableNoOutlineProcess(nullptr, 1), -2);
  EXPECT_EQ(QNV_EnableMultiThread(nullptr, 0), -2);
  EXPECT_EQ(QNV_EnableIrisDetectInAdvance(nullptr, 1), -2);
  EXPECT_EQ(QNV_GetConfigVersion(nullptr), nullptr);
  EXPECT_EQ(QNV_GetModelName(nullptr, nullptr), nullptr);
  EXPECT_EQ(QNV_PostCreate(nullptr, nullptr, 0x10300, 16, 4), -2);

  QNV_HANDLE handle = nullptr;
  ASSERT_EQ(QNV_Create(nullptr, nullptr, &handle), 0);
  LogCapture log;
  // The value is stored as given, 7 and not 1, and the log line repeats it.
  EXPECT_EQ(QNV_EnableNoOutlineProcess(handle, 7), 0);
  EXPECT_EQ(fw::EngineOf(handle)->no_outline, 7);
  EXPECT_EQ(QNV_EnableMultiThread(handle, 0), 0);
  EXPECT_EQ(fw::EngineOf(handle)->multi_thread, 0);
  EXPECT_EQ(log.Count("=============QNV_EnableNoOutlineProcess 7============"), 1);
  EXPECT_EQ(QNV_GetConfigData(handle), &fw::EngineOf(handle)->config_data);

  // The letters at the end carry no terminating zero, yet the version reads back as the string
  // Rose.
  const uint8_t style[] = {29, 0, 0, 0, 4, 0, 0, 0, 'R', 'o', 's', 'e'};
  QNV_PARAM param;
  EXPECT_EQ(QNV_LoadParamFromConfig(handle, &param, style, sizeof(style)), 0);
  EXPECT_STREQ(QNV_GetConfigVersion(handle)->pcVersion, "Rose");
  EXPECT_EQ(QNV_LoadParamFromConfig(nullptr, &param, style, sizeof(style)), -4);
  EXPECT_EQ(QNV_LoadParamFromConfig(handle, nullptr, style, sizeof(style)), -4);
  // Null data is fine when its length is 0; with a length of 8 it is refused with -1508. A null
  // handle or parameter record gives -4 instead.
  EXPECT_EQ(QNV_LoadParamFromConfig(handle, &param, nullptr, 0), 0);
  EXPECT_EQ(QNV_LoadParamFromConfig(handle, &param, nullptr, 8), -1508);
  EXPECT_STREQ(QNV_GetModelName(handle, &fw::EngineOf(handle)->templates[0]), "");

  EXPECT_NE(QNV_GetIntegrateVersion(nullptr)->pcVersion, nullptr);
  const QVERSION* outline = QNV_GetOutlineVersion();
  // Both calls return the same address, so the record is not made anew for a caller and is not the
  // caller's to free.
  EXPECT_EQ(outline, QNV_GetOutlineVersion());
  EXPECT_STREQ(outline->pcVersion, FOT_GetVersion()->Version);
  EXPECT_STREQ(QNV_GetFaceTrackingVersion()->pcVersion, Quorvel_Face_Tracking_GetVersion()->Version);
  EXPECT_NE(QNV_GetKelvoVersion()->pcVersion, nullptr);
  EXPECT_EQ(QNV_Release(handle), 0);
}

// Its address is also the user value given to QNV_SetPrintfEx, which lets the sink check that the
// value comes back unchanged.
std::vector<std::string> g_ex_lines;
void CollectEx(const char* text, void* value) {
  g_ex_lines.emplace_back(text);
  EXPECT_EQ(value, &g_ex_lines);
}

TEST(LogSink, CutsLongLinesAndPrefersTheOneArgumentSink) {
  g_ex_lines.clear();
  QNV_SetPrintfEx(&CollectEx, &g_ex_lines);
  {
    // While this object lives both sinks are set, and only the one-argument sink gets the line.
    // The end of the block clears that sink, and the next line then reaches CollectEx.
    LogCapture log;
    qnvJPrintf("%s", std::string(2000, 'x').c_str());
    ASSERT_EQ(log.lines().size(), 1u);
    // A line of 2000 characters is cut to 1023, not split in two or dropped.
    EXPECT_EQ(log.lines()[0].size(), 1023u);
  }
  EXPECT_TRUE(g_ex_lines.empty());
  qnvJPrintf("to %d", 5);
  ASSERT_EQ(g_ex_lines.size(), 1u);
  EXPECT_EQ(g_ex_lines[0], "to 5");
  QNV_SetPrintfEx(nullptr, nullptr);
  // Without a timer the current time is 0; the host supplies the clock, and clearing it below
  // keeps 1234 from reaching later tests.
  EXPECT_EQ(qnvJGetCurrentTime(), 0u);
  QNV_SetTimer([]() -> uint32_t { return 1234; });
  EXPECT_EQ(qnvJGetCurrentTime(), 1234u);
  QNV_SetTimer(nullptr);
}

}  // namespace
