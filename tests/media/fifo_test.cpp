// A FIFO where a media file or a disc's IFO is expected: every opening path
// refuses it with a message instead of waiting for a writer for ever.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>

#include "dvddec/discreader.h"
#include "media/ffdecoder.h"
#include "tests/media/encoder_harness.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;

namespace {

// Runs `open` on a thread; a call still blocked after the bound is released
// by opening the FIFO's other end, and counts as a hang.
std::string RefusalWithin(const std::string& fifo, const std::function<std::string()>& open) {
    auto result = std::async(std::launch::async, open);
    if (result.wait_for(std::chrono::seconds(60)) == std::future_status::ready) return result.get();
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    result.wait();
    return "hung";
}

std::string MakeFifo(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    return path;
}

TEST(Fifo, AsAMediaInputIsRefused) {
    const std::string fifo = MakeFifo(testsupport::FreshDir("fifo_input") + "/clip.mp4");
    const std::string decoded = RefusalWithin(fifo, [&] {
        media::TFFDecoder decoder;
        return decoder.LoadFile(fifo) ? std::string("opened") : decoder.LastError();
    });
    EXPECT_NE(decoded.find("is a FIFO, not a file"), std::string::npos) << decoded;
    const std::string queued = RefusalWithin(fifo, [&] {
        enctest::Harness h;
        media::TInputOptions in;
        return h.encoder.AddTask(fifo, in) >= 0 ? std::string("queued") : h.encoder.LastErrorMsg();
    });
    EXPECT_NE(queued.find(fifo + " is a FIFO, not a file"), std::string::npos) << queued;
}

TEST(Fifo, AsADiscsIfoIsRefused) {
    const std::string disc = testsupport::FreshDir("fifo_disc");
    const std::string fifo = MakeFifo(disc + "/VIDEO_TS/VIDEO_TS.IFO");
    const std::string listed = RefusalWithin(fifo, [&] {
        std::string said;
        auto titles =
            dvddec::ReadTitles(disc, nullptr, [&](int, const std::string& text) { said += text; });
        return titles.empty() ? said : std::string("listed");
    });
    EXPECT_EQ(listed, disc + " VIDEO_TS.IFO is a FIFO, not a file");
    const std::string opened = RefusalWithin(fifo, [&] {
        media::TFFDecoder decoder;
        return decoder.LoadFile("opendvd:" + disc +
                                "|Title=1,FromChapter=1,ToChapter=1,AudioID=128,SubtitleID=0,"
                                "AudioChannels=2,Deinterlace=0")
                   ? std::string("opened")
                   : decoder.LastError();
    });
    EXPECT_NE(opened.find("VIDEO_TS.IFO is a FIFO, not a file"), std::string::npos) << opened;
}

}  // namespace
