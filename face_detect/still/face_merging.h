// How the still detector turns windows into faces: candidates of one rotation are grouped by position and size,
// groups are merged into the face list (matching the faces there, swallowed around them, admitted by the output
// priority), and the face list becomes the result with orientation codes.
#pragma once

#include <cstdint>

#include "face_detect/still/still_engine.h"

namespace portiva::face_detect {

// 1 when two candidates show one face (the tracking engine's rule).
int32_t FDIsSameFace(const QFD_CANDIDATE* a, const QFD_CANDIDATE* b);

// Moves rotation r's candidates into groups of two or more (means of their windows); single windows go back.
void FDGroupCandidates(hMemMgr mem, qfSeq* candidates, qfSeq* groups, int32_t r, qfSeq* scratch);

// Merges rotation r's groups into the face list; see the exported FDGroupSeqEleandDataAssociation for the result.
int32_t FDMergeGroupsToFaces(QFD_FACELIST* list, QFD_ENGINE* engine, qfSeq* groups, qfSeq* scratch, hMemMgr mem,
                             QFD_FACERES* result, QFD_FACEPROC callback, void* param);

// The face list as a result: rectangles clamped to the image (or detection image), squared for the upright
// rotations, with their orientation codes; at most the output limit.
void fpqf_qfFDExpSmooth(QFD_FACERES* result, QFD_FACELIST* list, const QFD_ENGINE* engine);

// The square of half-side ((r - l + 1) >> 1) x scale about the rectangle's rounded-up centre.
void ResizeRectangle(int32_t* out, int32_t l, int32_t t, int32_t r, int32_t b, float scale);

// The orientation code of a face kind, and whether its rectangle is squared.
int32_t OrientCodeOfKind(int32_t kind, bool* squared);

// Appends a group to the face list as an unconfirmed face; returns its index.
int32_t AppendFace(QFD_FACELIST* list, const QFD_CANDIDATE& g);

// Sets the skin mask to 0 under the square (x, y, side) of detection pixels.
void BlankSquare(qfImage* mask, int32_t x, int32_t y, int32_t side);

// Compacts the first `span` entries of the face list (filling holes from the end) and sets its count.
void MoveTrackHist(QFD_FACELIST* list, int32_t span);

// The newest record of seq paired with an earlier one of the same face (numbered from the engine's group id).
int32_t FDGroupSeqElement(hMemMgr mem, qfSeq* seq, QFD_ENGINE* engine, QFD_CANDIDATE* out);

}  // namespace portiva::face_detect
