// OpenCV's Pannini remap at 1920 x 1080 (A = 2, B = 1, bilinear, the maps built once), on one
// thread and on 15, beside our Pannini composition of the same size in bench_projection_opencv's
// own run (BM_Composition1080p/2 and BM_PlainBlit1080p come from orvix_bench.cpp, linked in).
// Built only where OpenCV is installed; nothing else in the tree uses it.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching/detail/warpers.hpp>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct PanniniRemap {
    cv::Mat source = cv::Mat(kHeight, kWidth, CV_8UC4);
    cv::Mat mapX, mapY;
    cv::Mat destination;

    PanniniRemap() {
        for (int y = 0; y < kHeight; ++y) {
            auto* row = source.ptr<cv::Vec4b>(y);
            for (int x = 0; x < kWidth; ++x) {
                row[x] = cv::Vec4b(static_cast<uchar>(x * 255 / kWidth), static_cast<uchar>(y * 255 / kHeight),
                                   static_cast<uchar>((x ^ y) & 0xff), 255);
            }
        }
        // A 90-degree horizontal field of view, the camera looking straight ahead.
        const float focal = kWidth / 2.0f;
        cv::Mat K = (cv::Mat_<float>(3, 3) << focal, 0, kWidth / 2.0f, 0, focal, kHeight / 2.0f, 0, 0, 1);
        cv::Mat R = cv::Mat::eye(3, 3, CV_32F);
        cv::detail::PaniniWarper warper(focal, 2.0f, 1.0f);
        cv::Mat builtX, builtY;
        warper.buildMaps(source.size(), K, R, builtX, builtY);
        // The warper's own output size depends on the projection; the maps are resampled once
        // to exactly 1920 x 1080, so that the remap writes the same number of pixels as ours.
        cv::resize(builtX, mapX, source.size(), 0, 0, cv::INTER_LINEAR);
        cv::resize(builtY, mapY, source.size(), 0, 0, cv::INTER_LINEAR);
        cv::convertMaps(mapX.clone(), mapY.clone(), mapX, mapY, CV_16SC2);
    }
};

void BM_OpenCVPanniniRemap1080p(benchmark::State& state) {
    static PanniniRemap remap;
    const int before = cv::getNumThreads();
    cv::setNumThreads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        cv::remap(remap.source, remap.destination, remap.mapX, remap.mapY, cv::INTER_LINEAR,
                  cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(remap.destination.data);
    }
    cv::setNumThreads(before);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.SetLabel(std::to_string(state.range(0)) + " thread(s)");
}
BENCHMARK(BM_OpenCVPanniniRemap1080p)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
