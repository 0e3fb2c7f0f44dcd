#pragma once

// Texts made by code without Qt (an item's status, a run's refusal) come in
// English; a window shows them in the user's language. The English text is
// the key; a text made of a known frame around a name ("Failed: <reason>")
// is translated by its frame, the names kept as they are. Unknown texts stay
// as they came.

#include <QString>
#include <string>

QString ShownText(const std::string& english);
