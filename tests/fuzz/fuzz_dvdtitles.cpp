#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dvddec/titlereader.h"

// The IFO tables of a disc, as the plug-in and the opendvd: reader read
// them. The input is split at "#IFO#": a head whose first three bytes pick
// the title and chapter range, then VIDEO_TS.IFO, VIDEO_TS.BUP, and the IFO
// and BUP of title set 1, 2, ... (the seeds are the test discs' files).
// Whatever the bytes, the reader ends with a list and a play or none, and
// what it describes stays inside what it claims.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr std::string_view kMark = "#IFO#";
    std::string_view all(reinterpret_cast<const char*>(data), size);
    std::vector<dvddec::Buffer> parts;
    for (size_t at = 0;;) {
        size_t next = all.find(kMark, at);
        std::string_view part = all.substr(at, next == all.npos ? all.npos : next - at);
        parts.emplace_back(part.begin(), part.end());
        if (next == all.npos) break;
        at = next + kMark.size();
    }
    const dvddec::Buffer& head = parts[0];
    static const dvddec::Buffer kNone;
    dvddec::InfoSource info = [&](int titleSet, bool backup) -> const dvddec::Buffer& {
        size_t index = 1 + size_t(titleSet) * 2 + (backup ? 1 : 0);
        return index < parts.size() ? parts[index] : kNone;
    };
    dvddec::TitleList titles = dvddec::DescribeDisc(info, [](int, const std::string&) {});
    for (const auto& title : titles) {
        if (!title) continue;
        if (title->ChapterCount < 0 || title->AudioCount < 0 || title->SubtitleCount < 0)
            __builtin_trap();
    }
    int title = head.size() > 0 ? head[0] % 8 : 1;
    int from = head.size() > 1 ? head[1] % 8 : 1;
    int to = head.size() > 2 ? head[2] % 16 : 99;
    if (auto play = dvddec::DescribePlay(info, title, from, to)) {
        if (play->cells.empty()) __builtin_trap();
        for (const auto& cell : play->cells)
            if (cell.lastSector < cell.firstSector || cell.chapter < from) __builtin_trap();
    }
    return 0;
}
