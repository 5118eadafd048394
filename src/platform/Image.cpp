/*
 * Keeps an image's rectangle and its link to the parent form, which it tells about areas to
 * repaint. Without a parent, changes only update the stored numbers.
 */
#include "platform/Image.h"

#include "base/Checked.h"
#include "platform/Form.h"

namespace plat {

Image::Image(Form* owner) : owner_(owner) {
    if (owner_ != nullptr) SetParent(owner_);
}

Image::~Image() {
    // DetachFromOwner clears parent_, so a form that is going away is not called back from here.
    if (parent_ != nullptr) parent_->RemoveImage(this);
}

void Image::SetParent(Form* parent) {
    if (parent == parent_) return;
    if (parent_ != nullptr) parent_->RemoveImage(this);
    parent_ = parent;
    if (parent_ != nullptr) parent_->InsertImage(this);
}

Rect Image::BoundsRect() const {
    return Rect{left_, top_, checked::Add(left_, width_), checked::Add(top_, height_)};
}

void Image::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    if (width < 0 || height < 0) throw ERangeError();
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    // Raises before anything changes: rejected bounds leave the old ones in place.
    const Rect after{left, top, checked::Add(left, width), checked::Add(top, height)};
    // Read before the fields change: the area the image leaves must be redrawn as well as the one
    // it enters.
    const Rect before = BoundsRect();
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (parent_ != nullptr) {
        parent_->InvalidateClientRect(before, false);
        parent_->InvalidateClientRect(after, false);
    }
}

void Image::Repaint() {
    if (parent_ != nullptr) parent_->InvalidateClientRect(BoundsRect(), true);
}

} // namespace plat
