#pragma once

#include "toolkit/Clock.h"

#include <QtCore/QMargins>
#include <QtCore/QPointer>
#include <QtGui/QFont>
#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class MVTooltipCtrl;

class MVTooltipCtrlDelegate {
public:
    virtual ~MVTooltipCtrlDelegate() = default;
    virtual void tooltipCloseClicked(MVTooltipCtrl* tooltip) = 0;
};

// A balloon tooltip with an arrow pointing at its tool, an optional second
// line of text per tool and an optional close box. Owners add tools (an id,
// the window it belongs to, a rectangle in that window and a text) and relay
// their mouse events; the balloon shows after the initial delay over a tool
// and pops after the auto-pop delay, when the mouse leaves or on a click.
class MVTooltipCtrl : public QWidget {
public:
    struct Tool {
        QPointer<QWidget> owner;
        unsigned id = 0;
        QRect rect;
        QString text;
    };

    // parent is the window whose tools are meant when a call names none.
    // Its show and pop delays are timed on the clock.
    explicit MVTooltipCtrl(const MV::Clock& clock, QWidget* parent = nullptr);
    ~MVTooltipCtrl() override;

    void addTool(QWidget* owner, unsigned id, const QRect& rect, const QString& text);
    void delTool(QWidget* owner, unsigned id);
    bool hasTool(QWidget* owner, unsigned id) const;
    void setToolRect(QWidget* owner, unsigned id, const QRect& rect);
    void updateTipText(QWidget* owner, unsigned id, const QString& text);
    int toolCount() const { return static_cast<int>(tools_.size()); }
    std::vector<unsigned> toolIds() const;

    void setMargins(const QMargins& margins);
    QMargins margins() const { return margins_; }
    void setDelayTimes(unsigned initialMs, unsigned reshowMs, unsigned autoPopMs);
    // COLORREF values.
    void setTipColors(uint32_t background, uint32_t text);
    uint32_t tipBackgroundColor() const { return tipBackground_; }
    uint32_t tipTextColor() const { return tipText_; }
    void activate(bool active);

    // Mouse moves over a tool start the balloon; leaving it or a button
    // press pops it.
    void relayEvent(QWidget* owner, const QEvent* event);
    void pop();
    // Shows the tool's balloon at once and keeps it, without waiting for the
    // mouse, until it is deactivated; deactivating hides it when it shows.
    void trackActivate(QWidget* owner, unsigned id, bool active);
    // The tool the balloon shows, or null.
    const Tool* currentTool() const;
    // The size of the current tool's text in the window font.
    QSize bubbleSize() const;

    // Sets the second line of a tool, or removes it with an empty text;
    // false, changing nothing, for a text of a tool that does not exist.
    bool setSecondaryText(QWidget* owner, unsigned id, const QString& text);
    QString secondaryText(unsigned id) const;

    // MVTooltipGeometry::Placement and Alignment.
    int placement = 0;
    int alignment = 0;
    bool closeBox = false;
    // The second line's font; the window font while unset.
    std::optional<QFont> secondaryFont;
    // Not owned; may be null.
    MVTooltipCtrlDelegate* delegate = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* ownerOr(QWidget* owner) const;
    const Tool* findTool(QWidget* owner, unsigned id) const;
    Tool* findTool(QWidget* owner, unsigned id);
    const Tool* toolAt(QWidget* owner, const QPoint& point) const;
    std::optional<QSize> secondarySize(unsigned id) const;
    void schedule(const Tool* tool, unsigned delayMs);
    void showTool();
    void placeBalloon();
    // The window's region and outline for its size, placement and alignment.
    void updateShape();

    std::vector<Tool> tools_;
    std::map<unsigned, QString> secondaryTexts_;
    QMargins margins_;
    unsigned initialDelay_ = 500;
    unsigned reshowDelay_ = 100;
    unsigned autoPopDelay_ = 5000;
    uint32_t tipBackground_ = 0xFFFFFF;
    uint32_t tipText_ = 0;
    bool active_ = true;

    // The tool waiting for its delay, and the one shown, by owner and id.
    std::optional<std::pair<QWidget*, unsigned>> pending_;
    std::optional<std::pair<QWidget*, unsigned>> current_;
    std::unique_ptr<MV::Clock::Timer> showTimer_;
    std::unique_ptr<MV::Clock::Timer> popTimer_;

    QRegion region_;
    QPainterPath outline_;
};
