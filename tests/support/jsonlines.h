// Output of the command-line tools made of one JSON object per line.
#pragma once

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// Each line of `text` as an object; a line that is none fails the test.
inline std::vector<QJsonObject> JsonLines(const std::string& text) {
    std::vector<QJsonObject> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line));
        EXPECT_TRUE(doc.isObject()) << line;
        lines.push_back(doc.object());
    }
    return lines;
}

}  // namespace testsupport
