/*
 * Draws a whole train as one side view made of palette indices, and builds the palette that gives
 * those indices their colours. DrawTrain splits the sprite width into car lengths, has a
 * CarPainter paint each car, and copies the results side by side with the rear half mirrored. A
 * painter works in layers on its own canvas, and its later steps read positions that earlier steps
 * stored. Any coloursUsed other than 32 makes both DrawTrain and MakePalette use the extra ramp
 * slots, so image and palette must come from the same SpriteDef.
 */
#include "Train.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

namespace art {
namespace {

constexpr int kCoupler = 3;  // the coupler sticks out this far in front of the cab
constexpr int kGap = 3;      // black gap between cars, bridged by the gangway

// Relies on the light, mid and dark slots of a colour being adjacent, so that level is a plain
// offset. The numeric value of role indexes the table, so the Role enumerators must follow the
// table's order.
std::uint8_t Shade(Role role, int level) {  // level 0 light, 1 mid, 2 dark
    static constexpr std::array<std::uint8_t, 4> base{BodyL, AccentL, TrimL, FaceL};
    return static_cast<std::uint8_t>(base[static_cast<std::size_t>(role)] + level);
}

// The cab, if there is one, is at the left end. The painter keeps references to the Series and its
// geometry, so the Series must outlive it. Rows count downwards, so a smaller row is nearer the
// roof.
class CarPainter {
public:
    CarPainter(const Series& s, int length, bool cab, char kind)
        : s_(s), g_(s.geo), len_(length), cab_(cab), kind_(kind), c_(length, kSpriteHeight) {}

    // Bogies must run before Underframe, Front and RoofGear, which read bogie1_ and bogie2_. Front
    // must run before SideOpenings, which places the first opening from cabEnd_, and after
    // Underframe, so that the front skirt covers the strip already drawn under the body.
    Canvas Paint() {
        Body();
        Bogies();
        Underframe();
        if (cab_) Front();
        SideOpenings();
        RoofGear();
        return c_;
    }

private:
    // Stripe bounds are inclusive, and where stripes overlap the last one in the list wins. Rows
    // outside every stripe are Body.
    Role RoleAt(int row) const {
        Role r = Role::Body;
        for (const Stripe& st : s_.stripes)
            if (row >= st.top && row <= st.bottom) r = st.role;
        return r;
    }

    // Columns cut from each end to round the roof corners: three in the top row, one in the next,
    // none below.
    int RoofRound(int r) const {
        if (r == g_.roofTop) return 3;
        if (r == g_.roofTop + 1) return 1;
        return 0;
    }

    // Columns by which the nose leans back at row r: 0 at uprightRow and below, k.lean at the
    // roof. With lean 10, halfway up (t = 0.5), the straight form gives 5, while Round gives 10 *
    // (1 - sqrt(0.75)), rounded to 1, so a round nose stays steep low down and bends sharply near
    // the top.
    int NoseSetback(int r) const {
        const Cab& k = s_.cab;
        if (!cab_ || k.nose == Nose::Flat || r >= k.uprightRow) return 0;
        // The divisor is positive for every row from roofTop down, because such a row gets this
        // far only if it lies above uprightRow.
        const double t = std::min(1.0, double(k.uprightRow - r) / double(k.uprightRow - g_.roofTop));
        double f = t;
        if (k.nose == Nose::Curved) f = std::pow(t, k.curve);
        if (k.nose == Nose::Round) f = 1.0 - std::sqrt(std::max(0.0, 1.0 - t * t));
        return static_cast<int>(std::lround(k.lean * f));
    }

    // First body column of a row. In a cab car columns 0 to 2 stay outside the body, which leaves
    // room for the coupler.
    int Left(int r) const { return (cab_ ? kCoupler : 0) + NoseSetback(r) + RoofRound(r); }
    int Right(int r) const { return len_ - 1 - RoofRound(r); }
    bool InBody(int x, int r) const {
        return r >= g_.roofTop && r <= g_.bodyBottom && x >= Left(r) && x <= Right(r);
    }

    // The plain livery colour of a body pixel, as painted before any opening is cut.
    std::uint8_t Skin(int x, int r, bool plain = false) const {
        // Above bodyTop the roof colours apply: light where the pixel above is outside the body,
        // dark in the last roof row, mid between.
        if (r < g_.bodyTop) {
            if (!InBody(x, r - 1)) return RoofL;
            return r == g_.bodyTop - 1 ? RoofD : RoofM;
        }
        const Role role = RoleAt(r);
        // Light falls from above and from the front: the top side row, the pixels under the
        // outline and a cab's leading edge get the light shade.
        if (!InBody(x, r - 1) || r == g_.bodyTop || (cab_ && x == Left(r))) return Shade(role, 0);
        if (r == g_.bodyBottom) return Shade(role, 2);
        // Beads are light lines at 2, 4, 6 and 8 rows above bodyBottom, on Body colour but not on
        // stripes. Passing plain leaves them out, as Door does for its smooth leaves.
        if (!plain && s_.beads && role == Role::Body && r >= g_.bodyBottom - 8 && r < g_.bodyBottom - 1 &&
            (g_.bodyBottom - r) % 2 == 0)
            return Shade(role, 0);
        return Shade(role, 1);
    }

    void Body() {
        for (int r = g_.roofTop; r <= g_.bodyBottom; ++r)
            for (int x = Left(r); x <= Right(r); ++x) c_.Set(x, r, Skin(x, r));
    }

    // Bounds are inclusive. Row bottom + 1 is painted too, as a dark ledge in the colour of the
    // stripe it falls on.
    void Window(int x0, int x1, int top, int bottom) {
        // Less than three columns leaves no room for glass inside a frame, so nothing is drawn.
        if (x1 - x0 < 2) return;
        if (s_.sash) {
            // Aluminium sash on a painted body: a light frame makes the window read on dark colours.
            c_.Fill(x0, top, x1, bottom, Grey4);
            c_.Fill(x0, top, x1, top, Grey5);
            c_.Fill(x0 + 1, top + 1, x1 - 1, bottom - 1, GlassDark);
            c_.Fill(x0 + 1, top + 1, x1 - 1, top + 1, GlassMid);
            c_.Set(x0 + 2, top + 2, GlassHi);
            for (int x = x0; x <= x1; ++x) c_.Set(x, bottom + 1, Shade(RoleAt(bottom + 1), 2));
            return;
        }
        c_.Fill(x0, top, x1, bottom, GlassDark);
        c_.Fill(x0, top, x1, top, GlassMid);
        c_.Set(x0 + 1, top + 1, GlassHi);
        // From eight columns up, the four corners go back to the body colour, which makes the
        // window look rounded. Skin gives the colour that Body painted there.
        if (x1 - x0 >= 7) {
            for (int x : {x0, x1})
                for (int y : {top, bottom}) c_.Set(x, y, Skin(x, y));
        }
        for (int x = x0; x <= x1; ++x) c_.Set(x, bottom + 1, Shade(RoleAt(bottom + 1), 2));
    }

    // Covers the rows from doorTop to just above bodyBottom, so the dark bottom row of the body
    // runs on under the door as a sill.
    void Door(int x0, int width, bool twoLeaves) {
        const int x1 = x0 + width - 1;
        // Repainting the skin first removes the beads and anything else already drawn in the door
        // area.
        for (int r = g_.doorTop; r < g_.bodyBottom; ++r)
            for (int x = x0; x <= x1; ++x) c_.Set(x, r, Skin(x, r, true));
        for (int r = g_.doorTop; r < g_.bodyBottom; ++r) {
            c_.Set(x0, r, Shade(RoleAt(r), 2));
            c_.Set(x1, r, Shade(RoleAt(r), 2));
        }
        for (int x = x0; x <= x1; ++x) c_.Set(x, g_.doorTop, Shade(RoleAt(g_.doorTop), 2));
        const int top = g_.windowTop + 1, bottom = g_.windowBottom - 2;
        auto pane = [&](int a, int b) {
            // A pane less than two columns wide is left out.
            if (b - a < 1) return;
            c_.Fill(a, top, b, bottom, GlassDark);
            c_.Fill(a, top, b, top, GlassMid);
            c_.Set(a, top + 1, GlassHi);
        };
        if (twoLeaves) {
            // An odd width gives equal panes: for 13 columns from x0 = 0, mid is 6 and the panes
            // cover 2 to 4 and 8 to 10. With 14 columns the left pane is one column wider than the
            // right.
            const int mid = x0 + width / 2;
            for (int r = g_.doorTop; r < g_.bodyBottom; ++r) c_.Set(mid, r, Shade(RoleAt(r), 2));
            pane(x0 + 2, mid - 2);
            pane(mid + 2, x1 - 2);
        } else {
            pane(x0 + 2, x1 - 2);
        }
    }

    // Where the passenger part of the side begins (behind the cab) and ends.
    int cabEnd_ = 0;

    // Most details are placed from Left(r) row by row, so mask, sign, windscreen and lamps follow
    // the lean of the nose. The mask goes first because the sign and the windscreen lie partly or
    // wholly on it.
    void Front() {
        const Cab& k = s_.cab;
        if (k.mask) {
            for (int r = k.screenTop - 2; r <= k.screenBottom + 2; ++r)
                for (int x = Left(r); x <= Left(r) + k.screenWidth + 2; ++x)
                    c_.Set(x, r, InBody(x, r - 1) && x != Left(r) ? FaceM : FaceL);
        }
        if (k.sign) {
            const int r0 = k.screenTop - 3;
            for (int r = r0; r <= r0 + 1; ++r)
                for (int x = Left(r) + 2; x <= Left(r) + 5; ++x) c_.Set(x, r, r == r0 ? SignLit : GlassDark);
        }
        // Starting at Left(r) + 1 keeps the outermost column as a visible front edge.
        for (int r = k.screenTop; r <= k.screenBottom; ++r)
            for (int x = Left(r) + 1; x <= Left(r) + k.screenWidth; ++x)
                c_.Set(x, r, r == k.screenTop ? GlassMid : GlassDark);
        c_.Set(Left(k.screenTop + 1) + 2, k.screenTop + 1, GlassHi);
        if (k.screenWidth >= 6) c_.Set(Left(k.screenTop + 2) + 3, k.screenTop + 2, GlassHi);

        // Column e + 3 is left untouched, which separates the head lamp and its glow from the tail
        // lamp.
        for (int r = k.headRow; r <= k.headRow + 1; ++r) {
            const int e = Left(r);
            c_.Set(e, r, HeadLight);
            c_.Set(e + 1, r, HeadLight);
            c_.Set(e + 2, r, HeadGlow);
            c_.Set(e + 4, r, r == k.headRow ? TailLight : TailDark);
            c_.Set(e + 5, r, r == k.headRow ? TailLight : TailDark);
        }

        // The cab side window and the crew door behind the windscreen.
        int back = 0;
        // On a leaning nose the windscreen reaches furthest back in its top row. Taking the
        // maximum over all its rows keeps the side window clear of it at every height.
        for (int r = k.screenTop; r <= k.screenBottom; ++r) back = std::max(back, Left(r) + k.screenWidth);
        const int winX = back + 3;
        Window(winX, winX + k.sideWindow - 1, g_.windowTop, g_.windowBottom - 3);
        const int doorX = winX + k.sideWindow + 3;
        Door(doorX, 7, false);
        // The door covers doorX to doorX + 6. With the 2 that SideOpenings adds, the first
        // passenger opening can start at doorX + 11, four clear columns behind it.
        cabEnd_ = doorX + 7 + 2;

        // Skirt and coupler under the front.
        const int frontBottom = Left(g_.bodyBottom);
        // The skirt ends ahead of the first bogie by a distance that grows with the wheel radius.
        const int ploughEnd = bogie1_ - (g_.wheelRadius * 3 + 3);
        for (int i = 1; i <= 6; ++i) {
            const int r = g_.bodyBottom + i;
            // The first two rows start flush with the body, then each row starts one column
            // further back, reaching 4 in the sixth, so the lower edge slopes away.
            const int x0 = frontBottom + std::max(0, i - 2);
            for (int x = x0; x <= ploughEnd; ++x) c_.Set(x, r, i == 1 ? Grey4 : (i == 6 ? Grey2 : Grey3));
        }
        // The coupler is drawn over the skirt and starts at column 0, in front of the body. Its
        // upper row, bodyBottom + 3, is the one DrawTrain uses for the bar between cars.
        const int cr = g_.bodyBottom + 3;
        for (int x = 0; x <= frontBottom + 2; ++x) {
            c_.Set(x, cr, Grey5);
            c_.Set(x, cr + 1, Grey2);
        }
        c_.Set(0, cr - 1, Grey4);
        c_.Set(0, cr + 2, Grey2);
    }

    void SideOpenings() {
        const Side& sd = s_.side;
        // Openings stay between a and b, which keeps six columns free at a plain end and starts
        // behind the crew door in a cab car.
        const int a = cab_ ? cabEnd_ + 2 : 6;
        const int b = len_ - 1 - 6;
        // This layout counts on at least one door, since the window bays are measured from the
        // first and the last of them.
        if (sd.glazing == Glazing::Bays) {
            std::vector<int> doorX;
            const int n = sd.doors;
            // Doors sit evenly along the whole car, as on the real thing; a cab car loses
            // the first bay's windows to the cab.
            const int span = len_ - 12;
            for (int i = 0; i < n; ++i) {
                // Each door is centred in one of n equal parts of the span. With 172 columns and
                // three doors the span is 160 and the centres are 32, 86 and 139.
                const int centre = 6 + (span * (2 * i + 1)) / (2 * n);
                doorX.push_back(centre - sd.doorWidth / 2);
            }
            if (cab_) {
                // If the first door would stand too close to the cab, it moves back by the full
                // shift and later doors by less and less: a shift of 12 over three doors gives 12,
                // 8 and 4.
                const int shift = std::max(0, a + 6 - doorX[0]);
                for (int i = 0; i < n; ++i) doorX[static_cast<std::size_t>(i)] += shift * (n - i) / n;
            }
            // Fits count equal windows between two edges and centres them. For 44 columns and
            // three windows, room is 38, w is (38 - 6) / 3 = 10 and used is 36, so the first
            // window starts four columns in. A bay too narrow for windows of four columns stays
            // blank, which also covers x1 lying before x0.
            auto bay = [&](int x0, int x1, int count) {
                const int gap = 3;
                const int room = x1 - x0 + 1 - 2 * gap;
                if (count <= 0 || room < 5) return;
                const int pillar = 3;
                const int w = (room - (count - 1) * pillar) / count;
                if (w < 4) return;
                const int used = count * w + (count - 1) * pillar;
                int x = x0 + gap + (room - used) / 2;
                for (int i = 0; i < count; ++i, x += w + pillar)
                    Window(x, x + w - 1, g_.windowTop, g_.windowBottom);
            };
            bay(a, doorX.front() - 1, sd.endBay);
            for (int i = 0; i + 1 < n; ++i)
                bay(doorX[static_cast<std::size_t>(i)] + sd.doorWidth,
                    doorX[static_cast<std::size_t>(i) + 1] - 1, sd.perBay);
            bay(doorX.back() + sd.doorWidth, b, sd.endBay);
            for (int x : doorX) Door(x, sd.doorWidth, sd.doubleDoors);
            return;
        }
        int x0 = a, x1 = b;
        if (sd.doors >= 1) {
            Door(b - sd.doorWidth + 1, sd.doorWidth, sd.doubleDoors);
            // Three clear columns separate the door from the window strip.
            x1 = b - sd.doorWidth - 3;
        }
        // A cab car gets no second passenger door here, because the cab and its crew door take up
        // that end.
        if (sd.doors >= 2 && !cab_) {
            Door(a, sd.doorWidth, sd.doubleDoors);
            x0 = a + sd.doorWidth + 3;
        }
        const int pillar = sd.pitch - sd.windowWidth;
        // Adding one pillar before dividing accounts for the last window needing none after it.
        // For 100 columns, pitch 12 and window width 9, that is 103 / 12 = 8 windows using 93
        // columns, and the row starts three columns in.
        const int count = (x1 - x0 + 1 + pillar) / sd.pitch;
        const int used = count * sd.pitch - pillar;
        int x = x0 + (x1 - x0 + 1 - used) / 2;
        const bool tall = sd.glazing == Glazing::Panorama;
        for (int i = 0; i < count; ++i, x += sd.pitch)
            Window(x, x + sd.windowWidth - 1, g_.windowTop - (tall ? 2 : 0),
                   g_.windowBottom + (tall ? 3 : 0));
    }

    // Centre columns of the two bogies; they hold 0 until Bogies has run.
    int bogie1_ = 0, bogie2_ = 0;

    void Bogies() {
        // The centres lie an eighth of the length from each end, and a cab car's first one two
        // columns further in. A 160-column cab car gets 22 and 139.
        bogie1_ = static_cast<int>(std::lround(len_ / 8.0)) + (cab_ ? 2 : 0);
        bogie2_ = len_ - 1 - static_cast<int>(std::lround(len_ / 8.0));
        for (int cx : {bogie1_, bogie2_}) Bogie(cx);
    }

    // The wheels rest on the last row of the sprite. Frame and axle boxes are drawn after them
    // because they cover part of the discs.
    void Bogie(int cx) {
        const int R = g_.wheelRadius;
        const int wy = kSpriteHeight - 1 - R;
        const int spread = R + 3;
        // The extra half pixel gives rounder small wheels. For R = 3 the limit is 12.25, so (3, 1)
        // with 10 is inside; a limit of 9 would leave single-pixel tips on the disc.
        const double rr = (R + 0.5) * (R + 0.5);
        auto inDisk = [&](int dx, int dy) { return dx * dx + dy * dy <= rr; };
        // air spring under the body
        c_.Fill(cx - 3, g_.bodyBottom + 2, cx + 3, wy - R, Grey1);
        c_.Fill(cx - 2, g_.bodyBottom + 1, cx + 2, g_.bodyBottom + 1, Grey2);
        for (int wx : {cx - spread, cx + spread})
            for (int dy = -R; dy <= R; ++dy)
                for (int dx = -R; dx <= R; ++dx) {
                    if (!inDisk(dx, dy)) continue;
                    // A rim pixel has at least one of its four neighbours outside the disc. The
                    // upper rim is lighter, as if lit from above.
                    const bool edge = !inDisk(dx - 1, dy) || !inDisk(dx + 1, dy) || !inDisk(dx, dy - 1) ||
                                      !inDisk(dx, dy + 1);
                    c_.Set(wx + dx, wy + dy, edge ? (dy < 0 ? Grey4 : Grey3) : Grey2);
                }
        const int fx0 = cx - spread - R - 1, fx1 = cx + spread + R + 1;
        c_.Fill(fx0 + 1, wy - 3, fx1 - 1, wy - 3, Grey4);
        c_.Fill(fx0, wy - 2, fx1, wy - 1, Grey2);
        c_.Fill(cx - 4, wy - 1, cx + 4, wy, Grey2);  // the frame dips between the wheels
        c_.Fill(cx - 3, wy + 1, cx + 3, wy + 1, Grey3);
        for (int wx : {cx - spread, cx + spread}) {
            c_.Fill(wx - 1, wy - 1, wx + 1, wy + 1, Grey3);
            c_.Set(wx, wy - 1, Grey5);
        }
    }

    void Underframe() {
        const int r0 = g_.bodyBottom + 1;
        // The skirt and the equipment boxes keep this distance from a bogie centre, and it grows
        // with the wheels.
        const int reach = g_.wheelRadius * 3 + 4;
        for (int x = Left(g_.bodyBottom) + 1; x <= Right(g_.bodyBottom) - 1; ++x) {
            const bool nearBogie = std::abs(x - bogie1_) < reach || std::abs(x - bogie2_) < reach;
            if (s_.skirt && !nearBogie) {
                c_.Set(x, r0, Shade(s_.skirtRole, 1));
                c_.Set(x, r0 + 1, Shade(s_.skirtRole, 1));
                c_.Set(x, r0 + 2, Shade(s_.skirtRole, 2));
            } else if (c_.At(x, r0) == 0) {
                c_.Set(x, r0, Grey3);
            }
        }
        if (s_.skirt) return;
        // Equipment boxes between the bogies.
        static constexpr std::array<int, 5> widths{17, 9, 23, 12, 15};
        int x = bogie1_ + reach + 2;
        const int end = bogie2_ - reach - 2;
        // Box widths repeat in a fixed cycle, so the same car always looks the same. The last box
        // is clipped to the space left: with 40 columns the boxes are 17, 9 and 8 wide, at offsets
        // 0, 20 and 32. The loop test keeps slivers under six columns from appearing.
        for (std::size_t i = 0; x + 6 <= end; ++i) {
            const int w = std::min(widths[i % widths.size()], end - x);
            const int depth = (i % 2 == 0) ? 5 : 4;
            c_.Fill(x, r0 + 1, x + w - 1, r0 + 1, Grey3);
            c_.Fill(x, r0 + 2, x + w - 1, r0 + depth, Grey2);
            c_.Fill(x + 1, r0 + depth, x + w - 2, r0 + depth, Grey1);
            x += w + 3;
        }
    }

    // Builds the unit upwards from the row just above the roof. The top row is lighter and two
    // columns shorter at each end, and rows between base and top carry a darker slat every fourth
    // column.
    void AirCon(int centre, int length, int height) {
        const int x0 = centre - length / 2, x1 = x0 + length - 1;
        const int base = g_.roofTop - 1;
        for (int h = 0; h < height; ++h) {
            const int r = base - h;
            const int inset = (h == height - 1) ? 2 : 0;
            for (int x = x0 + inset; x <= x1 - inset; ++x) {
                std::uint8_t col = h == height - 1 ? Grey5 : Grey4;
                if (h == 0) col = Grey3;
                if (h > 0 && h < height - 1 && (x - x0) % 4 == 2 && x > x0 + 2 && x < x1 - 2) col = Grey3;
                c_.Set(x, r, col);
            }
        }
    }

    void Vent(int x) {
        const int r = g_.roofTop - 1;
        c_.Fill(x, r, x + 4, r, Grey3);
        c_.Fill(x + 1, r - 1, x + 3, r - 1, Grey4);
    }

    // The contact bar lies eight rows above roofTop, and the arms are drawn between it and the
    // base frame.
    void Panto(int cx) {
        const int base = g_.roofTop - 1;
        const int head = g_.roofTop - 8;
        for (int x : {cx - 9, cx + 8}) {  // insulators under the frame
            c_.Fill(x, base, x + 1, base, Grey4);
            c_.Fill(x, base - 1, x + 1, base - 1, Grey6);
        }
        c_.Fill(cx - 7, base - 1, cx + 7, base - 1, Grey3);
        if (s_.pantograph == Pantograph::Diamond) {
            const int mid = head + 4;
            // One pass per side, with sgn mirroring the arm around cx.
            for (int sgn : {-1, 1}) {
                c_.Line(cx + sgn * 2, head + 2, cx + sgn * 9, mid, Grey4);
                c_.Line(cx + sgn * 9, mid, cx + sgn * 5, base - 2, Grey4);
                c_.Set(cx + sgn * 11, head + 1, Grey4);
            }
            c_.Fill(cx - 10, head, cx + 10, head, Grey6);
            c_.Fill(cx - 2, head + 1, cx + 2, head + 1, Grey3);
        } else {
            // A single arm bends at a knee to the left of cx, so in a mirrored car it points the
            // other way.
            const int knee = head + 4;
            c_.Line(cx + 6, base - 2, cx - 8, knee, Grey4);
            c_.Line(cx + 6, base - 1, cx - 8, knee + 1, Grey3);
            c_.Line(cx - 8, knee, cx, head + 1, Grey4);
            c_.Fill(cx - 7, head, cx + 7, head, Grey6);
            c_.Fill(cx - 1, head + 1, cx + 1, head + 1, Grey3);
            c_.Set(cx - 8, head + 1, Grey4);
            c_.Set(cx + 8, head + 1, Grey4);
        }
    }

    void RoofGear() {
        // In a cab car the pantograph moves 14 columns behind the first bogie, away from the nose.
        const int panto1 = cab_ ? bogie1_ + 14 : bogie1_;
        const bool roundNose = cab_ && s_.cab.nose != Nose::Flat && s_.cab.nose != Nose::Slant;
        // Curved and round noses cut furthest into the roof line, so air conditioning must start
        // at least six columns behind the roof's first column.
        const int acStart = roundNose ? Left(g_.roofTop) + 6 : 0;
        auto ac = [&](int centre) {
            if (s_.roof == RoofKit::Vents) {
                for (int x = centre - 14; x <= centre + 10; x += 12) Vent(x);
            } else if (s_.roof == RoofKit::Fairing) {
                // An AirCon starts half its length before its centre, so the lower limit on centre
                // keeps its left end at or behind acStart. The vents above have no such limit.
                AirCon(std::max(centre, acStart + 20), 40, 3);
            } else {
                AirCon(std::max(centre, acStart + 15), 28, 4);
            }
        };
        switch (kind_) {
            case 'P':
                // Pantograph and air conditioning take opposite halves of the car: front and 60
                // percent with a cab, rear and 40 percent without.
                Panto(cab_ ? panto1 : bogie2_);
                ac(cab_ ? len_ * 6 / 10 : len_ * 4 / 10);
                break;
            case 'W':
                Panto(panto1);
                Panto(bogie2_);
                ac(len_ / 2);
                break;
            case 'D': {
                // Multiplying before dividing keeps the integer result from dropping to 0. This
                // kind ignores the series' roof kit and gets no pantograph.
                const int sx = len_ * 45 / 100;
                c_.Fill(sx, g_.roofTop - 5, sx + 1, g_.roofTop - 1, Grey2);
                c_.Fill(sx, g_.roofTop - 5, sx + 1, g_.roofTop - 5, Grey1);
                c_.Fill(sx - 1, g_.roofTop - 1, sx + 2, g_.roofTop - 1, Grey3);
                AirCon(len_ * 7 / 10, 22, 3);
                Vent(len_ * 25 / 100);
                break;
            }
            // Any other letter means a car without a pantograph, with two sets of roof equipment
            // placed symmetrically.
            default:
                ac(len_ * 28 / 100);
                ac(len_ * 72 / 100);
                break;
        }
    }

    const Series& s_;
    const Geometry& g_;
    int len_;
    bool cab_;
    char kind_;
    Canvas c_;
};

}  // namespace

// Accepts just the listed sprite widths and throws std::invalid_argument for the rest, so a new
// train length needs an entry here.
int CarsForWidth(int width) {
    switch (width) {
        case 325:
            return 2;
        case 685:
        case 759:
            return 4;
        case 947:
            return 5;
        case 1323:
            return 7;
        case 1511:
            return 8;
        default:
            throw std::invalid_argument("no train is " + std::to_string(width) + " pixels long");
    }
}

// The 256-entry sprites get a softer turn of the body towards the roof and the skirt: three
// in-between shades per livery colour, placed after the 32 shared slots.
constexpr std::array<Slot, 5> kRampBase{BodyM, AccentM, TrimM, FaceM, RoofM};
constexpr int kRampFirst = 32;

// Base indexes kRampBase. Base 2 with step 1 gives 32 + 6 + 1 = 39, and the last slot is 46.
std::uint8_t RampSlot(std::size_t base, int step) {  // step 0, 1: towards light; 2: towards dark
    return static_cast<std::uint8_t>(kRampFirst + 3 * static_cast<int>(base) + step);
}

// Works on the finished train row by row. Just the mid shades are replaced, so glass, lamps,
// outlines and door edges in those rows keep their colours.
void Soften(Canvas& train, const Geometry& g) {
    for (int y = 0; y < train.Height(); ++y) {
        int step = -1;
        if (y == g.bodyTop + 1) step = 0;
        if (y == g.bodyTop + 2) step = 1;
        if (y == g.bodyBottom - 1) step = 2;
        if (step < 0) continue;
        for (int x = 0; x < train.Width(); ++x)
            for (std::size_t i = 0; i < kRampBase.size(); ++i)
                if (train.At(x, y) == kRampBase[i]) train.Set(x, y, RampSlot(i, step));
    }
}

// The livery supplies the five colour groups; greys, glass and lamps are the same for every train.
std::vector<Rgb> MakePalette(const SpriteDef& sprite) {
    std::vector<Rgb> p(SlotCount);
    const Rgb white{255, 255, 255}, black{0, 0, 0};
    p[Black] = black;
    const std::array<Rgb, 6> greys{Rgb{50, 51, 57},    Rgb{74, 76, 82},    Rgb{106, 108, 116},
                                   Rgb{146, 148, 156}, Rgb{188, 190, 196}, Rgb{230, 231, 234}};
    for (std::size_t i = 0; i < greys.size(); ++i) p[Grey1 + i] = greys[i];
    // Writes light, mid and dark to three adjacent slots, the order that Shade and the ramp code
    // below depend on.
    auto three = [&](Slot first, Rgb c) {
        p[first] = Mix(c, white, 90);
        p[first + 1] = c;
        p[first + 2] = Mix(c, black, 80);
    };
    const Livery& l = sprite.livery;
    three(BodyL, l.body);
    three(AccentL, l.accent);
    three(TrimL, l.trim);
    three(FaceL, l.face);
    three(RoofL, l.roof);
    p[GlassDark] = Rgb{34, 46, 62};
    p[GlassMid] = Rgb{70, 92, 116};
    p[GlassHi] = Rgb{184, 214, 232};
    p[HeadLight] = Rgb{255, 252, 224};
    p[HeadGlow] = Rgb{244, 214, 132};
    p[TailLight] = Rgb{236, 44, 40};
    p[TailDark] = Rgb{160, 24, 28};
    p[SignLit] = Rgb{255, 166, 48};
    if (sprite.coloursUsed != 32) {
        // The resize must precede the ramp writes, since those slots lie beyond the shared ones.
        // It gives 32 + 15 = 47 entries.
        p.resize(kRampFirst + 3 * kRampBase.size());
        for (std::size_t i = 0; i < kRampBase.size(); ++i) {
            const Rgb mid = p[kRampBase[i]], light = p[kRampBase[i] - 1], dark = p[kRampBase[i] + 1];
            p[RampSlot(i, 0)] = Mix(mid, light, 150);
            p[RampSlot(i, 1)] = Mix(mid, light, 70);
            p[RampSlot(i, 2)] = Mix(mid, dark, 110);
        }
    }
    return p;
}

// Throws std::invalid_argument if the width is not a known one or the formation does not have one
// letter per car.
Canvas DrawTrain(const SpriteDef& sprite) {
    const int cars = CarsForWidth(sprite.width);
    if (static_cast<int>(sprite.formation.size()) != cars)
        throw std::invalid_argument(std::string(sprite.name) + ": formation does not match the width");
    Canvas train(sprite.width, kSpriteHeight);
    // Takes off two blank columns at each end and the gaps. A width of 759 with four cars leaves
    // 746, so base is 186 and extra is 2, and the two end cars become 187.
    const int inner = sprite.width - 4 - kGap * (cars - 1);
    const int base = inner / cars;
    int extra = inner % cars;
    std::vector<int> lengths(static_cast<std::size_t>(cars), base);
    // Spare pixels go to the cab cars first: they are the longest on the real thing.
    for (std::size_t i = 0; extra > 0; ++i, --extra) {
        // Alternates between front and rear, working inwards: seven cars with six spare pixels are
        // served in the order 0, 6, 1, 5, 2, 4. As extra is below the number of cars, no car gets
        // more than one.
        const std::size_t order = i % 2 == 0 ? i / 2 : lengths.size() - 1 - i / 2;
        ++lengths[order % lengths.size()];
    }
    const Geometry& g = sprite.series->geo;
    int x = 2;
    for (int i = 0; i < cars; ++i) {
        const int len = lengths[static_cast<std::size_t>(i)];
        const bool cab = i == 0 || i == cars - 1;
        // Turns the last car's cab outwards. With five cars, 3 and 4 are mirrored and the middle
        // one faces forwards.
        const bool mirrored = i >= (cars + 1) / 2;  // the rear half faces backwards
        CarPainter painter(*sprite.series, len, cab, sprite.formation[static_cast<std::size_t>(i)]);
        train.Blit(painter.Paint(), x, mirrored);
        x += len;
        if (i + 1 < cars) {
            // Gangway bellows and the coupler between two cars.
            for (int r = g.bodyTop + 3; r <= g.bodyBottom - 3; ++r) {
                train.Set(x, r, Grey2);
                train.Set(x + 1, r, r == g.bodyTop + 3 ? Grey3 : Grey1);
                train.Set(x + 2, r, Grey2);
            }
            for (int k = 0; k < kGap; ++k) train.Set(x + k, g.bodyBottom + 3, Grey4);
            x += kGap;
        }
    }
    // Has to wait until all cars are in place, and uses the same test as MakePalette so that no
    // ramp index appears without its palette entry.
    if (sprite.coloursUsed != 32) Soften(train, g);
    return train;
}

}  // namespace art
