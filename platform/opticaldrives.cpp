/*
 * Finds optical drives and reads a disc's label and serial straight from its volume descriptors.
 * DriveRoots turns the kernel's cdrom table into device paths. VolumeInfo accepts a disc device or
 * a mount point; for the latter FindMount looks up the source device, and both ways end in
 * ReadVolumeDescriptor, which uses CleanLabel and VolumeSerial. Files that can't be read yield
 * empty lists or empty facts rather than errors.
 */
#include "platform/opticaldrives.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr size_t kSectorSize = 2048;
constexpr int kFirstDescriptorSector = 16;
constexpr int kMaxDescriptors = 32;  // a disc has a handful; stop on damage
constexpr size_t kMaxLabel = 256;

// Reads to the end instead of asking for the size, since files under /proc report 0. A file that
// can't be opened gives an empty text, in which the parsers find no entries.
std::string ReadSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Compared as a number, sr10 sorts after sr2; a name without digits gives -1 and comes first.
int DriveNumber(const std::string& name) {
    size_t digits = name.find_first_of("0123456789");
    if (digits == std::string::npos) return -1;
    return std::atoi(name.c_str() + digits);
}

// Mount table fields escape blanks and backslashes as \ooo.
std::string DecodeMountField(std::string_view field) {
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // The escape \040 gives 0 * 64 + 4 * 8 + 0 = 32, a blank. An incomplete escape at the end
        // is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) &&
            octal(field[i + 2]) && octal(field[i + 3])) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

// The root "/" itself stays, so it can still match a mount point.
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// A label safe to become part of a file name.
std::string CleanLabel(const uint8_t* field, size_t size) {
    // Labels are padded to the length of their field. The padding goes before other characters are
    // replaced, or trailing zeros would become underscores.
    std::string label(reinterpret_cast<const char*>(field), size);
    while (!label.empty() && (label.back() == ' ' || label.back() == '\0')) label.pop_back();
    for (char& c : label) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7e || c == '/') c = '_';
    }
    if (label.size() > kMaxLabel) label.resize(kMaxLabel);
    return label;
}

}  // namespace

LinuxOpticalDrives::LinuxOpticalDrives(std::string cdromInfoPath, std::string mountsPath,
                                       std::string deviceFolder)
    : cdromInfoPath_(std::move(cdromInfoPath)),
      mountsPath_(std::move(mountsPath)),
      deviceFolder_(std::move(deviceFolder)) {}

std::vector<std::string> LinuxOpticalDrives::DriveRoots() const {
    std::vector<std::string> roots;
    for (const std::string& name : ParseCdromInfo(ReadSmallFile(cdromInfoPath_))) {
        std::string device = deviceFolder_ + "/" + name;
        std::error_code ec;
        // A drive the kernel lists but that has no device node is left out.
        if (fs::exists(device, ec)) roots.push_back(device);
    }
    return roots;
}

VolumeFacts LinuxOpticalDrives::VolumeInfo(const std::string& path) const {
    if (path.empty()) return {};
    std::string root = WithoutTrailingSlash(path);
    struct stat info {};
    // stat follows links, so a link to a disc device counts as the device.
    if (stat(root.c_str(), &info) != 0) return {};
    if (S_ISBLK(info.st_mode)) return ReadVolumeDescriptor(root).value_or(VolumeFacts{});
    if (!S_ISDIR(info.st_mode)) return {};

    std::error_code ec;
    // The mount table holds resolved paths, so links and dots in the given path must go before
    // comparing.
    fs::path canonical = fs::canonical(root, ec);
    if (ec) return {};
    auto mount = FindMount(ReadSmallFile(mountsPath_), canonical.string());
    if (!mount || (mount->Type != "iso9660" && mount->Type != "udf")) return {};
    return ReadVolumeDescriptor(mount->Source).value_or(VolumeFacts{});
}

int OpticalDrives(const OpticalDriveSystem& system, std::vector<std::string>& roots) {
    roots = system.DriveRoots();
    return static_cast<int>(roots.size());
}

std::vector<std::string> ParseCdromInfo(std::string_view text) {
    std::vector<std::string> names;
    std::istringstream lines{std::string(text)};
    std::string line;
    const std::string key = "drive name:";
    while (std::getline(lines, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        std::istringstream words(line.substr(key.size()));
        std::string word;
        while (words >> word) names.push_back(word);
        break;
    }
    // The kernel lists the newest drive first.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return DriveNumber(a) < DriveNumber(b);
    });
    return names;
}

std::optional<MountEntry> FindMount(std::string_view mountsText, const std::string& mountPoint) {
    std::optional<MountEntry> found;
    std::istringstream lines{std::string(mountsText)};
    std::string line;
    std::string wanted = WithoutTrailingSlash(mountPoint);
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string source, target, type;
        // Lines with fewer than three fields are skipped.
        if (!(words >> source >> target >> type)) continue;
        // A later mount on the same point hides the earlier ones.
        if (WithoutTrailingSlash(DecodeMountField(target)) == wanted)
            found = MountEntry{DecodeMountField(source), DecodeMountField(type)};
    }
    return found;
}

std::optional<VolumeFacts> ReadVolumeDescriptor(const std::string& deviceOrImage) {
    std::ifstream in(deviceOrImage, std::ios::binary);
    if (!in) return std::nullopt;
    std::array<uint8_t, kSectorSize> sector{};
    for (int i = 0; i < kMaxDescriptors; ++i) {
        // Descriptors start at byte 16 * 2048 = 32768, one per sector; at most sectors 16 to 47
        // are read.
        in.seekg(static_cast<std::streamoff>(kFirstDescriptorSector + i) * kSectorSize);
        if (!in.read(reinterpret_cast<char*>(sector.data()), sector.size())) return std::nullopt;
        if (std::string_view(reinterpret_cast<const char*>(sector.data()) + 1, 5) != "CD001")
            return std::nullopt;
        if (sector[0] == 255) return std::nullopt;  // set terminator: no primary descriptor
        // Other types, such as a boot record, are passed over and the search goes on.
        if (sector[0] == 1) {
            VolumeFacts facts;
            facts.Label = CleanLabel(sector.data() + 40, 32);
            facts.Serial = VolumeSerial(sector.data());
            return facts;
        }
    }
    return std::nullopt;
}

// Needs 2048 readable bytes. Each lane sums every fourth byte modulo 256, so 200 + 100 leaves 44.
// Lane 0 becomes the top byte: lanes 0x12, 0x34, 0x56 and 0x78 give 0x12345678.
uint32_t VolumeSerial(const uint8_t* descriptor) {
    std::array<uint8_t, 4> lanes{};
    for (size_t i = 0; i < kSectorSize; i += 4)
        for (size_t lane = 0; lane < 4; ++lane)
            lanes[lane] = static_cast<uint8_t>(lanes[lane] + descriptor[i + lane]);
    uint32_t serial = (uint32_t{lanes[0]} << 24) | (uint32_t{lanes[1]} << 16) |
                      (uint32_t{lanes[2]} << 8) | lanes[3];
    // A found volume always has a serial: 0 means "no volume" to callers.
    return serial != 0 ? serial : 1;
}

}  // namespace platform
