// The Mareto railway's fleet: one description per series, one line per sprite.
#include "Train.h"

namespace art {
namespace {

// Rows count down from the top of the picture, so the values must keep their order: roof 14, body
// 17, door 19, window 20 to 28, body bottom 38. Only kT, kU and kV name this geometry; the other
// series leave .geo out and get the defaults of Geometry. The rows in those three series are plain
// numbers chosen to fit these, such as cab screens at 21 to 27, inside the window rows. Nothing
// recomputes them, so a change here means going through all three by hand.
constexpr Geometry kBranch{.roofTop = 14,
                           .bodyTop = 17,
                           .windowTop = 20,
                           .windowBottom = 28,
                           .doorTop = 19,
                           .bodyBottom = 38,
                           .wheelRadius = 3};

// A: flagship limited express. Long curved nose, windows in a coloured band.
const Series kA{
    .cab = {.nose = Nose::Curved,
            .lean = 30,
            .uprightRow = 33,
            .curve = 1.8,
            .screenTop = 13,
            .screenBottom = 20,
            .screenWidth = 9,
            .headRow = 28,
            .sign = false,
            .sideWindow = 6},
    .side = {.doors = 1,
             .doorWidth = 8,
             .doubleDoors = false,
             .glazing = Glazing::Row,
             .windowWidth = 10,
             .pitch = 13},
    .stripes = {{14, 26, Role::Accent}, {29, 29, Role::Trim}, {33, 34, Role::Accent}},
    .roof = RoofKit::Fairing,
    .skirt = true,
    .skirtRole = Role::Accent,
};

// B: older express. Short leaning nose, two-tone with the window band in the lower colour.
const Series kB{
    .cab = {.nose = Nose::Slant,
            .lean = 10,
            .uprightRow = 27,
            .screenTop = 15,
            .screenBottom = 23,
            .screenWidth = 5,
            .headRow = 30,
            .sign = false},
    .side = {.doors = 1,
             .doorWidth = 8,
             .doubleDoors = false,
             .glazing = Glazing::Row,
             .windowWidth = 11,
             .pitch = 14},
    .stripes = {{14, 26, Role::Accent}, {30, 37, Role::Accent}},
    .pantograph = Pantograph::Diamond,
    .sash = true,
};

// C: corrugated stainless commuter, flat black face, four doors.
const Series kC{
    .cab = {.screenTop = 15, .screenBottom = 24, .headRow = 30, .mask = true},
    .side = {.perBay = 2},
    .stripes = {{13, 13, Role::Accent}, {27, 28, Role::Accent}, {29, 30, Role::Trim}},
    .beads = true,
};

// D: painted steel commuter, three doors, a pale belt line.
const Series kD{
    .cab = {.nose = Nose::Slant,
            .lean = 4,
            .uprightRow = 24,
            .screenTop = 15,
            .screenBottom = 23,
            .screenWidth = 4,
            .headRow = 31},
    .side = {.doors = 3, .perBay = 3},
    .stripes = {{27, 28, Role::Trim}},
    .pantograph = Pantograph::Diamond,
    .sash = true,
};

// F: aluminium commuter, stripe over the windows and a broad belt.
const Series kF{
    .cab = {.nose = Nose::Slant,
            .lean = 6,
            .uprightRow = 26,
            .screenTop = 14,
            .screenBottom = 24,
            .screenWidth = 5,
            .headRow = 31,
            .mask = true},
    .side = {.perBay = 1},
    .stripes = {{12, 13, Role::Accent}, {27, 30, Role::Trim}},
};

// G: old two-tone commuter with roof vents and a flat face.
const Series kG{
    .cab = {.screenTop = 16, .screenBottom = 24, .headRow = 31},
    .side = {.doors = 3, .doorWidth = 11, .perBay = 3},
    .stripes = {{27, 37, Role::Accent}},
    .roof = RoofKit::Vents,
    .pantograph = Pantograph::Diamond,
    .sash = true,
};

// H: airport express, round nose, sky band and a dark skirt.
const Series kH{
    .cab = {.nose = Nose::Round,
            .lean = 34,
            .uprightRow = 34,
            .screenTop = 14,
            .screenBottom = 21,
            .screenWidth = 10,
            .headRow = 29,
            .mask = true,
            .sign = false},
    .side = {.doors = 2,
             .doorWidth = 9,
             .doubleDoors = false,
             .glazing = Glazing::Row,
             .windowWidth = 12,
             .pitch = 15},
    .stripes = {{14, 26, Role::Accent}, {33, 37, Role::Trim}},
    .roof = RoofKit::Fairing,
    .skirt = true,
    .skirtRole = Role::Trim,
};

// J: premium express, straight wedge nose, gold lines.
const Series kJ{
    .cab = {.nose = Nose::Slant,
            .lean = 24,
            .uprightRow = 31,
            .screenTop = 12,
            .screenBottom = 22,
            .screenWidth = 8,
            .headRow = 29,
            .sign = false},
    .side = {.doors = 1,
             .doorWidth = 8,
             .doubleDoors = false,
             .glazing = Glazing::Row,
             .windowWidth = 14,
             .pitch = 17},
    .stripes = {{13, 13, Role::Trim}, {28, 28, Role::Trim}, {31, 37, Role::Accent}},
    .roof = RoofKit::Fairing,
    .sash = true,
    .skirt = true,
    .skirtRole = Role::Accent,
};

// L: stainless commuter with the windows in a colour band, black face.
const Series kL{
    .cab = {.nose = Nose::Slant,
            .lean = 5,
            .uprightRow = 25,
            .screenTop = 14,
            .screenBottom = 25,
            .screenWidth = 5,
            .headRow = 31,
            .mask = true},
    .side = {.perBay = 2},
    .stripes = {{14, 26, Role::Accent}, {34, 35, Role::Trim}},
};

// N: painted commuter in one colour, small windows, two pantographs a car.
const Series kN{
    .cab = {.screenTop = 16, .screenBottom = 24, .headRow = 32},
    .side = {.perBay = 3},
    .pantograph = Pantograph::Diamond,
    .sash = true,
};

// P: suburban rapid, cream with two brown lines, three doors.
const Series kP{
    .cab = {.nose = Nose::Slant,
            .lean = 8,
            .uprightRow = 26,
            .screenTop = 15,
            .screenBottom = 23,
            .screenWidth = 5,
            .headRow = 30},
    .side = {.doors = 3, .perBay = 2},
    .stripes = {{13, 13, Role::Accent}, {27, 29, Role::Accent}},
};

// Q: new white commuter, rounded face, one wide window between doors.
const Series kQ{
    .cab = {.nose = Nose::Curved,
            .lean = 10,
            .uprightRow = 28,
            .curve = 1.5,
            .screenTop = 14,
            .screenBottom = 24,
            .screenWidth = 6,
            .headRow = 31,
            .mask = true},
    .side = {.perBay = 1},
    .stripes = {{12, 14, Role::Accent}, {27, 27, Role::Accent}},
};

// S: sightseeing train, tall panorama windows, a gold line over a dark lower edge.
const Series kS{
    .cab = {.nose = Nose::Curved,
            .lean = 18,
            .uprightRow = 30,
            .curve = 1.4,
            .screenTop = 12,
            .screenBottom = 22,
            .screenWidth = 9,
            .headRow = 30,
            .sign = false},
    .side = {.doors = 1,
             .doorWidth = 9,
             .doubleDoors = false,
             .glazing = Glazing::Panorama,
             .windowWidth = 26,
             .pitch = 30},
    .stripes = {{31, 31, Role::Trim}, {34, 37, Role::Accent}},
    .roof = RoofKit::Fairing,
    .skirt = true,
    .skirtRole = Role::Accent,
};

// T, U, V: branch line. Lower, shorter cars.
const Series kT{
    .geo = kBranch,
    .cab = {.screenTop = 21, .screenBottom = 27, .headRow = 32},
    .side = {.doors = 2,
             .doorWidth = 9,
             .doubleDoors = false,
             .glazing = Glazing::Row,
             .windowWidth = 8,
             .pitch = 11},
    .stripes = {{19, 19, Role::Accent}, {30, 32, Role::Accent}},
    .roof = RoofKit::Vents,
};

// Stripe ends are inclusive, as the one-row stripes like {19, 19} of kT show. Here the upper band
// takes rows 17 and 18, starting at the bodyTop of kBranch, and the lower one takes 30 to 38,
// ending at its bodyBottom. Rows 19 to 29 stay free between them, which leaves the windows at 20
// to 28 clear by one row on each side. If bodyTop or bodyBottom moves, the outer ends of these
// bands have to move with it. No .glazing is given, so the default applies and the windows are set
// by .perBay and .endBay instead of the .windowWidth and .pitch that kT uses.
const Series kU{
    .geo = kBranch,
    .cab = {.nose = Nose::Slant,
            .lean = 3,
            .uprightRow = 28,
            .screenTop = 21,
            .screenBottom = 27,
            .screenWidth = 4,
            .headRow = 33},
    .side = {.doors = 2, .doorWidth = 9, .doubleDoors = false, .perBay = 5, .endBay = 2},
    .stripes = {{17, 18, Role::Accent}, {30, 38, Role::Accent}},
    .roof = RoofKit::Vents,
};

// The cab differs from that of kU only in its headRow, 32 instead of 33. The side differs more:
// .doubleDoors and .endBay are left out and so take their defaults, while kT and kU both turn
// double doors off. The single stripe has the Trim role and covers rows 30 and 31, below the
// windows that end at 28. With no Accent stripe here, the accent colour in the catalogue row of
// this series is just kRoof. Members left out of a designated initialiser keep their defaults, so
// a changed default reaches this series too.
const Series kV{
    .geo = kBranch,
    .cab = {.nose = Nose::Slant,
            .lean = 3,
            .uprightRow = 28,
            .screenTop = 21,
            .screenBottom = 27,
            .screenWidth = 4,
            .headRow = 32},
    .side = {.doors = 2, .doorWidth = 11, .perBay = 4},
    .stripes = {{30, 31, Role::Trim}},
    .pantograph = Pantograph::Diamond,
};

// Body colour of the rows that use kC, kF and kL, eight sprites in all. They differ in their
// accent and trim colours, so a change here alters the three series together and must still stand
// out against every one of those stripes.
constexpr Rgb kSilver = Hex(0xC4C8CD);
// Roof colour of every row in the catalogue. It also fills the accent place for kD, kN and kV,
// whose stripes have no Accent role, so a new Accent stripe in one of them needs a real colour in
// its rows first.
constexpr Rgb kRoof = Hex(0x8E9198);
// Face colour of every row but the two of kQ, which give their own darker value. It also fills the
// trim place where a series has no Trim stripe, as with kB, kG and kP.
constexpr Rgb kFace = Hex(0x24262C);

}  // namespace

// Each row takes the address of a series, so sprites of one series share its shape, and an edit to
// kC changes all three M02 rows. Width has to be changed together with the formation, which has
// one letter per car. For series with the default geometry it comes to 188 a car plus 7: five cars
// give 947, seven give 1323 and eight give 1511. Branch rows do not follow that sum: two cars are
// 325 wide and four are 685. The colours used must be 32, 0 or 256, the values EncodeBmp accepts.
// The five colours stand in the same order as the shade groups in Slot.
const std::vector<SpriteDef>& Catalogue() {
    // name, width, colours used, series, formation, {body, accent, trim, face, roof}
    static const std::vector<SpriteDef> sprites{
        {"M00_00", 1323, 32, &kA, "TPTPTPT", {Hex(0xF1ECDD), Hex(0xB3162C), Hex(0xD6A84A), kFace, kRoof}},
        {"M00_01", 1323, 32, &kA, "TPTPTPT", {Hex(0xF1ECDD), Hex(0x1E4FA8), Hex(0xB8C0CC), kFace, kRoof}},
        {"M01_00", 947, 32, &kB, "TPTPT", {Hex(0xF0E0BC), Hex(0xD0502A), kFace, kFace, kRoof}},
        {"M01_01", 947, 32, &kB, "TPTPT", {Hex(0xEFE3C6), Hex(0x7A1E2C), kFace, kFace, kRoof}},
        {"M02_00", 1323, 0, &kC, "TPTTPTT", {kSilver, Hex(0x1F9A4A), Hex(0x1F9A4A), kFace, kRoof}},
        {"M02_01", 1511, 32, &kC, "TPTPTTPT", {kSilver, Hex(0x1F9A4A), Hex(0x1F9A4A), kFace, kRoof}},
        {"M02_02", 1323, 32, &kC, "TPTTPTT", {kSilver, Hex(0x8CC63F), Hex(0x1E6B3A), kFace, kRoof}},
        {"M03_00", 1323, 32, &kD, "TPTPTPT", {Hex(0x233672), kRoof, Hex(0xE8ECF0), kFace, kRoof}},
        {"M03_01", 1323, 0, &kD, "TPTPTPT", {Hex(0x4A8ED6), kRoof, Hex(0xF0F2F4), kFace, kRoof}},
        {"M03_02", 1323, 32, &kD, "TPTPTPT", {Hex(0x8C2436), kRoof, Hex(0xF0E4C8), kFace, kRoof}},
        {"M05_00", 1323, 32, &kF, "TTPTPTT", {kSilver, Hex(0xEE7A22), Hex(0x6B3B22), kFace, kRoof}},
        {"M05_01", 1323, 32, &kF, "TTPTPTT", {kSilver, Hex(0x2F8FE0), Hex(0x1E2E5A), kFace, kRoof}},
        {"M06_00", 947, 32, &kG, "TPTPT", {Hex(0x9ACB8E), Hex(0x2E6B3F), kFace, kFace, kRoof}},
        {"M06_01", 1323, 32, &kG, "TPTPTPT", {Hex(0x9ACB8E), Hex(0x2E6B3F), kFace, kFace, kRoof}},
        {"M06_02", 1511, 32, &kG, "TPTPTPTT", {Hex(0x9ACB8E), Hex(0x2E6B3F), kFace, kFace, kRoof}},
        {"M07_00", 1323, 32, &kH, "TPTTPTT", {Hex(0xEEF1F4), Hex(0x2B8ED8), Hex(0x1B2A5C), kFace, kRoof}},
        {"M07_01", 1323, 32, &kH, "TPTTPTT", {Hex(0xEEF1F4), Hex(0xC39A3E), Hex(0x4A3222), kFace, kRoof}},
        {"M08_00", 1511, 0, &kJ, "TPTPTPTT", {Hex(0x7A1A30), Hex(0x4A1020), Hex(0xD8B466), kFace, kRoof}},
        {"M08_01", 1511, 32, &kJ, "TPTPTPTT", {Hex(0x1C2C5E), Hex(0x121C3C), Hex(0xD8B466), kFace, kRoof}},
        {"M08_02", 1511, 32, &kJ, "TPTPTPTT", {Hex(0xF2F0EA), Hex(0x7A1A30), Hex(0xB08A40), kFace, kRoof}},
        {"M09_00", 1323, 0, &kL, "TPTTPTT", {kSilver, Hex(0xD43A2E), Hex(0x8A1E18), kFace, kRoof}},
        {"M09_01", 1323, 0, &kL, "TPTTPTT", {kSilver, Hex(0x2A62C8), Hex(0x17306A), kFace, kRoof}},
        {"M09_02", 1323, 32, &kL, "TPTTPTT", {kSilver, Hex(0x7A3AA6), Hex(0x3E1C58), kFace, kRoof}},
        {"M10_00", 1323, 0, &kN, "TWTTWTT", {Hex(0xF0BE1A), kRoof, kFace, kFace, kRoof}},
        {"M10_01", 1511, 0, &kN, "TWTTWTWT", {Hex(0xF0BE1A), kRoof, kFace, kFace, kRoof}},
        {"M10_02", 1511, 32, &kN, "TWTTWTWT", {Hex(0xEE8420), kRoof, kFace, kFace, kRoof}},
        {"M11_00", 1323, 0, &kP, "TPTPTPT", {Hex(0xEADBB8), Hex(0x7A4A2A), kFace, kFace, kRoof}},
        {"M11_01", 1511, 0, &kP, "TPTPTPTT", {Hex(0xEADBB8), Hex(0x7A4A2A), kFace, kFace, kRoof}},
        {"M11_02", 1511, 32, &kP, "TPTPTPTT", {Hex(0xEADBB8), Hex(0x2F7A4A), kFace, kFace, kRoof}},
        {"M12_00", 1511, 32, &kQ, "TPTPTTPT", {Hex(0xE9ECEF), Hex(0xC8287E), kFace, Hex(0x202228), kRoof}},
        {"M12_01", 1511, 32, &kQ, "TPTPTTPT", {Hex(0xE9ECEF), Hex(0x14989A), kFace, Hex(0x202228), kRoof}},
        {"M13_00", 759, 32, &kS, "TPPT", {Hex(0xC41E2A), Hex(0x3A3036), Hex(0xD8B060), kFace, kRoof}},
        {"M14_00", 325, 32, &kT, "DD", {Hex(0xEDE4CC), Hex(0x2D5FAF), kFace, kFace, kRoof}},
        {"M15_00", 325, 32, &kU, "DD", {Hex(0xEEDFB8), Hex(0xDE4A26), kFace, kFace, kRoof}},
        {"M16_00", 685, 256, &kV, "TPPT", {Hex(0x5FC4C0), kRoof, Hex(0xF2F4F2), kFace, kRoof}},
    };
    // The table is built on the first call and the same vector is returned each time, so
    // references to its entries stay valid until the program's static objects are destroyed.
    return sprites;
}

}  // namespace art
