#pragma once

#include <QtCore/QObject>
#include <QtCore/QPoint>

#include <string>
#include <vector>

class MVDropTarget;
class QMimeData;
class QWidget;

// Drop effects, as bits.
enum MVDropEffect : int { DropEffectNone = 0, DropEffectCopy = 1, DropEffectMove = 2, DropEffectLink = 4 };

class MVDropTargetDelegate {
public:
    virtual ~MVDropTargetDelegate() = default;
    // files are full UTF-8 paths in the order of the drag's data; keyState
    // holds Qt's keyboard modifiers and mouse buttons; the answer is an
    // MVDropEffect.
    virtual int dragEnter(MVDropTarget* target, const std::vector<std::string>& files, int keyState,
                          const QPoint& point) = 0;
    virtual int dragOver(MVDropTarget* target, const std::vector<std::string>& files, int keyState,
                         const QPoint& point) = 0;
    virtual bool drop(MVDropTarget* target, const std::vector<std::string>& files, int dropEffect,
                      const QPoint& point) = 0;
    virtual void dragLeave(MVDropTarget* target) = 0;
};

// Hands the files dragged over a window to a delegate. There is no drag
// image of the desktop shell here; the drag shows what the source draws.
class MVDropTarget : public QObject {
public:
    MVDropTarget() = default;

    // Makes the window accept drops and report them here.
    void registerTarget(QWidget* window);

    // The local files of the drag's URLs, in their order; other URLs are
    // left out.
    static std::vector<std::string> droppedFiles(const QMimeData* data);

    // Not owned; may be null.
    MVDropTargetDelegate* delegate = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
