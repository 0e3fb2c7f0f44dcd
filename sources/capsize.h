// Sizes as people type and read them, for the "Fit into" choice and
// qvconvert's --max-size: decimal units (25 MB = 25,000,000 bytes) unless
// an "i" says binary (25 MiB).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// "25MB" = 25,000,000 bytes, "25MiB" = 26,214,400, "800KB", "4.7 GB",
// "1000000" (bytes). Nothing for an empty, zero, negative or unreadable
// size or one beyond 1 PB.
std::optional<int64_t> ParseSizeText(const std::string& text);

// A size for people: "25 MB", "4.7 GB", "812 KB", "900 B" (powers of ten).
std::string CapSizeText(int64_t bytes);

// The "Fit into" choices of the parameter panel after "Off", with their caps.
struct TFitChoice {
    const char* Text;
    int64_t Bytes;
};
const std::vector<TFitChoice>& FitChoices();

// The "Fit into" text of a cap: "Off" for 0, a choice's own text, else
// the size ("12 MB").
std::string FitIntoText(int64_t bytes);

// The cap of a "Fit into" text: "Off" or empty none, a choice's text its
// bytes, anything else read by ParseSizeText.
std::optional<int64_t> FitIntoBytes(const std::string& text);

// "128k" -> 128000, "1.5M" -> 1500000; -1 when unreadable.
int64_t ParseRate(const std::string& text);
