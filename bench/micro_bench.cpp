// Micro-benchmarks with Google Benchmark, in the real window with the real driver: the trackball's
// two hot functions, regenerating the camera label (with the same text, and with a new text each
// time) against uploading the same pixels alone and against the same label drawn directly with
// Qt's painter (the floor of any Qt program that makes such a label), and a whole frame with the
// overlay (no label changed) against the same frame without it. The floor is Qt itself, so this
// file reaches Qt directly.
// Prints Google Benchmark's table, then "RESULT name_min|_median|_max value" lines (nanoseconds,
// over five repetitions) for bench/run.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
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

// The camera label's text with the aperture of the nth step: a new text each time, of the
// same length, as the wheel makes them.
std::string cameraText(int64_t n) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Camera at (%0.1f, %0.1f, %0.1f) looking at (%0.1f, %0.1f, %0.1f) with %0.1f "
                  "aperture",
                  0.0, 0.0, -10.0, -0.0, -0.0, 10.0, 40.0 + double(n % 500) * 0.1);
    return text;
}

void BM_CameraLabelNewText(benchmark::State& state) {
    GLString* label = gView->camStringTex.get();
    auto text = label->string();
    int64_t n = 0;
    for (auto _ : state) {
        label->setString(cameraText(n++), gView->stanStringAttrib.get());
        label->genTexture();
        glFinish();
    }
    label->setString(text);
    label->genTexture();
}
BENCHMARK(BM_CameraLabelNewText);

// The floor: the camera label's steps written directly with Qt, as a careful Qt program would make
// it: a premultiplied image at 72 dots per inch, the rounded box's path filled, its border's
// outline filled (path and outline made once: a one-pixel pen would hand each stroke to the raster
// engine's thread pool, several times slower), the text drawn, the image's bytes uploaded into a
// texture as they are. With a new text the floor also measures it, as a label whose box fits its
// text must before it makes the image (the camera's texts keep their width, so path and texture
// stay).
void qtLabelFloor(benchmark::State& state, bool newText) {
    GLString* label = gView->camStringTex.get();
    platform::Size frame = label->frameSize();
    int w = int(std::ceil(frame.width)), h = int(std::ceil(frame.height));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glPushAttrib(GL_TEXTURE_BIT);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 nullptr);
    glPopAttrib();
    QFont font("Helvetica");
    font.setPointSizeF(12.0);
    const QString sameText = QString::fromStdString(label->string()->string());
    const QColor box = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.5f);
    const QColor border = QColor::fromRgbF(0.8f, 0.8f, 0.8f, 0.8f);
    QPainterPath path;
    path.addRoundedRect(QRectF(0.5, 0.5, w - 1.0, h - 1.0), 4.0, 4.0);
    QPainterPathStroker stroker;
    stroker.setWidth(1.0);
    const QPainterPath outline = stroker.createStroke(path);
    QImage measuring(1, 1, QImage::Format_ARGB32_Premultiplied);
    measuring.setDotsPerMeterX(2835);
    measuring.setDotsPerMeterY(2835);
    const QFontMetricsF metrics(font, &measuring);
    int64_t n = 0;
    for (auto _ : state) {
        QString text = sameText;
        if (newText) {
            text = QString::fromStdString(cameraText(n++));
            if (int(std::ceil(metrics.horizontalAdvance(text) + 8.0)) != w)
                state.SkipWithError("the camera's new text changed the label's width");
        }
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.fillPath(path, box);
        painter.fillPath(outline, border);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QPointF(4.0, 2.0 + painter.fontMetrics().ascent()), text);
        painter.end();
        glPushAttrib(GL_TEXTURE_BIT);
        glBindTexture(GL_TEXTURE_RECTANGLE, texture);
        glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                        image.constBits());
        glPopAttrib();
        glFinish();
    }
    glDeleteTextures(1, &texture);
}
void BM_QtLabelFloor(benchmark::State& state) {
    qtLabelFloor(state, false);
}
void BM_QtLabelFloorNewText(benchmark::State& state) {
    qtLabelFloor(state, true);
}
BENCHMARK(BM_QtLabelFloor);
BENCHMARK(BM_QtLabelFloorNewText);

void BM_CameraLabelUploadAlone(benchmark::State& state) {
    GLString* label = gView->camStringTex.get();
    label->genTexture();
    int w = int(label->texSize().width), h = int(label->texSize().height);
    std::vector<unsigned char> pixels(size_t(w) * h * 4, 128);
    GLuint name = label->texName();
    for (auto _ : state) {
        glPushAttrib(GL_TEXTURE_BIT);
        glBindTexture(GL_TEXTURE_RECTANGLE, name);
        glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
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
