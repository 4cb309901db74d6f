/*
 * Pages through a list of names and shows the widget the delegate returns for the current one. The
 * Back and Next clicks move currentIndex_ within the list and call showCurrentPage, which borrows
 * the new page, hands the old one back and then updates the buttons and the breadcrumb. The first
 * page needs a call to showCurrentPage from outside, since the constructor only prepares the
 * controls. A resize places the buttons first, because the page's area is measured from the Next
 * button.
 */
#include "music/ui/troubleshooting/MVPageViewController.h"

#include "music/context/texts/MVMusicStrings.h"
#include "music/context/texts/MVUIColors.h"
#include "platform/ui/ScreenMetrics.h"
#include "uikit/DialogUnits.h"
#include "uikit/MVFontHelper.h"

#include <algorithm>

namespace {
constexpr unsigned NextString = 183;
constexpr unsigned BackString = 184;
}  // namespace

MVPageViewController::MVPageViewController(MVPageViewControllerDelegate* delegate, std::vector<std::string> pageNames,
                                           QWidget* parent)
    : MVViewController(parent),
      nextButton_(QString(), this),
      backButton_(QString(), this),
      breadcrumb_(this),
      delegate_(delegate),
      pageNames_(std::move(pageNames)) {
    resize(DialogUnits(font()).size(435, 246));
    setBackgroundColor(MVUIColors::colorRefFromHex("#FFFFFF"));
    const QFont font = MVFontHelper::instance().font(MVFontHelper::Regular, false, 15 * platform::ui::getScreenScale());
    struct Setup {
        MVMusicTextButton& button;
        const char* image;
        unsigned text;
    };
    // Setup holds a reference to the button, so the const loop variable still changes the member
    // itself.
    for (const Setup& setup : {Setup{backButton_, "ArrowPreviousTurquoise.png", BackString},
                               Setup{nextButton_, "ArrowForwardTurquoise.png", NextString}}) {
        setup.button.setImage(setup.image);
        setup.button.setFont(font);
        setup.button.setColors(MVUIColors::colorRefFromHex("#FFFFFF"), MVUIColors::turquoise());
        setup.button.setText(QString::fromStdString(MVMusicStrings::loadString(setup.text)));
    }
    nextButton_.setImageOnRight(true);
    QObject::connect(&backButton_, &QPushButton::clicked, this, [this] { onBack(); });
    QObject::connect(&nextButton_, &QPushButton::clicked, this, [this] { onNext(); });
    placeControls();
}

// A widget deletes its children when it is destroyed, so the page has to lose its parent here.
MVPageViewController::~MVPageViewController() {
    // The pages are their owner's: they must outlive this window.
    if (currentPage_) {
        currentPage_->hide();
        currentPage_->setParent(nullptr);
    }
}

const char* MVPageViewController::breadcrumbImage(int index) {
    static const char* const images[] = {"Breadcrumb_One.png", "Breadcrumb_Two.png", "Breadcrumb_Three.png",
                                         "Breadcrumb_Four.png"};
    // An index outside 0 to 3 takes the nearest image: -1 gives the first, 6 the fourth.
    return images[std::min(std::max(index, 0), 3)];
}

// At 400 x 300, scale 1 and a Next button of 60 x 20, Next lands at (330, 265) and the breadcrumb
// at (186, 272), 28 wide and 4 high.
MVPageViewController::Layout MVPageViewController::layout(int width, int height, double s, const QSize& nextSize,
                                                           const QSize& backSize) {
    Layout result;
    result.next = QRect(static_cast<int>(width - 10 * s - nextSize.width()),
                        static_cast<int>(height - 15 * s - nextSize.height()), nextSize.width(), nextSize.height());
    result.back = QRect(static_cast<int>(10 * s), static_cast<int>(height - 15 * s - backSize.height()),
                        backSize.width(), backSize.height());
    const int bw = static_cast<int>(28 * s);
    const int bh = static_cast<int>(4 * s);
    result.breadcrumb = QRect(width / 2 - bw / 2, static_cast<int>(height - 24 * s - bh), bw, bh);
    return result;
}

void MVPageViewController::onBack() {
    if (currentIndex_ > 0) {
        --currentIndex_;
        showCurrentPage();
    }
}

void MVPageViewController::onNext() {
    // The cast to int matters for an empty list: the limit becomes -1, where an unsigned size
    // would wrap to a huge one.
    if (currentIndex_ < static_cast<int>(pageNames_.size()) - 1) {
        ++currentIndex_;
        showCurrentPage();
    }
}

void MVPageViewController::showCurrentPage() {
    const int count = static_cast<int>(pageNames_.size());
    if (count > 0 && delegate_) {
        // A null page still takes the old one down, and currentPage_ becomes null with it.
        QWidget* page = delegate_->pageForName(this, pageNames_[currentIndex_]);
        if (page) {
            page->setParent(this);
            page->setGeometry(pageArea());
            // A new child is stacked on top, so it is lowered to keep the controls uncovered. It
            // also needs show, since changing the parent hides a widget.
            page->lower();
            page->show();
        }
        if (currentPage_ && currentPage_ != page) {
            currentPage_->hide();
            currentPage_->setParent(nullptr);
        }
        currentPage_ = page;
        update();
    }
    backButton_.setVisible(currentIndex_ > 0);
    if (currentIndex_ > 0)
        backButton_.raise();
    nextButton_.setVisible(currentIndex_ + 1 != count);
    // isVisibleTo answers for the button's own state even while the pager is not on screen yet;
    // isVisible would be false then.
    if (nextButton_.isVisibleTo(this))
        nextButton_.raise();
    if (count < 2) {
        breadcrumb_.hide();
    } else {
        const char* image = breadcrumbImage(currentIndex_);
        breadcrumb_.loadImages(image, image, image, image);
        breadcrumb_.show();
    }
}

QRect MVPageViewController::pageArea() const {
    QRect area = rect();
    // The bottom of a QRect is its last row: with Next at 265 it becomes 260, which makes the page
    // 261 pixels high.
    area.setBottom(nextButton_.geometry().top() - 5);
    return area;
}

void MVPageViewController::resizeEvent(QResizeEvent* event) {
    MVViewController::resizeEvent(event);
    placeControls();
}

void MVPageViewController::placeControls() {
    const Layout placed = layout(width(), height(), platform::ui::getScreenScale(), nextButton_.sizeHint(),
                                 backButton_.sizeHint());
    nextButton_.setGeometry(placed.next);
    backButton_.setGeometry(placed.back);
    breadcrumb_.setGeometry(placed.breadcrumb);
    // The page follows the pager's size, as the buttons do.
    if (currentPage_)
        currentPage_->setGeometry(pageArea());
}
