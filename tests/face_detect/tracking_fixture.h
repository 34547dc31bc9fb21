// A tracking context and track table over plain test buffers, without cascades, for the engine's stages.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "face_detect/tracking/context.h"

namespace portiva::face_detect::testing {

// Builds the context, track table and result record that a tracking stage works on, over memory
// the object owns. The constructor zeroes both structures, sets steps and areas from the two
// sizes, creates the images and then carves one int32 array into per-track blocks. Tests then add
// tracks and overwrite the public fields they care about before they call a stage. ctx and tracks
// hold raw pointers into this object, and ctx.pFaceRes points at the member res, so the fixture
// must stay at its address and outlive their use.
class TrackingFixture {
 public:
  // A frame of `width` x `height` seen at a detection size of dw x dh, for up to `maxFace` tracks.
  TrackingFixture(int32_t width, int32_t height, int32_t dw, int32_t dh, int32_t maxFace = 4) {
    // ctx and tracks have no initialisers, so the zeroing has to come before any field is set.
    // What is not set below stays zero, lTrackCount included.
    std::memset(&ctx, 0, sizeof(ctx));
    std::memset(&tracks, 0, sizeof(tracks));
    ctx.lMaxFace = maxFace;
    ctx.lOutNumber = maxFace;
    ctx.lOrientCode = 1;
    ctx.lFormat = 0x801;
    ctx.bFullDetect = 1;
    // Steps are fixed point with 1024 as one to one, rounded to nearest: a width of 64 seen at 32
    // gives (65536 + 16) / 32 = 2048, and the inverse is 512.
    ctx.lFullStep = (width * 1024 + dw / 2) / dw;
    ctx.lFullStepInv = (dw * 1024 + width / 2) / width;
    ctx.lCropStep = ctx.lCropStepInv = 1024;
    ctx.lMidStep = 1536;
    ctx.lMidStepInv = 683;
    ctx.rcTrackArea[2] = width - 1;
    ctx.rcTrackArea[3] = height - 1;
    // Half sizes round up, so an odd detection width of 33 still gets 17 columns.
    const int32_t hw = (dw + 1) >> 1;
    const int32_t hh = (dh + 1) >> 1;
    ctx.pInputImg = Image(width, height, 0);
    ctx.pDetImg = Image(dw, dh, 0);
    ctx.pDetU = Image(hw, hh, 128);
    ctx.pDetV = Image(hw, hh, 128);
    ctx.pFullY = Image(dw, dh, 0);
    ctx.pFullU = Image(hw, hh, 128);
    ctx.pFullV = Image(hw, hh, 128);
    ctx.pStretchImg = Image(dw, dh, 0);
    ctx.pAuxImg = Image(dw, dh, 0);
    ctx.pSearchMask = Image(hw, hh, 1);
    ctx.pWinSumImg = Image16(38, 40);
    ctx.pSqSumImg = Image(1024, 1, 0);
    // The blocks ahead of pHist use 30 of the 40 words per track. lScratchHist starts where pHist
    // ends, so an added block must still leave kHistBins words behind it.
    arrays_.assign(static_cast<size_t>(maxFace) * 40 + kHistBins + static_cast<size_t>(maxFace) * kHistSlotWords, 0);
    int32_t* p = arrays_.data();
    auto take = [&](int32_t words) {
      int32_t* block = p;
      p += static_cast<size_t>(words) * static_cast<size_t>(maxFace);
      return block;
    };
    tracks.plSize = take(1);
    tracks.prcRect = reinterpret_cast<int32_t(*)[4]>(take(4));
    tracks.plState = take(1);
    tracks.plSizeVel = take(1);
    tracks.plHits = take(1);
    tracks.plCx = take(1);
    tracks.plCxVel = take(1);
    tracks.plCy = take(1);
    tracks.plCyVel = take(1);
    tracks.plCascade = take(1);
    tracks.plObs = reinterpret_cast<int32_t(*)[6]>(take(6));
    tracks.prcOut = reinterpret_cast<int32_t(*)[4]>(take(4));
    tracks.plHold = take(1);
    tracks.plConfirmed = take(1);
    tracks.plHistSlot = take(1);
    tracks.plSlotUsed = take(1);
    tracks.plDark = take(1);
    tracks.plAux1 = take(1);
    tracks.plAux2 = take(1);
    tracks.pHist = take(kHistSlotWords);
    tracks.lScratchHist = p;
    tracks.lSmoothPos = 870;
    tracks.lSmoothVel = 409;
    rects_.assign(static_cast<size_t>(maxFace) * 4, 0);
    res.rects = rects_.data();
    ctx.pFaceRes = &res;
  }

  // A confirmed track in slot i with an inclusive rectangle, found this frame.
  void AddTrack(int32_t i, int32_t l, int32_t t, int32_t r, int32_t b, int32_t hits = 1) {
    tracks.prcRect[i][0] = l;
    tracks.prcRect[i][1] = t;
    tracks.prcRect[i][2] = r;
    tracks.prcRect[i][3] = b;
    tracks.plState[i] = 1;
    tracks.plHits[i] = hits;
    tracks.plConfirmed[i] = 1;
    // The count is the highest slot used plus one: adding slot 2 first gives 3, with slots 0 and 1
    // still zero. i must be below maxFace, as nothing checks it.
    if (tracks.lTrackCount <= i) tracks.lTrackCount = i + 1;
  }

  static void Fill(qfImage* image, uint8_t value) {
    for (int32_t y = 0; y < image->height; ++y) {
      std::memset(image->data + static_cast<ptrdiff_t>(y) * image->widthStep, value,
                  static_cast<size_t>(image->widthStep));
    }
  }
  static uint8_t& At(qfImage* image, int32_t x, int32_t y) {
    return image->data[static_cast<ptrdiff_t>(y) * image->widthStep + x];
  }

  QMFPQF_CTX ctx;
  QMFPQF_TRACKS tracks;
  QFT_FACERES res{};

 private:
  qfImage* Image(int32_t w, int32_t h, uint8_t value) {
    auto& image = images_.emplace_back(std::make_unique<Owned>());
    // Rows are padded to a multiple of four bytes, so a width of 38 gets a pitch of 40.
    const int32_t pitch = (w + 3) & ~3;
    image->pixels.assign(static_cast<size_t>(pitch) * static_cast<size_t>(h), value);
    image->header = {28, w, h, 8, 1, pitch, image->pixels.data()};
    return &image->header;
  }
  qfImage* Image16(int32_t w, int32_t h) {
    auto& image = images_.emplace_back(std::make_unique<Owned>());
    const int32_t pitch = ((16 * w + 31) / 32) * 4;
    image->pixels.assign(static_cast<size_t>(pitch) * static_cast<size_t>(h), 0);
    image->header = {28, w, h, 0x80000010u, 1, pitch, image->pixels.data()};
    return &image->header;
  }
  struct Owned {
    qfImage header{};
    std::vector<uint8_t> pixels;
  };
  // Each image has its own heap block, so the header pointers already handed out stay valid when
  // this vector grows.
  std::vector<std::unique_ptr<Owned>> images_;
  std::vector<int32_t> arrays_;
  std::vector<int32_t> rects_;
};

}  // namespace portiva::face_detect::testing
