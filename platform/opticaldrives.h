// Optical drives and volume facts: the Linux stand-ins for drive letters of
// type CD/DVD and the volume label and serial number of a drive root.
// Callers hold an OpticalDriveSystem so tests can give their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct VolumeFacts {
    std::string Label;    // printable ASCII, no '/', at most 256 characters
    uint32_t Serial = 0;  // 0 = no volume
};

class OpticalDriveSystem {
public:
    virtual ~OpticalDriveSystem() = default;
    // The device path of every optical drive, in drive order ("/dev/sr0", ...).
    virtual std::vector<std::string> DriveRoots() const = 0;
    // Label and serial of the volume whose root `path` is: a disc device or
    // the mount point of a disc. Anything else gives an empty label and 0.
    virtual VolumeFacts VolumeInfo(const std::string& path) const = 0;
};

// The real system, read from the kernel's tables. The paths are
// parameters so tests can point them at files of their own.
class LinuxOpticalDrives : public OpticalDriveSystem {
public:
    explicit LinuxOpticalDrives(std::string cdromInfoPath = "/proc/sys/dev/cdrom/info",
                                std::string mountsPath = "/proc/self/mounts",
                                std::string deviceFolder = "/dev");
    std::vector<std::string> DriveRoots() const override;
    VolumeFacts VolumeInfo(const std::string& path) const override;

private:
    std::string cdromInfoPath_;
    std::string mountsPath_;
    std::string deviceFolder_;
};

// Collects the optical drive roots into `roots` and returns their count.
int OpticalDrives(const OpticalDriveSystem& system, std::vector<std::string>& roots);

// The drive names ("sr0", "sr1") of the "drive name:" line of the kernel's
// cdrom info text, ordered by drive number.
std::vector<std::string> ParseCdromInfo(std::string_view text);

// The source device (or image) and file system type mounted at `mountPoint`,
// from a mount table in /proc/self/mounts form (octal escapes decoded).
struct MountEntry {
    std::string Source;
    std::string Type;
};
std::optional<MountEntry> FindMount(std::string_view mountsText, const std::string& mountPoint);

// The label and serial of an ISO 9660 primary volume descriptor read from a
// device or image file; nothing when it holds none.
std::optional<VolumeFacts> ReadVolumeDescriptor(const std::string& deviceOrImage);

// The serial number of a volume from its 2048-byte primary volume
// descriptor: the four byte lanes of the sector summed, as disc serials are
// made; never 0.
uint32_t VolumeSerial(const uint8_t* descriptor);

}  // namespace platform
