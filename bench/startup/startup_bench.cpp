// Time from process start to the main window shown, with a fresh settings
// file each run: the program folder is copied to a scratch folder, Brenlowe
// started offscreen with QV_STARTUP_PROBE set, and the moment it reports
// the window shown is compared with the moment it was started.
// usage: bench_startup [runs]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

long long Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// One start; the milliseconds to the shown window, or -1.
double OneRun(const fs::path& folder) {
    fs::remove(folder / "Se001.ini");
    int out[2];
    if (pipe(out) != 0) return -1;
    const long long started = Now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        if (int quiet = open("/dev/null", O_WRONLY); quiet >= 0) dup2(quiet, STDERR_FILENO);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("QV_STARTUP_PROBE", "1", 1);
        const std::string exe = (folder / "Brenlowe").string();
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    long long shown = 0;
    if (std::sscanf(text.c_str(), "shown %lld", &shown) != 1) return -1;
    return (shown - started) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const fs::path source = QV_BIN_DIR;
    const fs::path folder = fs::temp_directory_path() / ("qv-startup-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::copy(source, folder, fs::copy_options::recursive);
    std::vector<double> times;
    for (int i = 0; i < runs + 1; ++i) {
        double ms = OneRun(folder);
        if (ms < 0) {
            std::fprintf(stderr, "bench_startup: Brenlowe did not report its window\n");
            fs::remove_all(folder);
            return 1;
        }
        if (i > 0) times.push_back(ms);  // the first run warms the file cache
    }
    fs::remove_all(folder);
    std::sort(times.begin(), times.end());
    std::printf(
        "start to main window shown, fresh Se001.ini, %d runs: median %.0f ms (min %.0f, max %.0f); goal 500 ms, ratio %.2f\n",
        runs, times[times.size() / 2], times.front(), times.back(),
        times[times.size() / 2] / 500.0);
    return 0;
}
