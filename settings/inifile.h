// Access to an INI settings file in the Windows private-profile format.
// Every call opens the file, reads or writes, and closes it again: nothing is
// cached, so two IniFile objects on one path always agree.
#pragma once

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

private:
    std::string path_;
};

// The integer reading rule on its own: `fallback` for text that is not a number.
int DecodeIniInteger(const std::string& text, int fallback);
