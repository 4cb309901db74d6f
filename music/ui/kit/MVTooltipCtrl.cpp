/*
 * Runs a balloon window from mouse events that its owners relay. A move over a tool goes through
 * relayEvent, toolAt and schedule; when the delay ends, showTool places and shows the balloon, and
 * pop ends both waiting and showing. pending_ and current_ name tools by owner and id, at most one
 * of the two being set, and are looked up again on use because tools_ may move its elements.
 * Geometry comes from MVTooltipGeometry: placeBalloon sizes the window, updateShape caches its
 * mask and outline, and paintEvent draws with them.
 */
#include "music/ui/kit/MVTooltipCtrl.h"

#include "music/context/texts/MVUIColors.h"
#include "music/ui/kit/CGdiPlusBitmapResource.h"
#include "music/ui/kit/MVTextFlags.h"
#include "music/ui/kit/MVTooltipGeometry.h"
#include "platform/ui/ScreenMetrics.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>

MVTooltipCtrl::MVTooltipCtrl(const MV::Clock& clock, QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      showTimer_(clock.createTimer()),
      popTimer_(clock.createTimer()) {
    // Keeps the balloon from taking the activation away from the window the user works in.
    setAttribute(Qt::WA_ShowWithoutActivating);
}

MVTooltipCtrl::~MVTooltipCtrl() = default;

QWidget* MVTooltipCtrl::ownerOr(QWidget* owner) const {
    return owner ? owner : parentWidget();
}

const MVTooltipCtrl::Tool* MVTooltipCtrl::findTool(QWidget* owner, unsigned id) const {
    owner = ownerOr(owner);
    auto found = std::find_if(tools_.begin(), tools_.end(),
                              [&](const Tool& tool) { return tool.owner == owner && tool.id == id; });
    return found == tools_.end() ? nullptr : &*found;
}

// The cast is allowed because this overload runs on a non-const object, whose tools are themselves
// not const.
MVTooltipCtrl::Tool* MVTooltipCtrl::findTool(QWidget* owner, unsigned id) {
    return const_cast<Tool*>(static_cast<const MVTooltipCtrl*>(this)->findTool(owner, id));
}

// A tool is identified by owner and id together, so adding the same pair again replaces its
// rectangle and text instead of making a duplicate. A balloon already showing is not placed again
// here, unlike in updateTipText.
void MVTooltipCtrl::addTool(QWidget* owner, unsigned id, const QRect& rect, const QString& text) {
    if (Tool* tool = findTool(owner, id)) {
        tool->rect = rect;
        tool->text = text;
        return;
    }
    tools_.push_back({ownerOr(owner), id, rect, text});
}

// Hides or cancels the tool before erasing it, so that neither current_ nor pending_ goes on
// naming a removed tool.
void MVTooltipCtrl::delTool(QWidget* owner, unsigned id) {
    owner = ownerOr(owner);
    if (current_ && *current_ == std::make_pair(owner, id))
        pop();
    if (pending_ && *pending_ == std::make_pair(owner, id)) {
        pending_.reset();
        showTimer_->stop();
    }
    tools_.erase(std::remove_if(tools_.begin(), tools_.end(),
                                [&](const Tool& tool) { return tool.owner == owner && tool.id == id; }),
                 tools_.end());
}

bool MVTooltipCtrl::hasTool(QWidget* owner, unsigned id) const {
    return findTool(owner, id) != nullptr;
}

void MVTooltipCtrl::setToolRect(QWidget* owner, unsigned id, const QRect& rect) {
    if (Tool* tool = findTool(owner, id))
        tool->rect = rect;
}

void MVTooltipCtrl::updateTipText(QWidget* owner, unsigned id, const QString& text) {
    if (Tool* tool = findTool(owner, id)) {
        tool->text = text;
        // The window's size follows from the text, so a balloon showing this tool has to be placed
        // again.
        if (isVisible() && currentTool() == tool)
            placeBalloon();
    }
}

// Ids come in the order the tools were added and across all owners, so an id used by two owners
// appears twice.
std::vector<unsigned> MVTooltipCtrl::toolIds() const {
    std::vector<unsigned> ids;
    for (const Tool& tool : tools_)
        ids.push_back(tool.id);
    return ids;
}

void MVTooltipCtrl::setMargins(const QMargins& margins) {
    margins_ = margins;
}

// The values are read when a timer is started: the first two in relayEvent, the last in showTool.
void MVTooltipCtrl::setDelayTimes(unsigned initialMs, unsigned reshowMs, unsigned autoPopMs) {
    initialDelay_ = initialMs;
    reshowDelay_ = reshowMs;
    autoPopDelay_ = autoPopMs;
}

void MVTooltipCtrl::setTipColors(uint32_t background, uint32_t text) {
    tipBackground_ = background;
    tipText_ = text;
    update();
}

// Switching off also drops a balloon that is still waiting. Switching on shows nothing until the
// next relayed move, and trackActivate does not look at this flag.
void MVTooltipCtrl::activate(bool active) {
    active_ = active;
    if (!active)
        pop();
}

// Where rectangles overlap, the tool added first wins. The owner is compared as given, without the
// fallback to the parent.
const MVTooltipCtrl::Tool* MVTooltipCtrl::toolAt(QWidget* owner, const QPoint& point) const {
    for (const Tool& tool : tools_) {
        if (tool.owner == owner && tool.rect.contains(point))
            return &tool;
    }
    return nullptr;
}

void MVTooltipCtrl::relayEvent(QWidget* owner, const QEvent* event) {
    if (!active_)
        return;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const Tool* tool = toolAt(owner, static_cast<const QMouseEvent*>(event)->position().toPoint());
        if (!tool) {
            pop();
            break;
        }
        const auto key = std::make_pair(tool->owner.data(), tool->id);
        // Moves within the tool that is waiting or shown change nothing; otherwise each move would
        // restart the delay or make the balloon flicker.
        if (current_ == key || pending_ == key)
            break;
        // Moving from one tool to another shows the next one sooner.
        const bool wasShown = current_.has_value();
        pop();
        schedule(tool, wasShown ? reshowDelay_ : initialDelay_);
        break;
    }
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        pop();
        break;
    default:
        break;
    }
}

void MVTooltipCtrl::schedule(const Tool* tool, unsigned delayMs) {
    pending_ = std::make_pair(tool->owner.data(), tool->id);
    showTimer_->start(delayMs, [this] { showTool(); });
}

void MVTooltipCtrl::showTool() {
    // The tool may have been deleted, or its owner destroyed, during the delay. The stored owner
    // pointer is only compared in the lookup, not dereferenced.
    if (!pending_ || !findTool(pending_->first, pending_->second))
        return;
    // current_ has to be set before placeBalloon, which finds its tool through currentTool().
    current_ = pending_;
    pending_.reset();
    placeBalloon();
    show();
    raise();
    popTimer_->start(autoPopDelay_, [this] { pop(); });
}

void MVTooltipCtrl::pop() {
    showTimer_->stop();
    popTimer_->stop();
    pending_.reset();
    current_.reset();
    hide();
}

void MVTooltipCtrl::trackActivate(QWidget* owner, unsigned id, bool active) {
    const Tool* tool = findTool(owner, id);
    if (!active) {
        if (tool && currentTool() == tool)
            pop();
        return;
    }
    if (!tool)
        return;
    // Both timers are stopped and popTimer_ is not started again, so a tracked balloon has no time
    // limit.
    showTimer_->stop();
    popTimer_->stop();
    pending_.reset();
    current_ = std::make_pair(tool->owner.data(), tool->id);
    placeBalloon();
    show();
    raise();
}

const MVTooltipCtrl::Tool* MVTooltipCtrl::currentTool() const {
    if (!current_)
        return nullptr;
    return findTool(current_->first, current_->second);
}

// Without a current tool the result is an invalid size, -1 by -1, not an empty one.
QSize MVTooltipCtrl::bubbleSize() const {
    const Tool* tool = currentTool();
    if (!tool)
        return QSize();
    return QFontMetrics(font()).size(Qt::TextSingleLine, tool->text);
}

std::optional<QSize> MVTooltipCtrl::secondarySize(unsigned id) const {
    auto found = secondaryTexts_.find(id);
    if (found == secondaryTexts_.end())
        return std::nullopt;
    const QFontMetrics metrics(secondaryFont.value_or(font()));
    // The empty rectangle does not limit the text, since these flags ask for neither word breaks
    // nor an ellipsis. SingleLine is absent too, so line breaks in the text count towards the
    // height.
    return MVTextFlags::measure(metrics, QRect(0, 0, 0, 0), found->second,
                                MVTextFlags::Center | MVTextFlags::VCenter | MVTextFlags::NoPrefix)
        .size();
}

// Places the balloon so that its arrow points at the middle of the tool.
void MVTooltipCtrl::placeBalloon() {
    const Tool* tool = currentTool();
    if (!tool || !tool->owner)
        return;
    const QRect& r = tool->rect;
    // The middle is taken in the owner's coordinates and then mapped to the screen: a tool at (10,
    // 20) sized 100 by 30 gives (60, 35).
    const QPoint centre = tool->owner->mapToGlobal(
        QPoint((2 * r.x() + r.width()) / 2, (2 * r.y() + r.height()) / 2));
    const QRect placed = MVTooltipGeometry::place(centre, bubbleSize(), margins_, platform::ui::getScreenScale(),
                                                  placement, alignment, secondarySize(tool->id));
    setGeometry(placed);
    // The owner may have changed the placement or alignment since the last
    // resize.
    updateShape();
}

// The text is stored under the id alone, while the check uses owner and id. Removal skips the
// check, so it also works after the tool is gone.
bool MVTooltipCtrl::setSecondaryText(QWidget* owner, unsigned id, const QString& text) {
    if (text.isEmpty()) {
        secondaryTexts_.erase(id);
        return true;
    }
    if (!findTool(owner, id))
        return false;
    secondaryTexts_[id] = text;
    return true;
}

QString MVTooltipCtrl::secondaryText(unsigned id) const {
    auto found = secondaryTexts_.find(id);
    return found == secondaryTexts_.end() ? QString() : found->second;
}

void MVTooltipCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateShape();
}

// Caches the region and outline for the current size. The mask cuts the window to the balloon's
// shape, which lets paintEvent simply fill the whole rectangle.
void MVTooltipCtrl::updateShape() {
    const double s = platform::ui::getScreenScale();
    const int x = MVTooltipGeometry::arrowX(rect(), alignment);
    region_ = MVTooltipGeometry::windowRegion(rect(), s, placement, x);
    outline_ = MVTooltipGeometry::outline(rect(), s, placement, x);
    setMask(region_);
}

void MVTooltipCtrl::paintEvent(QPaintEvent*) {
    const double s = platform::ui::getScreenScale();
    QPainter painter(this);
    painter.fillRect(rect(), MVUIColors::fromColorRef(tipBackground_));

    const Tool* tool = currentTool();
    if (tool) {
        // The margins as set, unscaled; zero margins stay 0 here.
        QRect textRect = rect().marginsRemoved(margins_);
        // Takes the arrow's strip off the side it stands on, so the text is centred in the body
        // alone.
        const int arrow = static_cast<int>(10 * s);
        if (placement == 1)
            textRect.setTop(textRect.top() + arrow);
        else
            textRect.setBottom(textRect.bottom() - arrow);
        painter.setPen(MVUIColors::fromColorRef(tipText_));
        // Splits the height that place() added for the second line. At scale 1, with no margins
        // set and both texts 16 high, the window is 62 high; less the arrow's 10, the first text
        // gets rows 0 to 25 and the second rows 26 to 51.
        if (std::optional<QSize> second = secondarySize(tool->id)) {
            const int lineHeight = QFontMetrics(font()).height();
            QRect secondRect = textRect;
            secondRect.setTop(textRect.top() + lineHeight + arrow);
            textRect.setBottom(textRect.bottom() - arrow - second->height());
            painter.setFont(secondaryFont.value_or(font()));
            MVTextFlags::draw(painter, secondRect, secondaryText(tool->id),
                              MVTextFlags::Center | MVTextFlags::VCenter | MVTextFlags::NoPrefix);
        }
        // Sets the window font back, as the second line may have used its own.
        painter.setFont(font());
        MVTextFlags::draw(painter, textRect, tool->text,
                          MVTextFlags::Center | MVTextFlags::VCenter | MVTextFlags::SingleLine | MVTextFlags::NoPrefix);
    }

    if (closeBox) {
        CGdiPlusBitmapResource image;
        // If the image does not load, nothing is drawn, but mouseReleaseEvent still reacts to the
        // box's area.
        if (image.load("Close.png", CGdiPlusBitmapResource::PngType)) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(MVTooltipGeometry::closeBox(rect(), s), *image.bitmap());
        }
    }

    // The outline comes last so that the background does not cover it.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(MVUIColors::fromColorRef(MVUIColors::colorRefFromHex("#DCDCDC")), 1 * s));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline_);
}

// The balloon is popped before the delegate is told, so currentTool() is already null in the
// callback. The delegate must not destroy the tooltip there, because the base handler still runs
// on it afterwards.
void MVTooltipCtrl::mouseReleaseEvent(QMouseEvent* event) {
    const bool onCloseBox =
        closeBox && event->button() == Qt::LeftButton &&
        MVTooltipGeometry::closeBox(rect(), platform::ui::getScreenScale()).contains(event->position().toPoint());
    if (onCloseBox) {
        pop();
        if (delegate)
            delegate->tooltipCloseClicked(this);
    }
    QWidget::mouseReleaseEvent(event);
}
