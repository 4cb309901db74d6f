#pragma once

class QImage;

// A bitmap held by value. It owns its image unless it was built as borrowed;
// a copy always owns a deep copy of the source's pixels.
class CGdiPlusBitmap {
public:
    CGdiPlusBitmap() = default;
    // Takes the image; when borrowed, the holder never deletes it.
    explicit CGdiPlusBitmap(QImage* bitmap, bool borrowed = false);
    CGdiPlusBitmap(const CGdiPlusBitmap& other);
    CGdiPlusBitmap& operator=(const CGdiPlusBitmap& other);
    virtual ~CGdiPlusBitmap();

    // The image, or nothing.
    QImage* bitmap() const { return bitmap_; }
    bool borrowed() const { return borrowed_; }

private:
    void release();

    QImage* bitmap_ = nullptr;
    bool borrowed_ = false;
};
