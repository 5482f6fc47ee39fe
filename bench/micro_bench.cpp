// Micro-benchmarks with Google Benchmark, in the real window with the real driver: the trackball's
// two hot functions, regenerating the camera label against uploading the same pixels alone, and
// a whole frame with the overlay (no label changed) against the same frame without it.
// Prints Google Benchmark's table, then "RESULT name_min|_median|_max value" lines (nanoseconds,
// over five repetitions) for bench/run.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "harness/StartUp.h"
#include "platform/Date.h"
#include "text/GLString.h"
#include "trackball/trackball.h"
#include "view/BasicOpenGLView.h"

namespace {

BasicOpenGLView* gView = nullptr;

void BM_rollToTrackball(benchmark::State& state) {
    startTrackball(100, 100, 0, 0, 640, 480);
    float rot[4] = {0, 0, 0, 0};
    int64_t x = 101;
    for (auto _ : state) {
        rollToTrackball(x, 140, rot);
        benchmark::DoNotOptimize(rot);
        x = x == 500 ? 101 : x + 1;
    }
}
BENCHMARK(BM_rollToTrackball);

void BM_addToRotationTrackball(benchmark::State& state) {
    float dA[4] = {0.3f, 0.0f, 1.0f, 0.0f};
    float A[4] = {30.0f, 0.6f, 0.8f, 0.0f};
    for (auto _ : state) {
        addToRotationTrackball(dA, A);
        benchmark::DoNotOptimize(A);
    }
}
BENCHMARK(BM_addToRotationTrackball);

void BM_CameraLabelRegeneration(benchmark::State& state) {
    GLString* label = gView->camStringTex.get();
    auto text = label->string();
    for (auto _ : state) {
        label->setString(text);
        label->genTexture();
        glFinish();
    }
}
BENCHMARK(BM_CameraLabelRegeneration);

void BM_CameraLabelUploadAlone(benchmark::State& state) {
    GLString* label = gView->camStringTex.get();
    label->genTexture();
    int w = int(label->texSize().width), h = int(label->texSize().height);
    std::vector<unsigned char> pixels(size_t(w) * h * 4, 128);
    GLuint name = label->texName();
    for (auto _ : state) {
        glPushAttrib(GL_TEXTURE_BIT);
        glBindTexture(GL_TEXTURE_RECTANGLE, name);
        glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels.data());
        glPopAttrib();
        glFinish();
    }
    label->setString(label->string());
}
BENCHMARK(BM_CameraLabelUploadAlone);

void frame(benchmark::State& state, bool overlay) {
    gView->fInfo = overlay;
    gView->fAnimate = true;
    gView->drawRect(gView->bounds());  // labels generated once
    for (auto _ : state) {
        gView->drawRect(gView->bounds());
        glFinish();
    }
}
void BM_FrameWithOverlay(benchmark::State& state) {
    frame(state, true);
}
void BM_FrameWithoutOverlay(benchmark::State& state) {
    frame(state, false);
}
BENCHMARK(BM_FrameWithOverlay)->MinTime(1.0);
BENCHMARK(BM_FrameWithoutOverlay)->MinTime(1.0);

class ResultReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // Each repetition's time; the median of them is Google Benchmark's own aggregate.
        for (const Run& run : runs) {
            std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Iteration)
                repetitions[name].push_back(run.GetAdjustedRealTime());
            else if (run.aggregate_name == "median")
                medians[name] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, std::vector<double>> repetitions;  // nanoseconds
    std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
    // The clock stands still, so the frames change no label and nothing fades.
    platform::Date::setNowForTesting(1.0e9);
    std::string error;
    int qtArgc = 1;
    platform::Application* app = harness::startApplication(qtArgc, argv, &error);
    if (!app) {
        std::fprintf(stderr, "micro_bench: %s\n", error.c_str());
        return 1;
    }
    gView = harness::mainView();
    platform::Date::setNowForTesting(1.0e9 + 1000.0);
    gView->drawRect(gView->bounds());

    // Frames on a software renderer vary from run to run: five repetitions, their median.
    std::vector<char*> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=5";
    args.insert(args.begin() + 1, repetitions);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    ResultReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (auto& [name, times] : reporter.repetitions) {
        auto [low, high] = std::minmax_element(times.begin(), times.end());
        std::printf("RESULT %s_min %.2f\nRESULT %s_median %.2f\nRESULT %s_max %.2f\n", name.c_str(),
                    *low, name.c_str(), reporter.medians[name], name.c_str(), *high);
    }
    app->unload();
    return 0;
}
