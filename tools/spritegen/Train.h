#pragma once
// The description of a train series and the drawing of a whole train from it.
#include <string_view>
#include <vector>

#include "Canvas.h"

namespace art {

constexpr int kSpriteHeight = 52;

// Which livery colour paints a part of the body.
enum class Role : std::uint8_t { Body, Accent, Trim, Face };

// A band of body rows (inclusive) painted in one livery colour; later stripes win.
struct Stripe {
    int top = 0, bottom = 0;
    Role role = Role::Body;
};

// Rows of the side view, top row 0 to bottom row 51.
struct Geometry {
    int roofTop = 9, bodyTop = 12;
    int windowTop = 15, windowBottom = 25;
    int doorTop = 14, bodyBottom = 37;
    int wheelRadius = 4;  // 4: wheels 9 pixels across; 3: 7 pixels
};

enum class Nose { Flat, Slant, Curved, Round };

struct Cab {
    Nose nose = Nose::Flat;
    int lean = 0;        // how far the front is set back at the roof
    int uprightRow = 0;  // the front is vertical from this row down
    double curve = 1.0;  // Curved: exponent of the profile
    int screenTop = 15, screenBottom = 23, screenWidth = 3;
    int headRow = 30;    // upper of the two headlight rows
    bool mask = false;   // windscreen set in a Face-coloured surround
    bool sign = true;    // destination sign above the windscreen
    int sideWindow = 7;  // width of the cab side window
};

enum class Glazing {
    Bays,      // commuter: windows between evenly spaced doors
    Row,       // express: a row of equal windows, doors at the car ends
    Panorama,  // tall sightseeing windows, doors at the car ends
};

struct Side {
    int doors = 4;
    int doorWidth = 13;
    bool doubleDoors = true;
    Glazing glazing = Glazing::Bays;
    int perBay = 2;                    // Bays: windows between two doors
    int endBay = 1;                    // Bays: windows between the last door and the car end
    int windowWidth = 10, pitch = 13;  // Row and Panorama
};

enum class RoofKit { AirCon, Vents, Fairing };
enum class Pantograph { Diamond, SingleArm };

struct Series {
    Geometry geo;
    Cab cab;
    Side side;
    std::vector<Stripe> stripes;
    RoofKit roof = RoofKit::AirCon;
    Pantograph pantograph = Pantograph::SingleArm;
    bool beads = false;  // corrugated stainless lower sides
    bool sash = false;   // windows in light aluminium frames
    bool skirt = false;  // painted skirt between the bogies
    Role skirtRole = Role::Body;
};

struct Livery {
    Rgb body, accent, trim, face, roof;
};

// One sprite: its resource name, width, stored "colours used", series and livery.
// formation holds one letter per car: T trailer, P one pantograph, W two pantographs,
// D diesel railcar; the driving cabs are always the end cars.
struct SpriteDef {
    std::string_view name;
    int width = 0;
    int coloursUsed = 32;
    const Series* series = nullptr;
    std::string_view formation;
    Livery livery;
};

const std::vector<SpriteDef>& Catalogue();

int CarsForWidth(int width);
std::vector<Rgb> MakePalette(const SpriteDef& sprite);
Canvas DrawTrain(const SpriteDef& sprite);

}  // namespace art
