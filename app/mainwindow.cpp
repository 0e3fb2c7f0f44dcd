/*
 * Builds the main window's controls in code, loads what the program needs at start-up, and handles
 * the window's frame, menus and source choices. The constructor only creates and wires widgets;
 * Startup then fills them in a fixed order and gives up at the first step that fails. Controls are
 * children of the window and are found again by object name, so those names tie the code together.
 * Every change of size ends in Relayout and ApplyOutline, and tall_ decides whether the settings
 * panel has its share of the height.
 */
#include "app/mainwindow.h"

#include <QApplication>
#include <QBitmap>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QUrl>
#include <QWindow>
#include <filesystem>

#include "app/aboutbox.h"
#include "media/avlibs.h"
#include "options/optionsdialog.h"
#include "platform/opticaldrives.h"
#include "profiles/profilemenu.h"
#include "profiles/recent.h"
#include "sources/listview.h"
#include "widgets/kuvbutton.h"
#include "widgets/pixelratio.h"
#include "widgets/skin.h"

#ifndef QV_SUPPORT_MAIL
#define QV_SUPPORT_MAIL "support@qovinta.example"
#endif
#ifndef QV_PRODUCT_PAGE
#define QV_PRODUCT_PAGE "https://qovinta.example/converter"
#endif

namespace {
constexpr const char* kFailurePrefix = "Initialization failed, please reinstall! ";
}

// settings_ is built from the member programDir_, because the parameter has been moved from by
// then. This relies on programDir_ being declared before settings_ in the class, as members are
// initialised in that order.
TForm1::TForm1(std::string programDir, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::Window),
      programDir_(std::move(programDir)),
      dialogs_(dialogs),
      settings_(programDir_) {
    setObjectName("Form1");
    setWindowTitle("Qovinta");
    setMinimumSize(kWidth, kShortHeight);
    resize(kWidth, kShortHeight);
    setAcceptDrops(true);
    drag_.SetResizeBorder(kResizeBorder);
    setMouseTracking(true);  // the resize pointer over the border
    seekTimer_.setInterval(5000);
    timer1_.setInterval(1000);
    timerClose_.setInterval(1000);
    ani_.setInterval(1);
    // The timer repeats by default, so it is stopped first; otherwise a close that is refused or
    // slow would be asked for again each second.
    connect(&timerClose_, &QTimer::timeout, this, [this] {
        timerClose_.stop();
        close();
    });
    // buildUi runs before the pixel ratio watcher is set, since that callback uses mainBack_ and
    // mainDuan_ without a null check.
    buildUi();
    buildRun();
    buildPreview();
    buildKeys();
    WatchPixelRatio(this, [this] {
        RedrawSkinPictures(this);
        // Setting an invalid QVariant removes the dynamic property, so both labels have lost their
        // mark before PaintBackground runs.
        mainBack_->setProperty("qvDrawnFor", QVariant());
        mainDuan_->setProperty("qvDrawnFor", QVariant());
        PaintBackground();
    });
    // Created in its place: a window moved only once it is being mapped may
    // leave Qt believing it sits at the screen's corner under a window
    // manager, and the menus it opens then pop up there.
    CentreOnScreen();
}

// The window owns the button as its parent. The object name is the key that later findChild calls
// use, so it must stay unique among the window's buttons.
TKuvButton* TForm1::addButton(const char* name, const char* picture, int x, int y, bool enabled) {
    auto* button = new TKuvButton(this);
    button->setObjectName(name);
    ShowSkinPicture(button, picture);
    button->move(x, y);
    button->SetEnabled(enabled);
    return button;
}

QLabel* TForm1::addLabel(const char* name, const QString& text, int x, int y) {
    auto* label = new QLabel(text, this);
    label->setObjectName(name);
    label->move(x, y);
    label->setFont(Skin::Font(10));
    label->setStyleSheet(
        QString("color: %1; background: transparent;").arg(Skin::Palette().text.name()));
    // The size follows the font in force now; a caller that sets another font must call adjustSize
    // again, as buildUi does for Label21 and Label16.
    label->adjustSize();
    return label;
}

// Creation order is also stacking order: a new child lies above its older siblings, so the two
// background labels are made first and everything else appears on top of them.
void TForm1::buildUi() {
    mainBack_ = new QLabel(this);
    mainBack_->setObjectName("MAIN_BACK");
    mainBack_->setGeometry(0, 0, kWidth, kTallHeight);
    mainBack_->setPixmap(QPixmap::fromImage(Skin::Picture("MAIN_BACK", devicePixelRatioF())));
    // Only one background shows at a time; the window starts short, so the tall one is hidden
    // until KuvButton5Click swaps them.
    mainBack_->hide();
    mainDuan_ = new QLabel(this);
    mainDuan_->setObjectName("MAIN_DUAN");
    mainDuan_->setGeometry(0, 0, kWidth, kShortHeight);
    mainDuan_->setPixmap(QPixmap::fromImage(Skin::Picture("MAIN_DUAN", devicePixelRatioF())));

    addButton("DVD_Button", "DVD_Button", 9, 31);
    auto* select = addButton("select_Button", "select_Button", 136, 31);
    addButton("ADD_video", "ADD_video", 173, 31);
    addButton("Clear_button", "Clear_button", 331, 31, false);
    addButton("Edit_button", "Edit_button", 474, 31, false);
    auto* options = addButton("Option_button", "Option_button", 583, 31);
    auto* help = addButton("KuvButton4", "KuvButton4", 829, 31);
    auto* minimise = addButton("KuvButton6", "KuvButton6", 780, 1);
    auto* maximise = addButton("KuvButton_max", "KuvButton_max", 748, 1);
    auto* close = addButton("Close_button", "Close_button", 816, 1);

    display_ = new QWidget(this);
    display_->setObjectName("Display");
    display_->setGeometry(13, 102, 290, 166);
    display_->setStyleSheet("background: black;");
    auto* position = new QSlider(Qt::Horizontal, this);
    position->setObjectName("bsSkinTrackBar1");
    position->setGeometry(19, 274, 279, 20);
    // The range equals the bar's width of 279, so one step is about one pixel.
    position->setRange(0, 279);
    position->setEnabled(false);
    addLabel("Label8", "00:00:00", 21, 304);
    addLabel("Label9", "/", 67, 304);
    addLabel("Label7", "00:00:00", 75, 304);
    addButton("Play_Button", "Play_Button", 71, 334, false);
    // Pause shares Play's place and starts hidden; of such a pair only one is meant to show.
    // Mute_button and SOUND_button share a place in the same way.
    addButton("Pause_Button", "Pause_Button", 71, 334)->hide();
    addButton("Stop_Button", "Stop_Button", 132, 334);
    addButton("Mute_button", "Mute_button", 161, 299)->hide();
    addButton("SOUND_button", "SOUND_button", 161, 299);
    auto* volume = new QSlider(Qt::Horizontal, this);
    volume->setObjectName("bsSkinTrackBar2");
    volume->setGeometry(195, 304, 83, 20);
    volume->setRange(0, 128);
    volume->setValue(80);
    addButton("snap_button", "snap_button", 196, 334);
    auto* snapArrow = addButton("snot_button", "snot_button", 226, 334);

    listView_ = new TJobListView(session_.JobList(), currentIndex_, dvdMode_, this);
    listView_->move(315, 100);
    // In the title bar: the list and the output card leave no room between
    // them for a line of text.
    openWaiting_ = addLabel("OpenWaiting", "", 300, 7);
    openWaiting_->hide();

    logoPanel_ = new QLabel(this);
    logoPanel_->setObjectName("LOGO_panel");
    ShowSkinPicture(logoPanel_, "LOGO_panel");
    logoPanel_->hide();

    // Both captions end where their fields start.
    for (QLabel* caption : {addLabel("Label21", tr("Output Format:"), 23, 408),
                            addLabel("Label16", tr("Output Folder:"), 26, 443)}) {
        // addLabel measured the caption at font size 10, so it is measured again after the change
        // to 9.
        caption->setFont(Skin::Font(9));
        caption->adjustSize();
    }
    profileBar_ = new TProfileBar(this);
    profileBar_->setObjectName("profile_bar");
    profileBar_->move(97, 404);
    addButton("RUN_Button", "RUN_Button", 739, 384, false);
    // cancel_Button lies exactly over RUN_Button and starts hidden and disabled.
    auto* cancel = addButton("cancel_Button", "cancel_Button", 739, 384, false);
    cancel->hide();
    edit1_ = new QLineEdit(this);
    edit1_->setObjectName("EDIT1");
    edit1_->setGeometry(96, 441, 439, 18);
    edit1_->setReadOnly(true);
    edit1_->setFont(Skin::Font(11));
    edit1_->setStyleSheet(
        QString("QLineEdit { background: %1; color: %2; border: 1px solid %3; padding: 0 4px; }")
            .arg(Skin::Palette().field.name(), Skin::Palette().text.name(),
                 Skin::Palette().fieldLine.name()));
    addButton("KuvButton1", "KuvButton1", 540, 439);
    addButton("KuvButton2", "KuvButton2", 573, 439);
    addButton("KuvButton3", "KuvButton3", 649, 439);
    kuvButton5_ = addButton("KuvButton5", "KuvButton5", 8, 492);
    kuvButton5_->SetAni(false);

    buildPanel();
    buildListMenu();

    helpMenu_ = new QMenu(this);
    helpMenu_->setObjectName("PopupMenu_help");
    helpMenu_->addAction(tr("Help Content"), this, [this] {
        const QString help = QString::fromStdString(programDir_ + "Help.html");
        // urlOpener_ is looked up at the click, not when the menu is built, so an opener set later
        // through SetUrlOpener is used. When it returns false, the message names the file so that
        // the user can still open it by hand.
        if (!urlOpener_(QUrl::fromLocalFile(help)))
            dialogs_.ShowMessage(
                this, tr("No web browser could be started to show the help. It is the file %1.")
                          .arg(help));
    });
    helpMenu_->addAction(tr("Email Support"), this, [this] {
        const QString mail = QStringLiteral(QV_SUPPORT_MAIL);
        if (!urlOpener_(QUrl(QStringLiteral("mailto:") + mail)))
            dialogs_.ShowMessage(this,
                                 tr("No mail program could be started. Write to %1.").arg(mail));
    });
    helpMenu_->addAction(tr("Product Info"), this, [this] {
        const QString page = QStringLiteral(QV_PRODUCT_PAGE);
        if (!urlOpener_(QUrl(page)))
            dialogs_.ShowMessage(this,
                                 tr("No web browser could be started. The page is %1.").arg(page));
    });
    // about_ stays null until SetAboutBox is called, and the entry does nothing before that.
    helpMenu_->addAction(tr("About"), this, [this] {
        if (about_) about_->exec();
    });
    snapMenu_ = new QMenu(this);
    snapJpeg_ = snapMenu_->addAction("JPEG");
    snapBmp_ = snapMenu_->addAction("BMP");
    snapPng_ = snapMenu_->addAction("PNG");
    // The three entries are not in an action group, so Qt does not keep them exclusive; the code
    // that checks one has to uncheck the others.
    snapJpeg_->setCheckable(true);
    snapBmp_->setCheckable(true);
    snapPng_->setCheckable(true);
    dvdSourceMenu_ = new QMenu(this);
    dvdSourceMenu_->setObjectName("PopupMenu1");

    connect(help, &TKuvButton::Click, this, &TForm1::ShowHelpMenu);
    connect(minimise, &TKuvButton::Click, this, &QWidget::showMinimized);
    connect(maximise, &TKuvButton::Click, this, &TForm1::ToggleMaximised);
    connect(close, &TKuvButton::Click, this, &QWidget::close);
    connect(kuvButton5_, &TKuvButton::Click, this, &TForm1::KuvButton5Click);
    connect(options, &TKuvButton::Click, this, &TForm1::Option_buttonClick);
    connect(select, &TKuvButton::Click, this, [this, select] {
        dvdSourceMenu_->popup(select->mapToGlobal(QPoint(0, select->height())));
    });
    // These names must match the ones given to addButton above. A mismatch still compiles:
    // findChild returns null and the connection is not made.
    connect(findChild<TKuvButton*>("DVD_Button"), &TKuvButton::Click, this,
            &TForm1::DVD_ButtonClick);
    connect(findChild<TKuvButton*>("ADD_video"), &TKuvButton::Click, this, &TForm1::ADD_videoClick);
    connect(findChild<TKuvButton*>("Clear_button"), &TKuvButton::Click, this,
            &TForm1::Clear_buttonClick);
    connect(profileBar_, &TProfileBar::Pressed, this, &TForm1::ProfileBarPressed);
    connect(profileBar_, &TProfileBar::Released, this, &TForm1::ProfileBarReleased);
    ConnectMyProfilesToBar();
    connect(listView_, &TJobListView::RowSelected, this, &TForm1::RowSelected);
    connect(listView_, &TJobListView::RowDragged, this, &TForm1::MoveItem);
    // Either way of toggling enables RUN_Button, unchecking included; the number of checked rows
    // is not looked at here.
    connect(listView_, &TJobListView::CheckToggled, this,
            [this] { findChild<TKuvButton*>("RUN_Button")->SetEnabled(true); });
    connect(listView_, &TJobListView::ContextMenuRequested, this,
            [this](QPoint at) { listMenu_->popup(at); });
    connect(snapArrow, &TKuvButton::Click, this, [this, snapArrow] {
        snapMenu_->popup(snapArrow->mapToGlobal(QPoint(0, snapArrow->height())));
    });
}

// Keeps the text for StartupFailure and shows it, for example "Initialization failed, please
// reinstall! Code=002". It returns false in every case so that a step in Startup can write "return
// Fail(...)".
bool TForm1::Fail(const char* code) {
    startupFailure_ = QString(kFailurePrefix) + code;
    dialogs_.ShowMessage(this, startupFailure_);
    return false;
}

// The steps depend on each other's results, so keep their order. A failure returns at once and
// leaves the earlier steps done, with the later ones, such as the profile menu, not made.
bool TForm1::Startup() {
    startupFailure_.clear();
    // 1. The list's scroll bar keeps its right edge whatever the style's width.
    const int barWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The right edge is x plus width, 532 + 17 = 549 for any width: a bar 12 wide starts at 537
    // and still ends at 549. The height is one less than the list's because the bar starts at y =
    // 1.
    listView_->ScrollBox1()->setGeometry(532 + (17 - barWidth), 1, barWidth,
                                         listView_->height() - 1);
    // 2., 3. State and the welcome picture.
    lastOutputFile_.clear();
    playerStopped_ = true;
    mergeEnabled_ = false;
    // The picture covers the preview and the list, which lie inside this area, and ends at y =
    // 381, just above RUN_Button at 384. raise puts it over siblings created after it.
    logoPanel_->setGeometry(8, 95, 860, 286);
    logoPanel_->show();
    logoPanel_->raise();
    // 4. The rounded outline.
    ApplyOutline();

    const std::string dataFolder = programDir_ + "Data";
    // 6. The multimedia libraries.
    if (!media::LoadLibraries(dataFolder)) return Fail("Code=002");
    // 7. The DVD plug-in.
    if (!session_.DvdPlugin().Bind(dataFolder)) return Fail("Code=001");
    // 8. The DVD source menu; the first optical drive is where DVDs come from.
    platform::LinuxOpticalDrives drives;
    std::vector<std::string> roots;
    platform::OpticalDrives(drives, roots);
    // Without a drive the entry is only a disabled notice and dvdSourcePath_ is left alone; a
    // folder or an ISO file can still be chosen below.
    if (roots.empty()) {
        dvdSourceMenu_->addAction(tr("No DVD Device found"))->setEnabled(false);
    } else {
        QMenu* devices = dvdSourceMenu_->addMenu(tr("Select DVD Device"));
        for (const auto& root : roots) {
            // root is captured by value, as the vector it comes from is gone once Startup returns,
            // long before the entry is clicked.
            devices->addAction(QString::fromStdString(root), this, [this, root] {
                dvdSourcePath_ = root;
                DVD_ButtonClick();
            });
        }
        dvdSourcePath_ = roots.front();
    }
    dvdSourceMenu_->addSeparator();
    // A source chosen from the menu is loaded at once: choosing it is asking
    // for its titles.
    dvdSourceMenu_->addAction(tr("Select DVD Folder"), this, [this] {
        if (SelectDvdFolder()) DVD_ButtonClick();
    });
    dvdSourceMenu_->addAction(tr("Select ISO File"), this, [this] {
        if (SelectIsoFile()) DVD_ButtonClick();
    });
    // 9. The empty job list.
    session_.JobList().clear();
    // -1 names no item, which is the only valid index for an empty list.
    currentIndex_ = -1;
    // 10. The snapshot format.
    const std::string snap = settings_.Snap();
    snapJpeg_->setChecked(snap == "JPEG");
    snapPng_->setChecked(snap == "PNG");
    // BMP is the fallback for any other stored value, so exactly one entry is checked. The
    // comparison is case-sensitive: "jpeg" would give BMP.
    snapBmp_->setChecked(snap != "JPEG" && snap != "PNG");
    // 12. The profile catalogue.
    CatalogueResult catalogue = LoadCatalogue(programDir_ + "format.dat");
    // An empty catalogue counts as a failure too, because the code below indexes formats to get
    // the current profile.
    if (!catalogue.ok || catalogue.formats.empty()) return Fail("Code=003");
    session_.Catalogue() = std::move(catalogue.formats);
    // 13.-15. The profile menu's pages and the current profile, found by
    // their stored index and name; ones the catalogue lacks are passed over.
    delete proMenu_;
    // The reference is taken after the move, so it names the session's catalogue and not the
    // emptied local one. The menu deleted just above is null on a first Startup, where delete does
    // nothing.
    const TCatalogue& formats = session_.Catalogue();
    proMenu_ = new TProfileMenu(formats, RecentPageProfiles(settings_, formats), this);
    proMenu_->setObjectName("PRO_MENU");
    proMenu_->move(7, 94);
    connect(proMenu_, &TProfileMenu::ProfileChosen, this, &TForm1::ProfileChosen);
    // The result is used directly as an index into formats, so it must lie within the catalogue.
    currentProfile_ = StartProfile(settings_, formats);
    currentProfileName_ = formats[currentProfile_].Name;
    currentCategory_ = formats[currentProfile_].Category;
    profileBar_->SetLook(4);
    profileBar_->SetProfile(currentProfileName_, currentCategory_);
    // The old-film clip beside the program; without it old film draws
    // scratches and dust only.
    session_.OpenFilmClip(programDir_);
    // 16. The output folder.
    edit1_->setText(QString::fromStdString(settings_.OutputDir()));
    // The job list as it was left, with all that was set on each item.
    RestoreJobList();
    return true;
}

// A mask has a fixed size of its own and does not follow the window, so it has to be made again
// after each change of size. Pixels outside it are neither shown nor clickable.
void TForm1::ApplyOutline() {
    QBitmap mask(size());
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::color1);
    painter.setPen(Qt::NoPen);
    // A corner ellipse of 9 x 9: radius 4.5.
    painter.drawRoundedRect(QRectF(0, 0, width(), height()), 4.5, 4.5);
    // The painter must let go of the bitmap before it is handed on as the mask.
    painter.end();
    setMask(mask);
}

void TForm1::KuvButton5Click() {
    QCoreApplication::processEvents();
    // tall keeps the state before the click and tall_ becomes the new one. The lines below use
    // both, so a test on tall reads the opposite way round.
    const bool tall = tall_;
    tall_ = !tall;
    // The panel takes its height below the output row; a maximised window
    // gives it from the list and the preview instead.
    const int panel = kTallHeight - kShortHeight;
    // Worked out before the minimum changes, since raising the minimum can already enlarge the
    // window. From 516 the result is 516 + 164 = 680; read after setMinimumSize, height() could be
    // 680 already and give 844.
    const int newHeight = height() + (tall_ ? panel : -panel);
    // When folding, the minimum has to drop to 516 before resize, which would otherwise be held at
    // 680.
    setMinimumSize(kWidth, tall_ ? kTallHeight : kShortHeight);
    if (!isMaximized() && !isFullScreen()) resize(width(), newHeight);
    mainBack_->setVisible(!tall);
    mainDuan_->setVisible(tall);
    ShowSkinPicture(kuvButton5_, tall ? "KuvButton5" : "KuvButton5_collapse");
    kuvButton5_->SetAni(false);
    const QString strip = tall_ ? tr("Fewer settings") : tr("More settings");
    kuvButton5_->setAccessibleName(strip);
    kuvButton5_->setToolTip(strip);
    // Called here as well as from resizeEvent, because a maximised window keeps its size and gets
    // no resize event from this toggle.
    Relayout();
    ApplyOutline();
    QCoreApplication::processEvents();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
    ApplyOutline();
}

void TForm1::CentreOnScreen() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    // Integer halves are used: on a 1920 x 1080 screen at the origin the short window goes to 960
    // - 438 = 522 and 540 - 258 = 282. Adding the area's corner keeps it on its own screen when
    // there are several.
    move(area.x() + area.width() / 2 - width() / 2, area.y() + area.height() / 2 - height() / 2);
    centredAt_ = pos();
}

// A spontaneous event comes from the window system, for instance when a minimised window returns.
// Placing the window then would undo where it stands, so only a show made by the program does it.
void TForm1::showEvent(QShowEvent* event) {
    // Where the user left it, else centred.
    if (!event->spontaneous()) PlaceOnScreen();
    QWidget::showEvent(event);
}

void TForm1::hideEvent(QHideEvent* event) {
    // Only a hide made by the program records the place; minimising arrives as a spontaneous event
    // and is passed over.
    if (!event->spontaneous()) RememberPlace();
    QWidget::hideEvent(event);
}

void TForm1::mousePressEvent(QMouseEvent* event) {
    // The background drags the window; right clicks don't.
    if (!drag_.Press(event)) QWidget::mousePressEvent(event);
}

void TForm1::mouseMoveEvent(QMouseEvent* event) {
    // Over the border the pointer shows that the window resizes there.
    if (event->buttons() == Qt::NoButton) drag_.ShowEdgeCursor(event->position().toPoint());
    if (!drag_.Move(event)) QWidget::mouseMoveEvent(event);
}

// Outside the title bar the default handler treats the second press as an ordinary one and calls
// mousePressEvent, so it still reaches drag_.
void TForm1::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click on the title bar maximises, as on any window.
    if (event->button() == Qt::LeftButton && event->position().y() < kTitleBarHeight)
        ToggleMaximised();
    else
        QWidget::mouseDoubleClickEvent(event);
}

void TForm1::ToggleMaximised() {
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void TForm1::mouseReleaseEvent(QMouseEvent* event) {
    if (!drag_.Release(event)) QWidget::mouseReleaseEvent(event);
}

void TForm1::wheelEvent(QWheelEvent* event) {
    // A wheel anywhere on the window scrolls the job list.
    listView_->WheelScroll(event->angleDelta().y());
    event->accept();
}

// The menu opens 30 below the button's top edge, a fixed distance that does not follow the
// button's height.
void TForm1::ShowHelpMenu() {
    auto* button = findChild<TKuvButton*>("KuvButton4");
    helpMenu_->popup(button->mapToGlobal(QPoint(0, 30)));
}

// folder is changed even when the user cancels: it may come back cleared or made absolute. Callers
// should pass a copy, as SelectDvdFolder does, and use it only when the result is true.
bool TForm1::BrowseForFolder(const QString& title, std::string& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        folder.clear();
    else
        folder = std::filesystem::absolute(folder, ec).string();
    const QString chosen = dialogs_.PickFolder(this, title, QString::fromStdString(folder));
    if (chosen.isEmpty()) return false;
    folder = chosen.toStdString();
    // chosen is not empty here, so back() is valid. "/media/disc" becomes "/media/disc/", while
    // "/" stays as it is.
    if (folder.back() != '/') folder += '/';
    return true;
}

bool TForm1::SelectDvdFolder() {
    std::string folder = chosenDvdFolder_;
    if (!BrowseForFolder(tr("Select DVD Folder"), folder) || folder.empty() || folder.back() != '/')
        return false;
    // Both members change only after a successful choice, so cancelling keeps the earlier source.
    // They are separate because a drive or an ISO file replaces dvdSourcePath_ but leaves the
    // folder offered next time.
    chosenDvdFolder_ = folder;
    dvdSourcePath_ = folder;
    return true;
}

bool TForm1::SelectIsoFile() {
    const QString file = dialogs_.PickOpenFile(this, tr("Select ISO File"),
                                               tr("ISO Files(*.iso) (*.iso);;All Files(*.*) (*)"));
    if (file.isEmpty()) return false;
    // An ISO path carries no trailing '/', unlike a folder from SelectDvdFolder.
    dvdSourcePath_ = file.toStdString();
    return true;
}

void TForm1::Option_buttonClick() {
    if (!options_) return;
    options_->exec();  // it centres itself on the screen when shown
    QScrollBar* bar = listView_->ScrollBox1();
    // Focus goes to the list's scroll bar only while it can be used; otherwise it stays where Qt
    // put it after the dialog.
    if (bar->isVisible() && bar->isEnabled()) bar->setFocus();
}

void TForm1::RaiseFromOtherStart() {
    // showNormal is kept for the minimised case, since it would also take a maximised window back
    // to its normal size.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}
