// evaluate_top_engine: the library measured and looked at through its exported calls, as a camera app uses it.
//
//   evaluate_top_engine roads --data /work/shared/data/eval [--draw DIR]    detection and landmarks, both roads
//   evaluate_top_engine gallery --photos /work/shared/data/eval/photos --out DIR   the twelve effects
//   evaluate_top_engine flicker ORIGINAL.y4m BEAUTIFIED.y4m [--frames DIR]         a beautified clip's flicker
//
// beautify_clips.sh beside this file beautifies the evaluation clips with the sample host and runs the third on each.
#include <CLI/CLI.hpp>

#include "flicker.h"
#include "gallery.h"
#include "roads.h"

int main(int argc, char** argv) {
  namespace ev = portiva::evaluate;
  CLI::App app{"Measures and draws the library through the top engine and the framework interface"};
  app.require_subcommand(1);

  ev::RoadOptions roads;
  roads.data = "/work/shared/data/eval";
  bool capture_only = false;
  CLI::App* r = app.add_subcommand("roads", "found faces and key-point errors of the capture and preview roads");
  r->add_option("--data", roads.data, "the evaluation folder");
  r->add_option("--draw", roads.draw, "draw a few pictures per group with their faces and key points here");
  r->add_option("--threads", roads.threads, "pictures measured at once");
  r->add_option("--limit", roads.limit, "pictures per set, 0 for all");
  r->add_option("--preview-frames", roads.preview_frames, "frames a fresh preview stream sees of each picture");
  r->add_flag("--capture-only", capture_only, "skip the preview road");

  ev::GalleryOptions gallery;
  gallery.photos = "/work/shared/data/eval/photos";
  CLI::App* g = app.add_subcommand("gallery", "a contact sheet of the twelve effects per photograph");
  g->add_option("--photos", gallery.photos, "a folder of portraits");
  g->add_option("--out", gallery.out, "where the sheets go")->required();
  g->add_option("--level", gallery.level, "level of every effect")->check(CLI::Range(0, 100));
  g->add_option("--shrink", gallery.shrink, "average the tiles down by this factor (1: full resolution)");

  ev::FlickerOptions flicker;
  CLI::App* f = app.add_subcommand("flicker", "frame-to-frame movement of the library's change to the face");
  f->add_option("original", flicker.original, "the clip as Y4M")->required();
  f->add_option("beautified", flicker.beautified, "the clip after the preview road, as Y4M")->required();
  f->add_option("--frames", flicker.frames, "write the frames around the worst movement here");

  CLI11_PARSE(app, argc, argv);
  if (r->parsed()) {
    roads.preview = !capture_only;
    return ev::MeasureRoads(roads);
  }
  if (g->parsed()) return ev::DrawGallery(gallery);
  return ev::MeasureFlicker(flicker);
}
