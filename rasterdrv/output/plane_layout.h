// Where the planes of a sheet go: the size of one plane image and the places of the sub-images
// (the same image printed several times on one sheet), by print area, separation and paper.
#pragma once

#include "settings/driver_devmode.h"

namespace output {

struct PlaneGeometry {
    SHORT width;  // bytes (one per pixel) per plane line
    SHORT lines;
};

struct SubImagePlaces {
    int count;
    const SHORT *x;  // PlaneX of each sub-image
    const SHORT *y;  // PlaneY of each sub-image
};

PlaneGeometry PlaneGeometryFor(const DRIVER_DEVMODE &settings);
SubImagePlaces SubImagesFor(const DRIVER_DEVMODE &settings);

}  // namespace output
