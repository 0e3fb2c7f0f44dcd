// Access to an INI settings file in the Windows private-profile format.
// Every call opens the file, reads or writes, and closes it again: nothing is
// cached, so two IniFile objects on one path always agree. The one exception
// is a hold (HoldWrites .. ReleaseWrites) around a run of writes, such as a
// dialog storing every value it loads: the file is read once and written at
// most once. A write that changes nothing does not touch the file.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

// Raised when a write is refused; what() is "Unable to write to <path>".
class IniWriteError : public std::runtime_error {
public:
    explicit IniWriteError(const std::string& path);
};

class IniFile {
public:
    explicit IniFile(std::string path);

    const std::string& FileName() const { return path_; }

    // The stored text, or `fallback` when the key is missing.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) const;
    // Decimal, or hexadecimal after "0x", "0X" or "$"; anything else gives `fallback`.
    int ReadInteger(const std::string& section, const std::string& key, int fallback) const;
    bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;

    // Writes keep every other line of the file and replace it atomically.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

    // From here until the matching ReleaseWrites, reads and writes use a
    // copy of the file held in memory. Holds nest.
    void HoldWrites();
    // Ends a hold; the outermost writes what changed, once. Raises
    // IniWriteError when that write is refused.
    void ReleaseWrites();

private:
    struct Held;
    std::string path_;
    std::shared_ptr<Held> held_;  // during a hold
};

// The integer reading rule on its own: `fallback` for text that is not a number.
int DecodeIniInteger(const std::string& text, int fallback);
