// What the main window's tests share: one application, dialogs that answer
// from the test, and program folders made of pieces of the real one.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QStringList>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/language.h"
#include "platform/dialogs.h"
#include "tests/support/testmedia.h"

namespace shelltest {

// Never destroyed: torn down among the exit handlers, the application would
// go before Qt's own statics that still point into it.
inline QApplication& App() {
    static int argc = 1;
    static char name[] = "shell_test";
    static char* argv[] = {name, nullptr};
    // Made as the program makes it: C's numbers keep their point on any desktop.
    static QApplication* app = [] {
        auto* made = new QApplication(argc, argv);
        KeepNumbersInC();
        return made;
    }();
    return *app;
}

class RecordingDialogs : public Dialogs {
public:
    void ShowMessage(QWidget*, const QString& text, const QString&, Icon icon) override {
        if (onMessage) onMessage();
        messages.push_back(text);
        icons.push_back(icon);
    }
    bool AskOkCancel(QWidget*, const QString& text, const QString& caption) override {
        questions.push_back(caption + ": " + text);
        return okAnswer;
    }
    QString PickFolder(QWidget*, const QString& title, const QString& start) override {
        titles.push_back(title);
        starts.push_back(start);
        return folderAnswer;
    }
    QString PickOpenFile(QWidget*, const QString& title, const QString& filter) override {
        titles.push_back(title);
        filters.push_back(filter);
        return fileAnswer;
    }
    QStringList PickOpenFiles(QWidget*, const QStringList& filterList, int selected) override {
        fileFilters = filterList;
        selectedFilter = selected;
        ++fileDialogs;
        if (onFileDialog) onFileDialog();
        return filesAnswer;
    }
    QString AskText(QWidget*, const QString& caption, const QString&,
                    const QString& start) override {
        questions.push_back(caption + ": " + start);
        if (textAnswers.empty()) return {};
        const QString answer = textAnswers.front();
        textAnswers.pop_front();
        return answer;
    }
    QString PickSaveFile(QWidget*, const QString&, const QString&, const QStringList&,
                         int&) override {
        return saveAnswer;
    }
    std::deque<QString> textAnswers;  // one per question, in order; none left: cancelled
    QString saveAnswer;
    std::vector<QString> messages, questions, titles, starts, filters;
    std::vector<Icon> icons;  // one per message
    QString folderAnswer, fileAnswer;
    bool okAnswer = true;
    QStringList filesAnswer, fileFilters;
    int selectedFilter = -1;
    int fileDialogs = 0;
    std::function<void()> onFileDialog;
    std::function<void()> onMessage;  // while the message would be up
};

// The user picks the entry `text` of a drop-down box.
inline void ChooseEntry(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << box->objectName().toStdString() << " has no " << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// A program folder with the chosen pieces of the real one.
inline std::string ProgramFolder(const std::string& name, bool data, bool plugin, bool catalogue) {
    namespace fs = std::filesystem;
    const std::string dir = testsupport::FreshDir("shell_" + name) + "/";
    if (data) fs::create_directories(dir + "Data");
    if (plugin)
        fs::copy_file(std::string(QV_BIN_DIR) + "/Data/libdvddec.so", dir + "Data/libdvddec.so");
    if (catalogue) fs::copy_file(std::string(QV_BIN_DIR) + "/format.dat", dir + "format.dat");
    return dir;
}

}  // namespace shelltest
