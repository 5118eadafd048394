#pragma once
// An image control without a system window of its own: a rectangle of its parent form that
// shows a bitmap. The form paints it; mouse input over it goes to the form.
#include "platform/Bitmap.h"

#include <cstdint>

namespace plat {

class Form;

class Image {
public:
    // The owner frees the image when the owner is destroyed, unless it was freed before.
    explicit Image(Form* owner);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    void SetParent(Form* parent);
    [[nodiscard]] Form* Parent() const { return parent_; }

    void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
    void SetLeft(std::int32_t v) { SetBounds(v, top_, width_, height_); }
    void SetTop(std::int32_t v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(std::int32_t v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(std::int32_t v) { SetBounds(left_, top_, width_, v); }
    [[nodiscard]] std::int32_t Left() const { return left_; }
    [[nodiscard]] std::int32_t Top() const { return top_; }
    [[nodiscard]] std::int32_t Width() const { return width_; }
    [[nodiscard]] std::int32_t Height() const { return height_; }
    [[nodiscard]] Rect BoundsRect() const;

    // The picture; its drawing surface is the bitmap's.
    [[nodiscard]] Bitmap& Picture() { return picture_; }
    [[nodiscard]] const Bitmap& Picture() const { return picture_; }

    // Repaints the control's area on screen at once.
    void Repaint();

    // Form bookkeeping: the owner is going away and frees us.
    void DetachFromOwner() { owner_ = nullptr; parent_ = nullptr; }

private:
    Form* owner_ = nullptr;
    Form* parent_ = nullptr;
    std::int32_t left_ = 0, top_ = 0, width_ = 105, height_ = 105;
    Bitmap picture_;
};

} // namespace plat
