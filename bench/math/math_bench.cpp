// Costs of the math operations that run per object or per vertex every frame.
#include <benchmark/benchmark.h>

#include "engine/math/math.h"

namespace lurk::engine {
namespace {

void BM_MatrixMultiply(benchmark::State& state) {
    Matrix4x4 a = Matrix4x4::trs({1, 2, 3}, Quaternion::euler(10, 20, 30), {1, 2, 1});
    Matrix4x4 b = Matrix4x4::perspective(60, 1.5f, 0.1f, 100);
    // The inputs are built before this loop, so only the operation inside it is timed.
    for (auto _ : state) {
        // Makes the compiler assume that a may have changed, so the product is computed anew in
        // each iteration instead of once ahead of the loop.
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b * a);
    }
}
// No iteration count is set, so the library repeats the loop until the timing is stable.
BENCHMARK(BM_MatrixMultiply);

void BM_MatrixInverse(benchmark::State& state) {
    // The perspective factor makes the product non-affine, so a shortcut for affine matrices could
    // not invert it.
    Matrix4x4 m = Matrix4x4::perspective(60, 1.5f, 0.1f, 100) *
                  Matrix4x4::trs({1, 2, 3}, Quaternion::euler(10, 20, 30), {1, 2, 1});
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(m.inverse());
    }
}
BENCHMARK(BM_MatrixInverse);

void BM_Trs(benchmark::State& state) {
    Vector3 position{1, 2, 3};
    Quaternion rotation = Quaternion::euler(10, 20, 30);
    for (auto _ : state) {
        benchmark::DoNotOptimize(position);
        benchmark::DoNotOptimize(Matrix4x4::trs(position, rotation, Vector3::one()));
    }
}
BENCHMARK(BM_Trs);

void BM_MultiplyPoint(benchmark::State& state) {
    Matrix4x4 m = Matrix4x4::perspective(60, 1.5f, 0.1f, 100);
    Vector3 p{0.5f, -0.25f, -4.0f};
    for (auto _ : state) {
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(m.multiplyPoint(p));
    }
}
BENCHMARK(BM_MultiplyPoint);

void BM_EulerRoundTrip(benchmark::State& state) {
    // No angle is at 90 degrees, where extracting Euler angles degenerates.
    Vector3 e{30, 45, 60};
    for (auto _ : state) {
        benchmark::DoNotOptimize(e);
        benchmark::DoNotOptimize(Quaternion::euler(e).eulerAngles());
    }
}
BENCHMARK(BM_EulerRoundTrip);

void BM_QuaternionSlerp(benchmark::State& state) {
    Quaternion a = Quaternion::euler(10, 20, 30), b = Quaternion::euler(-40, 130, -10);
    float t = 0.3f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t);
        benchmark::DoNotOptimize(slerp(a, b, t));
    }
}
BENCHMARK(BM_QuaternionSlerp);

void BM_LookRotation(benchmark::State& state) {
    // Not unit length (the square root of 14, about 3.74) and not parallel to the y axis.
    Vector3 forward{1, 2, 3};
    for (auto _ : state) {
        benchmark::DoNotOptimize(forward);
        benchmark::DoNotOptimize(Quaternion::lookRotation(forward));
    }
}
BENCHMARK(BM_LookRotation);

void BM_VectorSlerp(benchmark::State& state) {
    // The dot product is 0, so the vectors are 90 degrees apart, neither parallel nor opposite;
    // their lengths differ too, 1 against about 3.61.
    Vector3 a{1, 0, 0}, b{0, 2, 3};
    float t = 0.3f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t);
        benchmark::DoNotOptimize(slerp(a, b, t));
    }
}
BENCHMARK(BM_VectorSlerp);

}  // namespace
}  // namespace lurk::engine

BENCHMARK_MAIN();
