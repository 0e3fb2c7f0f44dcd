#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "settings/inifile.h"

// Each input is a settings file; every read and a write must survive it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/qv_fuzz_" + std::to_string(getpid()) +
               ".ini";
    }();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    IniFile ini(path);
    std::string value = ini.ReadString("Setup", "Snap", "JPEG");
    ini.ReadInteger("Setup", "ThreadMode", 3);
    ini.ReadBool("Setup", "Sound", true);
    DecodeIniInteger(std::string(reinterpret_cast<const char*>(data), size), 0);
    ini.WriteString("Setup", "Snap", value + "x");
    // Whatever the file held before, the value just written must read back.
    if (ini.ReadString("Setup", "Snap", "") != value + "x") __builtin_trap();
    return 0;
}
