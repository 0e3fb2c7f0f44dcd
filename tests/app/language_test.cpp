// The program in the desktop's language: German where the locale says so
// (this program runs once as it is and once with LANG=de_DE.UTF-8), the
// English texts untouched otherwise.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTranslator>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/language.h"
#include "app/mainwindow.h"
#include "edit/editwindow.h"
#include "options/optionsdialog.h"
#include "settings/settings.h"
#include "tests/app/shellfixture.h"
#include "tests/support/testmedia.h"
#include "widgets/kuvbutton.h"
#include "widgets/plaintext.h"
#include "widgets/skin.h"
#include "widgets/skin_cards.h"

using namespace shelltest;

namespace {

const std::string kProgram = std::string(QV_BIN_DIR) + "/";

QStringList HelpEntries(TForm1& form) {
    QStringList texts;
    for (QAction* a : form.HelpMenu()->actions()) texts << a->text();
    return texts;
}

// The German translation for one test, whatever the desktop speaks.
struct GermanTexts {
    GermanTexts() {
        loaded = translator.load(QLocale(QLocale::German, QLocale::Germany), "qovinta", "_",
                                 QString::fromStdString(kProgram + "translations"));
        if (loaded) QCoreApplication::installTranslator(&translator);
    }
    ~GermanTexts() { QCoreApplication::removeTranslator(&translator); }
    QTranslator translator;
    bool loaded = false;
};

struct Captions {
    QString optionTitle, priorityGroup, idle, batchLabel, okButton, cancelButton;
    QString editTitle, firstEffectTab, restoreCrop, deblock, refusal;
    QStringList overlaps;
};

// What the options dialog, the edit window and a refusal of the main window say.
Captions Shown(const std::string& dir) {
    Captions c;
    RecordingDialogs dialogs;
    TForm1 form(dir, dialogs);
    EXPECT_TRUE(form.Startup());
    Settings settings(dir);
    TForm_option options(settings, dialogs);
    c.optionTitle = options.windowTitle();
    c.priorityGroup = options.findChild<QGroupBox*>("grpPriority")->title();
    c.idle = options.findChild<QRadioButton*>("grpPriority_0")->text();
    c.batchLabel = options.findChild<QLabel*>("Label1")->text();
    c.okButton = options.findChild<QPushButton*>("OK_BUTTON")->text();
    c.cancelButton = options.findChild<QPushButton*>("CANCEL_BUTTON")->text();
    // Every control of a group lies inside it, whatever its caption's length.
    for (auto* group : options.findChildren<QGroupBox*>())
        for (auto* child : group->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!child->isHidden() && !group->rect().contains(child->geometry()))
                c.overlaps << child->objectName() + " / " + group->objectName();
    // No caption of the options dialog cut short.
    for (auto* box : options.findChildren<QAbstractButton*>())
        if (!box->text().isEmpty() && box->sizeHint().width() > box->width())
            c.overlaps << box->text() + " cut";
    TForm_EDIT edit(form.EditHost(), dialogs, form.EffectState(), dir);
    c.editTitle = edit.windowTitle();
    // No caption of the edit window cut short.
    for (auto* label : edit.findChildren<QLabel*>())
        if (!label->text().isEmpty() && label->pixmap().isNull() &&
            label->sizeHint().width() > label->width())
            c.overlaps << label->text() + " cut";
    // Nor the text of one of its buttons.
    for (auto* button : edit.findChildren<QPushButton*>())
        if (!button->text().isEmpty() &&
            button->fontMetrics().horizontalAdvance(button->text()) + 8 > button->width())
            c.overlaps << button->text() + " cut";
    c.firstEffectTab = edit.findChild<QTabWidget*>("EFFECT_PAGE")->tabText(0);
    c.restoreCrop = edit.findChild<QPushButton*>("bsSkinButton6")->text();
    c.deblock = edit.findChild<QCheckBox*>("DeblockCheck")->text();
    // The panel's captions, however long, stay clear of the boxes beside them.
    for (auto* label : form.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        for (auto* box : form.findChildren<QComboBox*>(QString(), Qt::FindDirectChildrenOnly))
            if (!label->text().isEmpty() && label->geometry().intersects(box->geometry()))
                c.overlaps << label->text() + " / " + box->objectName();
    // With the settings panel shown, every caption has room for its whole
    // text inside the panel's frame (a control takes its text's width when shown).
    form.KuvButton5Click();
    const QRect inside = form.rect().adjusted(0, 0, -8, 0);
    for (auto* w : form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        QString text;
        if (auto* box = qobject_cast<QCheckBox*>(w)) text = box->text();
        if (auto* label = qobject_cast<QLabel*>(w); label && label->pixmap().isNull())
            text = label->text();
        if (!text.isEmpty() && !w->isHidden() && !inside.contains(QRect(w->pos(), w->sizeHint())))
            c.overlaps << text + " runs out of the window";
    }
    form.KuvButton5Click();
    // The controls under the list while a batch runs hold their texts, apart.
    auto* pause = form.findChild<QPushButton*>("Pause_batch");
    auto* skip = form.findChild<QPushButton*>("Skip_item");
    auto* left = form.findChild<QLabel*>("BatchLeft");
    for (const auto& [button, texts] :
         {std::pair{pause, QStringList{TForm1::tr("Pause"), TForm1::tr("Resume")}},
          std::pair{skip, QStringList{TForm1::tr("Skip")}}})
        for (const QString& text : texts)
            if (button->fontMetrics().horizontalAdvance(text) + 8 > button->width())
                c.overlaps << text + " cut";
    if (pause->geometry().intersects(skip->geometry()) ||
        left->geometry().intersects(pause->geometry()))
        c.overlaps << "the batch's controls overlap";
    // The profile bar pressed over an empty list is refused.
    form.ProfileBarPressed();
    if (!dialogs.messages.empty()) c.refusal = dialogs.messages.back();
    return c;
}

}  // namespace

TEST(Language, TheDesktopsLanguageIsSpoken) {
    App();
    const bool german = QLocale::system().language() == QLocale::German;
    std::cout << "desktop language: " << QLocale::system().name().toStdString() << "\n";
    const QImage before = Skin::Picture("ADD_video");
    KeepNumbersInC();  // as the program does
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
    // A card's kind under its name is German, a brand's name stays (seen
    // where the desktop's own language is not German already).
    if (QLocale::system().language() != QLocale::German) {
        const QImage dvEnglish = skin::ProfileCard("DV"),
                     appleEnglish = skin::ProfileCard("IPHONE4");
        QCoreApplication::installTranslator(&translator);
        EXPECT_EQ(QCoreApplication::translate("Skin", "Digital video"), "Digitalvideo");
        EXPECT_EQ(QCoreApplication::translate("TProfileMenu", "Recent"), "Zuletzt");
        EXPECT_NE(skin::ProfileCard("DV"), dvEnglish);
        EXPECT_EQ(skin::ProfileCard("IPHONE4"), appleEnglish);
        QCoreApplication::removeTranslator(&translator);
        EXPECT_EQ(skin::ProfileCard("DV"), dvEnglish);
    }
    // No English locale loads one.
    EXPECT_FALSE(
        LoadTranslation(App(), kProgram, QLocale(QLocale::English, QLocale::UnitedStates)));
}

TEST(Language, DialogsAndMessagesSpeakTheTranslation) {
    App();
    const std::string dir = ProgramFolder("language_dialogs", true, true, true);
    {
        GermanTexts german;
        ASSERT_TRUE(german.loaded);
        const Captions c = Shown(dir);
        EXPECT_EQ(c.optionTitle, "Optionen");
        EXPECT_EQ(c.priorityGroup, QString::fromUtf8("CPU-Priorität"));
        EXPECT_EQ(c.idle, "Ruhe");
        EXPECT_EQ(c.batchLabel,
                  QString::fromUtf8("Höchstzahl gleichzeitiger Konvertierungen (1-10):"));
        EXPECT_EQ(c.okButton, "OK");
        EXPECT_TRUE(c.overlaps.isEmpty()) << c.overlaps.join(", ").toStdString();
        EXPECT_EQ(c.cancelButton, "Abbrechen");
        EXPECT_EQ(c.editTitle, "Bearbeiten");
        EXPECT_EQ(c.firstEffectTab, "Helligkeit");
        EXPECT_EQ(c.restoreCrop, "Standard");
        EXPECT_EQ(c.deblock, "Entblocken");
        // The file dialog's filters name their kinds in German, the patterns kept.
        const QStringList filters = TForm1::VideoFileFilters();
        ASSERT_EQ(filters.size(), 12);
        EXPECT_TRUE(filters[11].startsWith("Alle Dateien *.* (*)")) << filters[11].toStdString();
        EXPECT_TRUE(filters[9].startsWith("Audiodateien *.mp3;")) << filters[9].toStdString();
        EXPECT_TRUE(filters[0].startsWith("AVI *.avi;*.avm;*.avs (")) << filters[0].toStdString();
        EXPECT_EQ(c.refusal,
                  QString::fromUtf8("Bitte klicken Sie auf \"DVD laden oder Video laden\", um "
                                    "zu beginnen."));
        // Texts made without Qt: whole, or a known frame around a name.
        EXPECT_EQ(ShownText("Please select the files you want to rip!"),
                  QString::fromUtf8("Bitte wählen Sie die Dateien aus, die konvertiert werden "
                                    "sollen!"));
        EXPECT_EQ(ShownText("Failed: no video stream"), "Fehlgeschlagen: no video stream");
        EXPECT_EQ(ShownText("Stopped at 42 %"), "Angehalten bei 42 %");
        EXPECT_EQ(ShownText("Stopped at 42 % \u2014 Resume"),
                  QString::fromUtf8("Angehalten bei 42 % \u2014 Fortsetzen"));
        EXPECT_EQ(ShownText("Elapsed time: 00:00:05   Remaining time: 00:01:10"),
                  "Verstrichene Zeit: 00:00:05   Restzeit: 00:01:10");
        EXPECT_EQ(ShownText("Cannot write into the output folder \"/x/y\": Permission denied"),
                  QString::fromUtf8("In den Ausgabeordner \"/x/y\" kann nicht geschrieben "
                                    "werden: Permission denied"));
        EXPECT_EQ(ShownText("Title 3 can not be convert, click 'Ok' button continue."),
                  QString::fromUtf8("Titel 3 kann nicht konvertiert werden; mit \"OK\" geht "
                                    "es weiter."));
        EXPECT_EQ(ShownText("These files were left out:\n/a.mp4: no video\n/b: a folder"),
                  "Diese Dateien wurden ausgelassen:\n/a.mp4: no video\n/b: a folder");
        EXPECT_EQ(ShownText("Failed: "), "Failed: ") << "a frame with nothing in it is no match";
        // The track boxes' entries and their markers.
        EXPECT_EQ(ShownText("Disable"), "Keine");
        EXPECT_EQ(ShownText("English (subrip), kept as a track"),
                  "English (subrip), als Spur behalten");
        EXPECT_EQ(ShownText("[burned] English (subrip)"), "[eingebrannt] English (subrip)");
        EXPECT_EQ(ShownText("Not a known text"), "Not a known text");
    }
    // The desktop's own translation stays installed on a German desktop.
    if (QLocale::system().language() == QLocale::German) return;
    const Captions c = Shown(dir);
    EXPECT_EQ(c.optionTitle, "Option");
    EXPECT_TRUE(c.overlaps.isEmpty()) << c.overlaps.join(", ").toStdString();
    EXPECT_EQ(c.priorityGroup, "CPU Priority");
    EXPECT_EQ(c.idle, "Idle");
    EXPECT_EQ(c.batchLabel, "The maximum number of batch conversion (1-10) :");
    EXPECT_EQ(c.cancelButton, "Cancel");
    EXPECT_EQ(c.editTitle, "Edit");
    EXPECT_EQ(c.firstEffectTab, "Brightness");
    EXPECT_EQ(c.restoreCrop, "Restore");
    EXPECT_EQ(c.deblock, "Deblock");
    EXPECT_EQ(c.refusal, "Please click \"Load DVD or Load Video\" to start.");
    EXPECT_EQ(ShownText("Failed: no video stream"), "Failed: no video stream");
    EXPECT_EQ(ShownText("Please select the files you want to rip!"),
              "Please select the files you want to rip!");
}

// Qt takes every part of the locale from the desktop; the numbers of C's own
// functions, which libav parses its options and filters with, keep their
// point ("1.33333333333333" read as 1 makes a conversion fail), while the
// rest stays the desktop's.
TEST(Language, NumbersKeepTheirPointOnAGermanDesktop) {
    if (!testsupport::GermanLocale()) GTEST_SKIP() << "no German locale here";
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8"));
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", 912.94);
    EXPECT_STREQ(text, "912,94") << "a German desktop's numbers, as Qt leaves them";
    KeepNumbersInC();
    std::snprintf(text, sizeof text, "%.2f", 912.94);
    EXPECT_STREQ(text, "912.94");
    EXPECT_DOUBLE_EQ(std::strtod("1.33333333333333", nullptr), 1.33333333333333);
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "de_DE.UTF-8");
    EXPECT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "de_DE.UTF-8");
    std::setlocale(LC_ALL, before.c_str());
}

// The panel's entries show in German while the items take the English ones
// the rules know.
TEST(Language, ThePanelsEntriesShowTranslatedAndWorkAsBefore) {
    App();
    const std::string dir = ProgramFolder("language_panel", true, true, true);
    const std::string clip = testsupport::MakeMedia(
        "language_panel.mp4",
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi -i sine=duration=2 "
        "-pix_fmt yuv420p -c:v libx264 -c:a aac -shortest");
    GermanTexts german;
    ASSERT_TRUE(german.loaded);
    RecordingDialogs dialogs;
    TForm1 form(dir, dialogs);
    ASSERT_TRUE(form.Startup());
    dialogs.filesAnswer = {QString::fromStdString(clip)};
    form.ADD_videoClick();
    ASSERT_EQ(form.JobList().size(), 1u);
    auto* volume = form.findChild<QComboBox*>("Audio_Volume");
    auto* fit = form.findChild<QComboBox*>("Fit_into");
    ASSERT_TRUE(volume && fit);
    EXPECT_EQ(volume->itemText(0), "Original");
    EXPECT_EQ(volume->itemText(1), "Normalisieren -16 LUFS");
    EXPECT_EQ(fit->currentText(), "Aus");
    // A German entry chosen: the item takes what the English one means.
    volume->setCurrentIndex(1);
    form.Video_size1Change();
    EXPECT_EQ(form.JobList()[0]->LoudnessTarget, -16);
    volume->setCurrentIndex(0);
    form.Video_size1Change();
    EXPECT_EQ(form.JobList()[0]->LoudnessTarget, 0);
    EXPECT_EQ(fit->currentText(), "Aus") << "the cap the item kept, shown in German";
    EXPECT_EQ(form.JobList()[0]->SizeCap, 0);
    // A quality level by its German name is that level, not a typed value.
    auto* vbr = form.findChild<QCheckBox*>("VBR_CHECK");
    auto* level = form.findChild<QComboBox*>("Vbr_value");
    ASSERT_TRUE(vbr && level);
    level->setCurrentIndex(1);
    EXPECT_EQ(level->currentText(), "Mittel");
    vbr->setChecked(true);
    form.Video_size1Change();
    EXPECT_EQ(form.JobList()[0]->QualityLevel, 1);
}
