// The edit window's responsiveness: a slider swept 0 -> 255 -> 0 (Brightness,
// with Blur 3 and Sharpen 2 set so each render does real work) on a
// 1280 x 720 item, one step every 10 ms as a mouse drag delivers them.
// Measured: the longest gap between two turns of the event loop (a stall,
// seen by a 1 ms timer), the longest slider step with its handlers, the
// window thread's processor time per step (the 1 ms timer included) and
// the right view's pictures per second. The reference run, in the same
// process, renders each step on the window's own thread instead, as a
// window without the preview worker would; the figures are given as ratios
// of the two.
//
// Then Play runs the item from its start to its end, the video shown
// measured against the wall clock ("edit playback: 1.00 x real time" is the
// goal, within 0.05).
//
//     QT_QPA_PLATFORM=offscreen bench_edit
#include <QApplication>
#include <QElapsedTimer>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "edit/editwindow.h"
#include "edit/effects/renderer.h"
#include "edit/previewrenderer.h"
#include "media/ffdecoder.h"
#include "platform/dialogs.h"

namespace {

class QuietDialogs : public Dialogs {
public:
    void ShowMessage(QWidget*, const QString& text, const QString&, Icon) override {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
    }
    bool AskOkCancel(QWidget*, const QString&, const QString&) override { return true; }
};

class BenchHost : public IEditHost {
public:
    TJobList list;
    TThumbnails thumbnails;
    int current = 0;
    int64_t duration = 0;
    TJobList& JobList() override { return list; }
    const TThumbnails& Thumbnails() const override { return thumbnails; }
    int CurrentIndex() const override { return current; }
    void SetCurrentIndex(int index) override { current = index; }
    bool DvdMode() const override { return false; }
    std::string DvdSourcePath() const override { return {}; }
    int64_t CurrentDuration() const override { return duration; }
    void SetCurrentDuration(int64_t d) override { duration = d; }
    void SetCurrentLocator(const std::string&) override {}
    QWidget* WaitWindow() override { return nullptr; }
};

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

struct Figures {
    double uiCpuMsPerStep = 0;  // the window's thread, processor time
    double maxStallMs = 0;
    double maxStepMs = 0;  // the longest slider step, handlers included
    double picturesPerSecond = 0;
    double seconds = 0;
};

// One sweep; `step` moves the slider (and, in the reference, renders).
Figures Sweep(QSlider* slider, const std::function<void()>& afterStep,
              const std::function<uint64_t()>& pictures) {
    std::vector<int> values;
    for (int v = 0; v <= 255; v += 5) values.push_back(v);
    for (int v = 250; v >= 0; v -= 5) values.push_back(v);
    Figures f;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer ticker;  // runs whenever the loop is free: the gaps are the stalls
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        f.maxStallMs = std::max(f.maxStallMs, (now - last) / 1e6);
        last = now;
    });
    size_t next = 0;
    QTimer drag;
    drag.setInterval(10);
    QObject::connect(&drag, &QTimer::timeout, [&] {
        if (next >= values.size()) return;
        const qint64 start = clock.nsecsElapsed();
        slider->setValue(values[next++]);
        if (afterStep) afterStep();
        f.maxStepMs = std::max(f.maxStepMs, (clock.nsecsElapsed() - start) / 1e6);
    });
    const uint64_t before = pictures();
    const double cpu = ThreadCpuSeconds();
    ticker.start();
    drag.start();
    while (next < values.size()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    drag.stop();
    ticker.stop();
    f.seconds = clock.nsecsElapsed() / 1e9;
    f.uiCpuMsPerStep = (ThreadCpuSeconds() - cpu) * 1e3 / values.size();
    f.picturesPerSecond = (pictures() - before) / f.seconds;
    return f;
}

// Plays the item from the start marker until playing stops by itself;
// the video shown over the wall time it took.
double PlaybackRate(TForm_EDIT& edit) {
    edit.stop_buttonClick();
    edit.FlushPreview();
    edit.Play_ButtonClick();
    QElapsedTimer clock;
    clock.start();
    const int64_t from = edit.DecoderPosition();
    int64_t last = from;
    qint64 lastAt = 0;
    while (edit.Playing() && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (edit.Playing() && edit.DecoderPosition() != last) {
            last = edit.DecoderPosition();
            lastAt = clock.nsecsElapsed();
        }
    }
    if (lastAt <= 0) return 0;
    return (last - from) / 1e6 / (lastAt / 1e9);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string work = QV_BENCH_WORK_DIR;
    std::filesystem::create_directories(work);
    const std::string clip = work + "/edit_720p.mp4";
    if (!std::filesystem::exists(clip)) {
        const std::string make =
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=4 "
            "-pix_fmt yuv420p -c:v libx264 -preset veryfast " +
            clip;
        if (std::system(make.c_str()) != 0) return 1;
    }
    media::TFFDecoder probe;
    if (!probe.LoadFile(clip)) return 1;
    BenchHost host;
    auto item = std::make_unique<TDVDItem>();
    item->SourceFile = clip;
    item->Duration = probe.FileInfo().Duration;
    item->TrimEnd = item->Duration;
    item->Blur = 3;
    item->Sharpen = 2;
    host.duration = item->Duration;
    host.list.push_back(std::move(item));

    QuietDialogs dialogs;
    effects::TRendererState state;
    TForm_EDIT edit(host, dialogs, state, std::string(QV_BIN_DIR) + "/");
    if (!edit.FormCreate()) return 1;
    edit.show();
    edit.FormActivate();
    edit.FlushPreview();
    auto* slider = edit.findChild<QSlider*>("bsSkinSlider1");

    // Ours: the worker renders, the window goes on.
    uint64_t shown = 0, lastSerial = 0;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (edit.PreviewSerial() != lastSerial) {
            lastSerial = edit.PreviewSerial();
            ++shown;
        }
    });
    watch.start();
    const Figures ours = Sweep(slider, {}, [&] { return shown; });
    edit.FlushPreview();
    const bool endsOnFinal = edit.PreviewSerial() == edit.LastRequestSerial();
    watch.stop();

    // Reference: every step rendered at once on this thread.
    effects::TRendererState refState;
    uint64_t refRenders = 0;
    const Figures reference = Sweep(
        slider,
        [&] {
            edit::TPreviewRequest request;
            auto frame = std::make_shared<effects::TFastBMP>();
            frame->Assign(edit.WorkingFrame());
            request.Frame = std::move(frame);
            request.Settings = edit::SettingsOf(edit.SliderValues());
            edit::TPreviewRenderer::Render(refState, request);
            ++refRenders;
        },
        [&] { return refRenders; });
    edit.FlushPreview();
    slider->setValue(0);
    const double playback = PlaybackRate(edit);

    std::printf("edit window, 1280x720, slider sweep 0-255-0 in %d steps\n", 103);
    std::printf("  longest stall: ours %.1f ms, inline render %.1f ms, ratio %.3f\n",
                ours.maxStallMs, reference.maxStallMs, ours.maxStallMs / reference.maxStallMs);
    std::printf("  longest slider step: ours %.1f ms, inline render %.1f ms, ratio %.3f\n",
                ours.maxStepMs, reference.maxStepMs, ours.maxStepMs / reference.maxStepMs);
    std::printf("  window thread per step: ours %.2f ms, inline render %.2f ms, ratio %.3f\n",
                ours.uiCpuMsPerStep, reference.uiCpuMsPerStep,
                ours.uiCpuMsPerStep / reference.uiCpuMsPerStep);
    std::printf("  pictures per second: ours %.1f, inline render %.1f, ratio %.2f\n",
                ours.picturesPerSecond, reference.picturesPerSecond,
                ours.picturesPerSecond / std::max(reference.picturesPerSecond, 1e-9));
    std::printf("  sweep time: ours %.2f s, inline render %.2f s\n", ours.seconds,
                reference.seconds);
    std::printf("  right view ends on the final value: %s\n", endsOnFinal ? "yes" : "NO");
    std::printf("edit playback: %.2f x real time\n", playback);
    double load[1] = {0};
    getloadavg(load, 1);
    std::printf("  goal: no stall above 40 ms: %s (load average %.1f on %u cores)\n",
                ours.maxStallMs <= 40 ? "met" : "NOT met", load[0],
                std::thread::hardware_concurrency());
    edit.close();
    return 0;
}
