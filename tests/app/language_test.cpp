// The program in the desktop's language: German where the locale says so
// (this program runs once as it is and once with LANG=de_DE.UTF-8), the
// English texts untouched otherwise.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTranslator>
#include <iostream>

#include "app/language.h"
#include "app/mainwindow.h"
#include "tests/app/shellfixture.h"
#include "widgets/kuvbutton.h"
#include "widgets/skin.h"

using namespace shelltest;

namespace {

const std::string kProgram = std::string(QV_BIN_DIR) + "/";

QStringList HelpEntries(TForm1& form) {
    QStringList texts;
    for (QAction* a : form.HelpMenu()->actions()) texts << a->text();
    return texts;
}

}  // namespace

TEST(Language, TheDesktopsLanguageIsSpoken) {
    App();
    const bool german = QLocale::system().language() == QLocale::German;
    std::cout << "desktop language: " << QLocale::system().name().toStdString() << "\n";
    const QImage before = Skin::Picture("ADD_video");
    EXPECT_EQ(LoadTranslation(App(), kProgram), german);
    Skin::ClearCache();
    RecordingDialogs dialogs;
    TForm1 form(ProgramFolder("language", true, true, true), dialogs);
    ASSERT_TRUE(form.Startup());
    form.grab().save(QString::fromStdString(
        testsupport::FreshDir(std::string("language_") + (german ? "de" : "en")) + "/window.png"));
    auto* add = form.findChild<TKuvButton*>("ADD_video");
    auto* run = form.findChild<TKuvButton*>("RUN_Button");
    if (german) {
        EXPECT_EQ(add->accessibleName(), QString::fromUtf8("Video hinzufügen"));
        EXPECT_EQ(run->accessibleName(), "Konvertieren");
        EXPECT_EQ(form.findChild<QLabel*>("Label21")->text(), "Ausgabeformat:");
        EXPECT_EQ(HelpEntries(form),
                  QStringList({"Hilfe", "E-Mail an den Support", "Produktinformationen",
                               QString::fromUtf8("Über")}));
        EXPECT_EQ(QCoreApplication::translate("Skin", "Load DVD"), "DVD laden");
        // The tool bar's pictures carry the German captions.
        EXPECT_NE(Skin::Picture("ADD_video"), before);
    } else {
        EXPECT_EQ(add->accessibleName(), "Add Video");
        EXPECT_EQ(add->toolTip(), "Add Video (Ctrl+O)");
        EXPECT_EQ(run->accessibleName(), "Convert");
        EXPECT_EQ(form.findChild<QLabel*>("Label21")->text(), "Output Format:");
        EXPECT_EQ(HelpEntries(form),
                  QStringList({"Help Content", "Email Support", "Product Info", "About"}));
        EXPECT_EQ(Skin::Picture("ADD_video"), before);
    }
}

TEST(Language, AGermanTranslationIsShipped) {
    App();
    // Whatever the desktop says, the file is there and turns the texts.
    QTranslator translator;
    ASSERT_TRUE(translator.load(QLocale(QLocale::German, QLocale::Germany), "qovinta", "_",
                                QString::fromStdString(kProgram + "translations")));
    EXPECT_EQ(translator.translate("TForm1", "Help Content"), "Hilfe");
    EXPECT_EQ(translator.translate("Skin", "Add Video"), QString::fromUtf8("Video hinzufügen"));
    EXPECT_EQ(translator.translate("TForm1", "Select All"), QString::fromUtf8("Alle auswählen"));
    // No English locale loads one.
    EXPECT_FALSE(
        LoadTranslation(App(), kProgram, QLocale(QLocale::English, QLocale::UnitedStates)));
}
