#pragma once
// How the form shows its images on an output at an integer scale: each image a sub-surface of
// its own, as large as the columns of its picture that hold anything but black, placed where
// they are. A train costs its own size in memory, whatever the size of the output, and a
// train that only moved, or that is going off an edge, costs a comparison and a new place or
// crop for its sub-surface, the compositor keeping its buffer.
#ifndef MARETO_WAYLAND
#error "Wayland build only"
#endif
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/Bitmap.h"

namespace plat {
class Image;
}

namespace plat::wl {

struct Output;

class StripPresenter {
public:
    StripPresenter();
    ~StripPresenter();
    StripPresenter(const StripPresenter&) = delete;
    StripPresenter& operator=(const StripPresenter&) = delete;

    // Shows the images that meet `changed` (every one with `all`), each pixel k × k, on
    // sub-surfaces of the output's surface; drops the strips of images no longer given.
    // Whether the output's surface must be committed for it to show: sub-surfaces are
    // synchronised, their pictures and places showing with the parent's commit.
    bool Paint(Output& o, const std::vector<Image*>& images, std::int32_t k, const Rect& changed, bool all);
    // The strips' proxies went with an earlier connection: they are not ours to touch.
    void Forget();
    // Destroys every strip.
    void Clear();

private:
    struct Strip;
    std::map<const Image*, std::unique_ptr<Strip>> strips_;
};

}  // namespace plat::wl
