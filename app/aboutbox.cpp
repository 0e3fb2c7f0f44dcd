/*
 * Shows a fixed-size picture window whose outline is cut by a mask and whose background is painted
 * from the image held in background_. The constructor loads that image, sets the size, cuts the
 * outline and then builds the close button and the two link rows. A clicked link goes to
 * LinkClick, which hands the label's own text to the shell as a URL. Mouse events are offered to
 * drag_ first and reach QDialog only when drag_ declines them.
 */
#include "app/aboutbox.h"

#include <QBitmap>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "app/shell.h"
#include "widgets/kuvbutton.h"
#include "widgets/kuvimage.h"
#include "widgets/pixelratio.h"
#include "widgets/skin.h"

#ifndef QV_HOME_PAGE
// QStringLiteral in buildUi needs a string literal here, so a build that defines this macro must
// give it with its quotes.
#define QV_HOME_PAGE "https://qovinta.example"
#endif
#ifndef QV_PRODUCT_PAGE
#define QV_PRODUCT_PAGE "https://qovinta.example/converter"
#endif

namespace {
// The rounded outline: corner ellipses of 9 x 9 over the whole window.
void RoundOutline(QWidget& window) {
    QBitmap mask(window.size());
    // A window mask keeps the pixels set to color1 and cuts off those at color0, so everything
    // starts cut off.
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::color1);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, window.width(), window.height()), 4.5, 4.5);
    painter.end();
    window.setMask(mask);
}

// The links sit in the card the background draws at (16, 196).
constexpr int kTitleX = 34;
constexpr int kLinkX = 134;
constexpr int kRowHeight = 20;
}  // namespace

TForm_about::TForm_about(IShell& shell, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog),
      shell_(shell),
      background_(Skin::Picture("TForm_about.MAIN_BACK", devicePixelRatioF())) {
    setObjectName("Form_about");
    setWindowTitle(tr("About Qovinta"));
    setFixedSize(kWidth, kHeight);
    // The outline is drawn from the window's size, so the size is set first.
    RoundOutline(*this);
    buildUi();
    WatchPixelRatio(this, [this] { RedrawSkinPictures(this); });
}

TKuvImage* TForm_about::addLink(const char* name, const char* title, const QString& address,
                                int y) {
    const Skin::Colours& colours = Skin::Palette();
    // The title was only marked with QT_TR_NOOP in buildUi; the lookup happens in this tr call.
    auto* caption = new QLabel(tr(title), this);
    caption->setFont(Skin::Font(11));
    caption->setStyleSheet(
        QString("color: %1; background: transparent;").arg(colours.textDim.name()));
    caption->setGeometry(kTitleX, y, kLinkX - kTitleX, kRowHeight);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* link = new TKuvImage(this);
    link->setObjectName(name);
    link->setText(address);
    QFont font = Skin::Font(11);
    font.setUnderline(true);
    link->setFont(font);
    link->setStyleSheet(
        QString("color: %1; background: transparent;").arg(colours.accent.lighter(130).name()));
    link->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    link->setCursor(Qt::PointingHandCursor);
    link->move(kLinkX, y);
    // The link is only as wide as its text, so the empty space right of it is not part of it. Text
    // and font must be set before sizeHint is read.
    link->resize(link->sizeHint().width(), kRowHeight);
    connect(link, &TKuvImage::Click, this, [this, link] { LinkClick(*link); });
    return link;
}

void TForm_about::buildUi() {
    closeButton_ = new TKuvButton(this);
    closeButton_->setObjectName("sys_max");
    ShowSkinPicture(closeButton_, "TForm_about.sys_max");
    closeButton_->move(kWidth - closeButton_->width() - 4, 3);
    connect(closeButton_, &TKuvButton::Click, this, &QDialog::close);

    // Rows are 20 high and start 24 apart: the first ends at 228 and the second begins at 232.
    homePage_ = addLink("Label_home", QT_TR_NOOP("Home page"), QStringLiteral(QV_HOME_PAGE), 208);
    productPage_ =
        addLink("Label_product", QT_TR_NOOP("Product page"), QStringLiteral(QV_PRODUCT_PAGE), 232);
}

void TForm_about::LinkClick(const TKuvImage& label) { shell_.OpenUrl(QUrl(label.text())); }

void TForm_about::paintEvent(QPaintEvent*) {
    // Drawn again for a screen of another pixel ratio.
    const double ratio = devicePixelRatioF();
    if (background_.devicePixelRatio() != ratio)
        background_ = Skin::Picture("TForm_about.MAIN_BACK", ratio);
    QPainter painter(this);
    painter.drawImage(0, 0, background_);
}

void TForm_about::mousePressEvent(QMouseEvent* event) {
    // The background drags the window; right clicks don't.
    if (!drag_.Press(event)) QDialog::mousePressEvent(event);
}

void TForm_about::mouseMoveEvent(QMouseEvent* event) {
    if (!drag_.Move(event)) QDialog::mouseMoveEvent(event);
}

void TForm_about::mouseReleaseEvent(QMouseEvent* event) {
    if (!drag_.Release(event)) QDialog::mouseReleaseEvent(event);
}

void TForm_about::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    RoundOutline(*this);
}
