// A general-purpose peer on the same sweep: an affine warp, nearest
// neighbour, one thread, pixels outside the picture left as they were.
// It rounds once where the renderer rounds each term, so its frames differ;
// "agree" is the share of pixels that come out the same.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "bench_main.h"
#include "bench_sweep.h"
#include "gfx/gfx.h"
#include "gfx/rotate_paths.h"

namespace {

// The destination-to-source map of one frame, in whole-picture coordinates,
// half a pixel back: the warp rounds to the nearest pixel, the renderer down.
cv::Mat inverseMap(bench::Frame f) {
  const double c = cosTab[255 - f.angle] / 1024.0, s = sinTab[255 - f.angle] / 1024.0;
  const double zoom = scaleTab[f.scale] / 1024.0;
  cv::Mat map(2, 3, CV_64F);
  map.at<double>(0, 0) = zoom * c;
  map.at<double>(0, 1) = -zoom * s;
  map.at<double>(0, 2) = 160 - zoom * (c * 160 - s * 100) - 0.5;
  map.at<double>(1, 0) = zoom * s;
  map.at<double>(1, 1) = zoom * c;
  map.at<double>(1, 2) = 100 - zoom * (s * 160 + c * 100) - 0.5;
  return map;
}

void BM_RenderSweepOpenCV(benchmark::State& state) {
  gfxInitTables();
  cv::setNumThreads(1);
  const auto sweep = bench::demoSweep();
  auto picture = bench::detailedPicture();
  std::vector<std::uint8_t> screen(64000, 0), expected(64000, 0);
  const cv::Mat source(200, 320, CV_8UC1, picture.data());
  cv::Mat destination(200, 320, CV_8UC1, screen.data());
  std::vector<cv::Mat> maps;
  for (const bench::Frame f : sweep) maps.push_back(inverseMap(f));
  constexpr int kFlags = cv::INTER_NEAREST | cv::WARP_INVERSE_MAP;

  double same = 0, compared = 0;
  for (std::size_t i = 0; i < sweep.size(); i += 16) {
    std::fill(screen.begin(), screen.end(), 0);
    std::fill(expected.begin(), expected.end(), 0);
    cv::warpAffine(source, destination, maps[i], destination.size(), kFlags,
                   cv::BORDER_TRANSPARENT);
    rotatePlain(picture.data(), expected.data(), sweep[i].angle, sweep[i].scale);
    for (int p = 0; p < 64000; ++p) same += screen[p] == expected[p];
    compared += 64000;
  }

  for (auto _ : state) {
    for (const cv::Mat& map : maps) {
      cv::warpAffine(source, destination, map, destination.size(), kFlags, cv::BORDER_TRANSPARENT);
      benchmark::DoNotOptimize(screen.data());
      benchmark::ClobberMemory();
    }
  }
  bench::reportSweep(state, sweep.size(), same / compared);
}
BENCHMARK(BM_RenderSweepOpenCV)->Unit(benchmark::kMillisecond);

}  // namespace
