// Languages of audio and subtitle tracks: the tags files carry (ISO 639-2
// "ger" or "deu", sometimes 639-1 "de"), the English names the DVD plug-in
// gives ("German"), and what users type. Tags written into outputs are the
// 639-2 bibliographic codes, as Matroska and the ffmpeg tool use them.
#pragma once

#include <string>

// The 639-2 code for a tag, code or English name ("de", "deu", "German" ->
// "ger"), any letter case; "" when it names no language we know.
std::string LanguageTag(const std::string& text);

// The English name for a tag, code or name; "Unknown" for an empty text,
// "und" or "???"; the text itself when it is not a language we know.
std::string LanguageName(const std::string& text);

// Whether two tags, codes or names stand for the same known language.
bool SameLanguage(const std::string& a, const std::string& b);
