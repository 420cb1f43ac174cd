/*
 * Builds a car's visible model out of boxes, ramps, cylinders and sloped slabs, and supplies the
 * wheel layout that the model shares with the physics. A body name picks a style, the style picks
 * a layout, and the layout gives the resting hub height from which the body parts are measured.
 * One function per style then adds its body, decals, lamps and exhaust through a shared Builder,
 * and the wheels follow last. Five of the closed cars and the monster truck describe themselves
 * with a Shape and share closedBody and decals, while the buggy places its parts by hand.
 */
#include "scenes/vehicle_models.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/gtc/quaternion.hpp>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/quaternion.hpp>

#include "engine/render.h"
#include "scenes/widgets.h"

namespace scenes {

namespace {

using engine::Color;
using engine::GameObject;
using engine::MeshKind;

// How far the springs settle under the car's own weight, as a share of
// their travel: the model stands where the drivable car rests.
constexpr float kRestSag = 0.45f;

const Color kGlass{0.10f, 0.13f, 0.18f, 1.0f};
const Color kTrim{0.07f, 0.07f, 0.08f, 1.0f};
const Color kChrome{0.72f, 0.74f, 0.78f, 1.0f};
const Color kTyre{0.06f, 0.06f, 0.06f, 1.0f};
const Color kRim{0.78f, 0.78f, 0.82f, 1.0f};
const Color kHeadLens{0.85f, 0.87f, 0.9f, 1.0f};
const Color kTailLens{0.45f, 0.03f, 0.03f, 1.0f};
const Color kWhite{0.95f, 0.95f, 0.95f, 1.0f};
// Lamps are drawn far brighter than lit paint, so they read as glowing.
const Color kHeadGlow{6.0f, 6.0f, 5.2f, 1.0f};
const Color kBrakeGlow{7.0f, 0.25f, 0.15f, 1.0f};

// Everything one body needs, in the root's space: z forward, y up, the
// wheel hubs at rest at y = hub.
struct Builder {
    // The engine and root are borrowed, while the paint is the builder's own copy. That copy's
    // address matters: part() recognises painted parts by it.
    engine::Engine& e;
    GameObject& root;
    Color paint;
    float hub = 0.0f;

    // `centre` is in the parent's space and `size` is the full extent, not half. The other helpers
    // all end up here.
    GameObject& part(GameObject& parent, const std::string& name, MeshKind kind, glm::vec3 centre,
                     glm::vec3 size, const Color& colour, const char* texture = "",
                     glm::quat rotation = glm::quat(1, 0, 0, 0)) {
        GameObject& o = node(e, name, &parent);
        o.transform.setLocalPosition(centre);
        o.transform.setLocalRotation(rotation);
        auto& r = addMesh(o, kind, size, colour, texture);
        // Compares addresses, not colour values. Only passing `b.paint` itself names the material
        // "Paint"; an equal colour held in another variable would get the part's name. The helpers
        // pass the colour on by reference so that this test still works.
        r.material.name = &colour == &paint ? "Paint" : name;
        return o;
    }
    GameObject& box(const std::string& name, glm::vec3 centre, glm::vec3 size, const Color& colour,
                    GameObject* parent = nullptr) {
        // With no parent given the part hangs on the root.
        return part(parent ? *parent : root, name, MeshKind::Box, centre, size, colour);
    }
    // A wedge rising towards the front (+z) or towards the back.
    GameObject& wedge(const std::string& name, glm::vec3 centre, glm::vec3 size,
                      const Color& colour, bool risesForward) {
        const glm::quat turn = risesForward
                                   ? glm::quat(1, 0, 0, 0)
                                   : glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 1, 0));
        return part(root, name, MeshKind::Ramp, centre, size, colour, "", turn);
    }
    // A round bar from a to b.
    GameObject& tube(const std::string& name, glm::vec3 a, glm::vec3 b, float radius,
                     const Color& colour, GameObject* parent = nullptr) {
        // The cylinder's length runs along y, so it is turned from +y onto the line a to b and
        // centred halfway. The floor on the length keeps two equal points from dividing by zero.
        const glm::vec3 d = b - a;
        const float len = glm::length(d);
        const glm::quat turn = glm::rotation(glm::vec3(0, 1, 0), d / std::max(len, 1e-4f));
        return part(parent ? *parent : root, name, MeshKind::Cylinder, (a + b) * 0.5f,
                    {radius * 2, len, radius * 2}, colour, "", turn);
    }
    // A sloped slab from (y0 at z0) to (y1 at z1), `thick` deep, `width` wide.
    GameObject& slope(const std::string& name, float z0, float y0, float z1, float y1, float width,
                      float thick, const Color& colour, float x = 0.0f,
                      GameObject* parent = nullptr, const char* texture = "") {
        // The line from (z0, y0) to (z1, y1) runs through the middle of the slab, so half of
        // `thick` lies on each side of it. A positive turn about x dips +z, hence the minus on dy.
        // The buggy's nose has dz 0.6 and dy -0.28, which gives a slab 0.66 long dipping 25
        // degrees.
        const float dz = z1 - z0, dy = y1 - y0;
        const float len = std::sqrt(dz * dz + dy * dy);
        const glm::quat tilt = glm::angleAxis(std::atan2(-dy, dz), glm::vec3(1, 0, 0));
        return part(parent ? *parent : root, name, MeshKind::Box,
                    {x, (y0 + y1) * 0.5f, (z0 + z1) * 0.5f}, {width, thick, len}, colour, texture,
                    tilt);
    }
};

// The proportions of a closed body, heights above the hubs.
struct Shape {
    // Filled by position in each body function, so reordering these fields would silently shift
    // every number. Going back along z the order must be glassFront, roofFront, roofRear,
    // glassRear: closedBody uses roofFront - roofRear as a length, which has to be positive.
    float length, width;
    float bottom, belt;               // underside and shoulder line
    float nose, tail;                 // height of the nose and of the tail top
    float glassFront;                 // z where the windscreen meets the bonnet
    float roofFront, roofRear, roof;  // roof span and height
    float glassRear;                  // z where the rear glass meets the deck
    float cabinWidth;                 // share of the width
};

// Turns a Shape into parts. The heights in `s` count from the hubs, so `h` is added to each to
// reach the root's space; z is measured from the middle of the car.
void closedBody(Builder& b, const Shape& s) {
    const float h = b.hub, halfL = s.length * 0.5f, halfW = s.width * 0.5f;
    const float yb = h + s.bottom, ybelt = h + s.belt;
    // Lower body: the sills and doors up to the shoulder.
    b.box("Body", {0, (yb + ybelt) * 0.5f, 0}, {s.width, ybelt - yb, s.length - 0.3f}, b.paint);
    // Bonnet sloping down to the nose, boot down to the tail.
    b.slope("Bonnet", s.glassFront, ybelt, halfL - 0.05f, h + s.nose, s.width - 0.04f, 0.12f,
            b.paint);
    // The box stands on the underside yb and stops 0.06 below the nose height, which is half the
    // bonnet slab's thickness, so it ends about where the slab's underside is. The tail box does
    // the same under the deck.
    b.box("Nose", {0, (yb + h + s.nose) * 0.5f - 0.03f, halfL - 0.15f},
          {s.width - 0.06f, h + s.nose - yb - 0.06f, 0.3f}, b.paint);
    // Where `tail` is above `belt` the deck rises towards the back instead: muscle goes from 0.46
    // to 0.48, sports from 0.36 to 0.4 and hyper from 0.28 to 0.36.
    b.slope("Deck", s.glassRear, ybelt, -halfL + 0.05f, h + s.tail, s.width - 0.04f, 0.12f,
            b.paint);
    b.box("Tail", {0, (yb + h + s.tail) * 0.5f - 0.03f, -halfL + 0.15f},
          {s.width - 0.06f, h + s.tail - yb - 0.06f, 0.3f}, b.paint);
    // Cabin: windscreen, side glass, roof and rear glass.
    const float cw = s.width * s.cabinWidth, yroof = h + s.roof;
    // The upper edge lies 0.04 below the roof's centre, just under a panel 0.07 thick, and the
    // lower edge 0.02 above the shoulder, so the glass closes the gap between them.
    b.slope("Windscreen", s.roofFront, yroof - 0.04f, s.glassFront, ybelt + 0.02f, cw - 0.04f,
            0.06f, kGlass);
    b.slope("RearGlass", s.roofRear, yroof - 0.04f, s.glassRear, ybelt + 0.02f, cw - 0.04f, 0.06f,
            kGlass);
    // One box across the whole cabin serves as the glass of both sides. The windscreen and rear
    // glass are 0.04 narrower and the roof 0.04 wider, so their side faces don't coincide with it.
    b.box("SideGlass", {0, (ybelt + yroof) * 0.5f, (s.roofFront + s.roofRear) * 0.5f},
          {cw, yroof - ybelt, s.roofFront - s.roofRear}, kGlass);
    b.box("Roof", {0, yroof, (s.roofFront + s.roofRear) * 0.5f},
          {cw + 0.04f, 0.07f, s.roofFront - s.roofRear + 0.06f}, b.paint);
    // Door pillars between the windows.
    for (float x : {-cw * 0.5f, cw * 0.5f})
        b.box("Pillar", {x, (ybelt + yroof) * 0.5f, (s.roofFront + s.roofRear) * 0.5f - 0.1f},
              {0.05f, yroof - ybelt, 0.08f}, b.paint);
    // Bumpers, grille, lamps.
    b.box("FrontBumper", {0, yb + 0.08f, halfL}, {s.width + 0.02f, 0.18f, 0.14f}, kTrim);
    b.box("RearBumper", {0, yb + 0.08f, -halfL}, {s.width + 0.02f, 0.18f, 0.14f}, kTrim);
    // The grille takes 35 % of the nose's depth. The floor of 0.06 would matter only for a nose
    // less than about 0.17 deep; the shallowest here, hyper's 0.22, gives 0.077.
    b.box("Grille", {0, (yb + h + s.nose) * 0.5f, halfL + 0.01f},
          {s.width * 0.45f, std::max(0.06f, (h + s.nose - yb) * 0.35f), 0.03f}, kTrim);
    for (float x : {-halfW + 0.2f, halfW - 0.2f}) {
        // The lamp positions, 0.09 below the nose and 0.1 below the tail top, are repeated in the
        // arguments each closed body passes to lampsAndExhaust. Change them together or the glow
        // leaves its lens.
        b.box("HeadLamp", {x, h + s.nose - 0.09f, halfL + 0.005f}, {0.3f, 0.1f, 0.04f}, kHeadLens);
        b.box("TailLamp", {x, h + s.tail - 0.1f, -halfL - 0.005f}, {0.3f, 0.1f, 0.04f}, kTailLens);
        // The mirrors take only their side from x. Their distance comes from the cabin width,
        // since the cabin is narrower than the body.
        b.box("Mirror",
              {x > 0 ? cw * 0.5f + 0.1f : -cw * 0.5f - 0.1f, ybelt + 0.12f, s.glassFront - 0.15f},
              {0.14f, 0.1f, 0.08f}, b.paint);
    }
}

// Wheel arches: dark wells above each tyre with a paint lip, so the wheel
// sits in the body instead of under it.
void arches(Builder& b, const kit::VehicleSpec& k, float halfW, float lip) {
    // Sizes follow the tyre and positions follow the layout's axles, so an arch moves with its
    // wheel. For muscle, with a radius of 0.36, the well reaches 0.324 above the hub and the lip
    // is centred at 0.342, near the top of the tyre.
    const float r = k.wheelRadius;
    for (float z : {k.frontAxle, k.rearAxle})
        for (float side : {-1.0f, 1.0f}) {
            b.box("Arch", {side * (halfW + 0.005f), b.hub + r * 0.35f, z},
                  {0.02f, r * 1.1f, r * 2.3f}, kTrim);
            // The lip runs from 0.01 inside the body's side to 0.01 beyond `lip`, so no gap shows
            // where it joins the body.
            b.box("ArchLip", {side * (halfW + lip * 0.5f), b.hub + r * 0.95f, z},
                  {lip + 0.02f, 0.08f, r * 2.5f}, b.paint);
        }
}

// Lamps that glow, tail pipe and flame, shared by every body.
void lampsAndExhaust(Builder& b, float noseZ, float noseY, float tailZ, float tailY, float halfW,
                     float pipeX, float pipeY) {
    // Each kind of lamp has its own inactive group, so switching one object lights or darkens both
    // sides. The groups are given no position, and the glows inside them use the root's
    // coordinates.
    GameObject& head = node(b.e, "Headlights", &b.root, false);
    GameObject& brake = node(b.e, "BrakeLights", &b.root, false);
    for (float x : {-halfW + 0.2f, halfW - 0.2f}) {
        // The glow's front face is 0.04 ahead of noseZ and the lens's only 0.025, so a lit lamp
        // covers its lens. That needs noseZ to be half the body's length; the buggy passes its
        // lens centre, 1.8, instead.
        b.box("HeadGlow", {x, noseY, noseZ + 0.03f}, {0.26f, 0.08f, 0.02f}, kHeadGlow, &head);
        b.box("BrakeGlow", {x, tailY, tailZ - 0.03f}, {0.26f, 0.08f, 0.02f}, kBrakeGlow, &brake);
    }
    b.tube("TailPipe", {pipeX, pipeY, tailZ + 0.15f}, {pipeX, pipeY, tailZ - 0.08f}, 0.05f,
           kChrome);
    GameObject& flame = node(b.e, "ExhaustFlame", &b.root);
    // 0.04 beyond the end of the tail pipe, so the flame starts outside the metal.
    flame.transform.setLocalPosition({pipeX, pipeY, tailZ - 0.12f});
    // Flames stream along the object's -z: out of the pipe.
    flame.addComponent<engine::ParticleSystem>().kind = engine::ParticleKind::Flame;
}

// The paint shop's decals on a body with a flat roof span and a shoulder
// line: stripes over bonnet, roof and deck; a side stripe; a chequered band;
// bonnet chevrons; a door roundel with its number.
void decals(Builder& b, const Shape& s) {
    // Each decal is an inactive group named "Decal" and its number, so one can be shown by
    // switching a single object. Slot 0 stays null and has no object. The groups up to 5 are used
    // below, so kDecalCount must be at least 6.
    const float h = b.hub, halfL = s.length * 0.5f, halfW = s.width * 0.5f;
    const float ybelt = h + s.belt, yroof = h + s.roof;
    GameObject* d[kDecalCount] = {};
    for (int k = 1; k < kDecalCount; ++k)
        d[k] = &node(b.e, "Decal" + std::to_string(k), &b.root, false);
    for (float x : {-0.18f, 0.18f}) {
        // Raised by 0.07: half the bonnet slab (0.06) plus half the stripe (0.01), which lays the
        // stripe on the paint. A thicker bonnet in closedBody would swallow it. The deck stripe
        // below relies on the same sum.
        b.slope("Stripe", s.glassFront, ybelt + 0.07f, halfL - 0.05f, h + s.nose + 0.07f, 0.16f,
                0.02f, kWhite, x, d[1]);
        b.box("Stripe", {x, yroof + 0.04f, (s.roofFront + s.roofRear) * 0.5f},
              {0.16f, 0.02f, s.roofFront - s.roofRear}, kWhite, d[1]);
        b.slope("Stripe", s.glassRear, ybelt + 0.07f, -halfL + 0.05f, h + s.tail + 0.07f, 0.16f,
                0.02f, kWhite, x, d[1]);
    }
    // A little above the middle of the lower body. For hatch, with its underside at -0.02 and belt
    // at 0.52, that is 0.30 above the hubs.
    const float sideY = (h + s.bottom + ybelt) * 0.5f + 0.05f;
    for (float side : {-1.0f, 1.0f}) {
        // Centred 0.01 outside the body with a thickness of 0.02, so the inner face touches the
        // door and the outer one stands clear of it.
        b.box("SideStripe", {side * (halfW + 0.01f), sideY, 0}, {0.02f, 0.09f, s.length * 0.82f},
              kTrim, d[2]);
        b.part(*d[3], "CheckerBand", MeshKind::Box, {side * (halfW + 0.01f), sideY, 0},
               {0.02f, 0.2f, s.length * 0.6f}, kWhite, "checker");
        b.part(*d[5], "Roundel", MeshKind::Cylinder, {side * (halfW + 0.015f), sideY, 0.0f},
               {0.46f, 0.02f, 0.46f}, kWhite, "",
               glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)));
        // A smaller solid disc, 0.01 further out than the white one. It covers the middle and
        // leaves a white rim 0.08 wide.
        b.part(*d[5], "RoundelRing", MeshKind::Cylinder, {side * (halfW + 0.025f), sideY, 0.0f},
               {0.3f, 0.02f, 0.3f}, kTrim, "",
               glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)));
    }
    // These lie at the same height as the bonnet stripes, so with both groups shown the surfaces
    // would compete for the same depth.
    b.slope("Chevrons", s.glassFront, ybelt + 0.07f, halfL - 0.05f, h + s.nose + 0.07f,
            s.width * 0.6f, 0.02f, {1.0f, 0.85f, 0.1f, 1.0f}, 0.0f, d[4], "arrows");
}

void wheels(Builder& b, const kit::VehicleSpec& k, bool chunky) {
    // Tyre width grows with the radius on chunky wheels, 0.56 for the monster's 0.62, and is fixed
    // on the others.
    const float r = k.wheelRadius, tyreWidth = chunky ? r * 0.9f : 0.28f;
    const float axles[2] = {k.frontAxle, k.rearAxle};
    const glm::quat onSide = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
    for (int i = 0; i < 4; ++i) {
        // The index gives both side and axle: even is -x and odd is +x, 0 and 1 are the front
        // pair, 2 and 3 the rear. kWheelNames has to keep that order. The tyre, rim, hub and
        // spokes are children of this object, so they move and turn with it.
        GameObject& wheel = node(b.e, kit::VehicleController::kWheelNames[i], &b.root);
        const float side = i % 2 == 0 ? -1.0f : 1.0f;
        wheel.transform.setLocalPosition({side * k.halfTrack, b.hub, axles[i / 2]});
        // The cylinder stands on y; lie it on its side along the axle.
        b.part(wheel, "Tyre", MeshKind::Cylinder, {0, 0, 0}, {r * 2, tyreWidth, r * 2}, kTyre,
               "stripes", onSide);
        // Rim, spokes and hub are layered outwards so none hides the next: their outer faces stand
        // 0.017, 0.02 and 0.035 beyond the tyre's. The shift by `side` puts the extra depth on the
        // side facing away from the car.
        b.part(wheel, "Rim", MeshKind::Cylinder, {side * 0.012f, 0, 0},
               {r * 1.25f, tyreWidth + 0.01f, r * 1.25f}, kRim, "", onSide);
        b.part(wheel, "Hub", MeshKind::Cylinder, {side * 0.02f, 0, 0},
               {r * 0.35f, tyreWidth + 0.03f, r * 0.35f}, kTrim, "", onSide);
        // Two spokes across the rim face: the roll shows.
        for (float a : {0.0f, 90.0f})
            b.part(wheel, "Spoke", MeshKind::Box, {side * (tyreWidth * 0.5f + 0.01f), 0, 0},
                   {0.02f, r * 1.2f, 0.07f}, kTrim, "",
                   glm::angleAxis(glm::radians(a), glm::vec3(1, 0, 0)));
    }
}

// Struts from each wheel's hub to the body; the effects behaviour keeps them
// stretched to the hub as the springs work.
void struts(Builder& b, const kit::VehicleSpec& k, const Color& colour) {
    // Same numbering as in wheels(), so Strut0 belongs to wheel 0. The upper end sits 0.05 above
    // the spring's connection height and further inboard than the lower, so the strut leans
    // outwards to the hub at rest.
    const float axles[2] = {k.frontAxle, k.rearAxle};
    for (int i = 0; i < 4; ++i) {
        const float side = i % 2 == 0 ? -1.0f : 1.0f;
        const glm::vec3 top{side * (k.halfTrack - 0.25f), k.connectionHeight + 0.05f, axles[i / 2]};
        b.tube("Strut" + std::to_string(i), top,
               {side * (k.halfTrack - 0.12f), b.hub, axles[i / 2]}, 0.05f, colour);
    }
}

void hatch(Builder& b, const kit::VehicleSpec& k) {
    // Half of the length and width, 1.9 and 0.88, are written out again in the lampsAndExhaust
    // call below, so a change here has to be made there too. The other closed bodies repeat theirs
    // in the same way.
    const Shape s{3.8f,  1.76f, -0.02f, 0.52f, 0.38f,  0.5f,
                  0.75f, 0.35f, -1.5f,  1.08f, -1.77f, 0.9f};
    closedBody(b, s);
    arches(b, k, s.width * 0.5f, 0.05f);
    // Roof spoiler over the hatch.
    b.box("RoofSpoiler", {0, b.hub + s.roof - 0.01f, -1.5f}, {1.4f, 0.05f, 0.3f}, b.paint);
    decals(b, s);
    lampsAndExhaust(b, 1.9f, b.hub + s.nose - 0.09f, -1.9f, b.hub + s.tail - 0.1f, 0.88f, 0.5f,
                    b.hub + 0.02f);
}

// An open car has no roof span or shoulder line, so it uses neither closedBody nor decals and gets
// no arches. Its parts, including the decal groups, are placed directly from the hub height.
void buggy(Builder& b, const kit::VehicleSpec& k) {
    const float h = b.hub;
    // A low tub with a pointed nose, open seats and a tube cage.
    b.box("Body", {0, h + 0.22f, -0.1f}, {1.1f, 0.36f, 2.7f}, b.paint);
    b.slope("Nose", 1.25f, h + 0.4f, 1.85f, h + 0.12f, 1.0f, 0.14f, b.paint);
    b.box("SidePod", {-0.62f, h + 0.18f, -0.1f}, {0.22f, 0.22f, 1.4f}, b.paint);
    b.box("SidePod", {0.62f, h + 0.18f, -0.1f}, {0.22f, 0.22f, 1.4f}, b.paint);
    b.box("Seat", {0, h + 0.55f, -0.25f}, {0.8f, 0.3f, 0.5f}, kTrim);
    b.box("Engine", {0, h + 0.55f, -1.15f}, {0.8f, 0.42f, 0.7f}, kChrome);
    b.slope("Windscreen", 0.45f, h + 1.0f, 0.75f, h + 0.42f, 0.9f, 0.04f, kGlass);
    const Color cage{0.12f, 0.12f, 0.12f, 1.0f};
    const float top = h + 1.35f;
    for (float x : {-0.55f, 0.55f}) {
        // The cage narrows upwards: its feet stand at x 0.55 and its top rails at 0.495. The two
        // crossbars below run to 0.5 so that they reach the rails on both sides.
        b.tube("Cage", {x, h + 0.4f, 0.65f}, {x * 0.9f, top, 0.1f}, 0.04f, cage);
        b.tube("Cage", {x * 0.9f, top, 0.1f}, {x * 0.9f, top, -0.75f}, 0.04f, cage);
        b.tube("Cage", {x * 0.9f, top, -0.75f}, {x, h + 0.4f, -1.45f}, 0.04f, cage);
        b.tube("Cage", {x * 0.9f, top, -0.75f}, {x, h + 0.4f, -0.6f}, 0.04f, cage);
        // Front and rear nerf bars.
        b.tube("NerfBar", {x, h + 0.1f, 1.85f}, {x * 1.3f, h + 0.15f, 1.2f}, 0.035f, cage);
    }
    b.tube("Cage", {-0.5f, top, 0.1f}, {0.5f, top, 0.1f}, 0.04f, cage);
    b.tube("Cage", {-0.5f, top, -0.75f}, {0.5f, top, -0.75f}, 0.04f, cage);
    b.tube("FrontBumper", {-0.6f, h + 0.1f, 1.9f}, {0.6f, h + 0.1f, 1.9f}, 0.05f, cage);
    b.tube("RearBumper", {-0.7f, h + 0.25f, -1.6f}, {0.7f, h + 0.25f, -1.6f}, 0.05f, cage);
    for (float x : {-0.35f, 0.35f}) {
        b.box("HeadLamp", {x, h + 0.32f, 1.8f}, {0.2f, 0.1f, 0.04f}, kHeadLens);
        b.box("TailLamp", {x, h + 0.3f, -1.46f}, {0.2f, 0.1f, 0.04f}, kTailLens);
    }
    // Decals on the tub: stripes, side stripe, chequers, chevrons, roundels.
    GameObject* d[kDecalCount] = {};
    // The same names and numbering as in decals(), so a decal number means the same pattern on
    // every body.
    for (int i = 1; i < kDecalCount; ++i)
        d[i] = &node(b.e, "Decal" + std::to_string(i), &b.root, false);
    for (float x : {-0.15f, 0.15f})
        b.slope("Stripe", 1.25f, h + 0.48f, 1.85f, h + 0.2f, 0.12f, 0.02f, kWhite, x, d[1]);
    for (float side : {-1.0f, 1.0f}) {
        // This stripe lies on the side pods, whose outer face is at 0.73, while the chequers and
        // roundels lie on the tub at 0.55. Each offset follows from the part beneath it.
        b.box("SideStripe", {side * 0.74f, h + 0.2f, -0.1f}, {0.02f, 0.07f, 1.3f}, kTrim, d[2]);
        b.part(*d[3], "CheckerBand", MeshKind::Box, {side * 0.56f, h + 0.3f, 0.5f},
               {0.02f, 0.16f, 1.2f}, kWhite, "checker");
        b.part(*d[5], "Roundel", MeshKind::Cylinder, {side * 0.565f, h + 0.24f, 0.6f},
               {0.3f, 0.02f, 0.3f}, kWhite, "",
               glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)));
    }
    b.slope("Chevrons", 1.25f, h + 0.48f, 1.85f, h + 0.2f, 0.7f, 0.02f, {1.0f, 0.85f, 0.1f, 1.0f},
            0.0f, d[4], "arrows");
    struts(b, k, {0.85f, 0.6f, 0.1f, 1.0f});
    // The lamp height, depth and half width match the lenses above: 0.55 less the 0.2 inset gives
    // their x of 0.35.
    lampsAndExhaust(b, 1.8f, h + 0.32f, -1.46f, h + 0.3f, 0.55f, 0.25f, h + 0.45f);
}

// The tallest of the bodies that keep their underside close to the hubs. The struts are drawn
// because its springs show.
void offRoader(Builder& b, const kit::VehicleSpec& k) {
    const Shape s{4.1f,  1.9f, 0.05f,  0.72f, 0.66f,  0.72f,
                  0.95f, 0.7f, -1.75f, 1.38f, -1.85f, 0.94f};
    closedBody(b, s);
    arches(b, k, s.width * 0.5f, 0.09f);
    const float h = b.hub;
    // Bull bar, roof rack with lamps, spare wheel on the tailgate.
    for (float x : {-0.55f, 0.55f})
        b.tube("BullBar", {x, h + 0.0f, 2.15f}, {x, h + 0.62f, 2.15f}, 0.045f, kChrome);
    b.tube("BullBar", {-0.6f, h + 0.6f, 2.15f}, {0.6f, h + 0.6f, 2.15f}, 0.045f, kChrome);
    b.tube("BullBar", {-0.6f, h + 0.2f, 2.15f}, {0.6f, h + 0.2f, 2.15f}, 0.045f, kChrome);
    for (float x : {-0.75f, 0.75f})
        b.tube("RoofRack", {x, h + s.roof + 0.12f, 0.6f}, {x, h + s.roof + 0.12f, -1.6f}, 0.03f,
               kTrim);
    b.box("LightBar", {0, h + s.roof + 0.16f, 0.55f}, {1.3f, 0.1f, 0.1f}, kTrim);
    for (float x : {-0.45f, -0.15f, 0.15f, 0.45f})
        b.box("RoofLamp", {x, h + s.roof + 0.16f, 0.61f}, {0.2f, 0.07f, 0.02f}, kHeadLens);
    // Turned about x instead of z, so the wheel's flat face looks backwards. Its inner part sinks
    // into the tail, which ends at -2.05.
    b.part(b.root, "SpareWheel", MeshKind::Cylinder, {0, h + 0.55f, -2.12f}, {0.7f, 0.24f, 0.7f},
           kTyre, "stripes", glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
    b.box("Snorkel", {0.98f, h + 0.95f, 0.95f}, {0.1f, 0.6f, 0.1f}, kTrim);
    decals(b, s);
    struts(b, k, {0.7f, 0.1f, 0.1f, 1.0f});
    lampsAndExhaust(b, 2.05f, h + s.nose - 0.09f, -2.05f, h + s.tail - 0.1f, 0.95f, 0.6f,
                    h + 0.06f);
}

void muscle(Builder& b, const kit::VehicleSpec& k) {
    const Shape s{4.5f,  1.86f, -0.04f, 0.46f, 0.4f,   0.48f,
                  0.45f, 0.05f, -0.95f, 0.86f, -1.35f, 0.84f};
    closedBody(b, s);
    arches(b, k, s.width * 0.5f, 0.1f);
    const float h = b.hub;
    // Bonnet scoop and a ducktail.
    b.box("Scoop", {0, h + s.belt + 0.05f, 1.15f}, {0.6f, 0.14f, 0.8f}, b.paint);
    b.box("ScoopMouth", {0, h + s.belt + 0.06f, 1.56f}, {0.5f, 0.08f, 0.02f}, kTrim);
    b.box("Ducktail", {0, h + s.tail + 0.04f, -2.05f}, {1.7f, 0.08f, 0.3f}, b.paint);
    decals(b, s);
    lampsAndExhaust(b, 2.25f, h + s.nose - 0.09f, -2.25f, h + s.tail - 0.1f, 0.93f, 0.55f,
                    h - 0.0f);
    // Twin of the pipe that lampsAndExhaust puts at +0.55, with the same two ends worked out from
    // tailZ -2.25. The flame stays on the +x pipe.
    b.tube("TailPipe", {-0.55f, h, -2.1f}, {-0.55f, h, -2.33f}, 0.05f, kChrome);
}

void monster(Builder& b, const kit::VehicleSpec& k) {
    const float h = b.hub;
    // A pick-up body riding high on a frame over giant tyres.
    const Shape s{4.2f, 2.0f, 0.42f, 1.0f, 0.95f, 0.98f, 0.95f, 0.55f, -0.55f, 1.58f, -0.6f, 0.9f};
    closedBody(b, s);
    arches(b, k, s.width * 0.5f, 0.14f);
    // Pick-up bed behind the cab: open box with side walls.
    b.box("Bed", {0, h + s.bottom + 0.12f, -1.35f}, {1.9f, 0.08f, 1.4f}, kTrim);
    // The body's underside is 0.42 above the hubs and the frame's top only 0.24, so frame and
    // axles stay visible in the gap.
    b.box("Frame", {0, h + 0.15f, 0}, {1.0f, 0.18f, 3.8f}, kTrim);
    b.tube("Axle", {-k.halfTrack, h, k.frontAxle}, {k.halfTrack, h, k.frontAxle}, 0.08f, kTrim);
    b.tube("Axle", {-k.halfTrack, h, k.rearAxle}, {k.halfTrack, h, k.rearAxle}, 0.08f, kTrim);
    for (float x : {-0.45f, 0.45f})
        b.box("CabLamp", {x, h + s.roof + 0.08f, 0.3f}, {0.22f, 0.12f, 0.12f}, kHeadLens);
    decals(b, s);
    struts(b, k, {0.95f, 0.75f, 0.05f, 1.0f});
    lampsAndExhaust(b, 2.1f, h + s.nose - 0.09f, -2.1f, h + s.tail - 0.1f, 1.0f, -0.85f, h + 0.3f);
    // Stacks behind the cab.
    for (float x : {-0.85f, 0.85f})
        b.tube("Stack", {x, h + s.belt, -0.75f}, {x, h + s.roof + 0.3f, -0.75f}, 0.06f, kChrome);
}

void sports(Builder& b, const kit::VehicleSpec& k) {
    const Shape s{4.3f, 1.84f, -0.1f, 0.36f, 0.2f, 0.4f, 0.55f, -0.05f, -0.95f, 0.7f, -1.6f, 0.78f};
    closedBody(b, s);
    arches(b, k, s.width * 0.5f, 0.07f);
    const float h = b.hub;
    // Rear wing on two posts, side vents.
    for (float x : {-0.5f, 0.5f})
        b.box("WingPost", {x, h + s.tail + 0.12f, -1.95f}, {0.06f, 0.25f, 0.12f}, kTrim);
    // The posts end 0.245 above the tail and the wing's underside is at 0.235, so they just meet.
    // Raising the wing means lengthening the posts.
    b.box("Wing", {0, h + s.tail + 0.26f, -2.0f}, {1.7f, 0.05f, 0.35f}, b.paint);
    for (float side : {-1.0f, 1.0f})
        b.box("SideVent", {side * 0.925f, h + 0.2f, 0.55f}, {0.02f, 0.16f, 0.5f}, kTrim);
    decals(b, s);
    lampsAndExhaust(b, 2.15f, h + s.nose - 0.09f, -2.15f, h + s.tail - 0.1f, 0.92f, 0.35f,
                    h - 0.02f);
}

void hyper(Builder& b, const kit::VehicleSpec& k) {
    // Wide, very low, a bubble canopy far forward and a tall wing.
    const Shape s{4.6f,  2.0f,  -0.14f, 0.28f, 0.08f,  0.36f,
                  0.85f, 0.35f, -0.7f,  0.66f, -1.75f, 0.66f};
    closedBody(b, s);
    arches(b, k, s.width * 0.5f, 0.08f);
    const float h = b.hub;
    b.box("Splitter", {0, h + s.bottom - 0.02f, 2.3f}, {2.05f, 0.04f, 0.35f}, kTrim);
    b.box("Diffuser", {0, h + s.bottom + 0.04f, -2.3f}, {1.6f, 0.12f, 0.25f}, kTrim);
    for (float side : {-1.0f, 1.0f}) {
        b.box("SideIntake", {side * 1.005f, h + 0.18f, -0.4f}, {0.02f, 0.2f, 0.8f}, kTrim);
        b.box("Fin", {side * 0.35f, h + s.roof - 0.05f, -1.4f}, {0.04f, 0.35f, 0.9f}, b.paint);
        b.box("WingPost", {side * 0.55f, h + s.tail + 0.22f, -2.05f}, {0.05f, 0.45f, 0.15f}, kTrim);
        // The plates stand at the two ends of the wing, which is 2.0 wide, and close them off.
        b.box("WingPlate", {side * 1.0f, h + s.tail + 0.45f, -2.1f}, {0.03f, 0.3f, 0.5f}, b.paint);
    }
    b.box("Wing", {0, h + s.tail + 0.47f, -2.1f}, {2.0f, 0.05f, 0.45f}, kTrim);
    decals(b, s);
    lampsAndExhaust(b, 2.3f, h + s.nose - 0.09f, -2.3f, h + s.tail - 0.1f, 1.0f, 0.0f, h + 0.1f);
}

}  // namespace

// Matches exactly, case included. There is no test for the hatch: its name, an empty one or a
// misspelt one all end at the last line, so a wrong name in the data shows up as a hatch and not
// as an error.
BodyStyle bodyStyleNamed(std::string_view name) {
    if (name == "buggy")
        return BodyStyle::Buggy;
    if (name == "offroad")
        return BodyStyle::OffRoader;
    if (name == "muscle")
        return BodyStyle::Muscle;
    if (name == "monster")
        return BodyStyle::Monster;
    if (name == "sports")
        return BodyStyle::Sports;
    if (name == "hyper")
        return BodyStyle::Hyper;
    return BodyStyle::Hatch;
}

// Starts from the kit's defaults and overrides only what differs, so muscle keeps the default
// spring length and every style keeps the default connection height. Both the model and the
// drivable car read this layout; changing it moves the drawn wheels and the simulated ones
// together.
kit::VehicleSpec layoutOf(BodyStyle style) {
    kit::VehicleSpec k;
    switch (style) {
        case BodyStyle::Hatch:
            break;  // the kit's own layout
        case BodyStyle::Buggy:
            k.wheelRadius = 0.42f, k.halfTrack = 0.86f, k.frontAxle = 1.25f, k.rearAxle = -1.2f;
            k.suspensionRestLength = 0.45f;
            break;
        case BodyStyle::OffRoader:
            k.wheelRadius = 0.42f, k.halfTrack = 0.86f, k.frontAxle = 1.4f, k.rearAxle = -1.35f;
            k.suspensionRestLength = 0.42f;
            break;
        case BodyStyle::Muscle:
            k.wheelRadius = 0.36f, k.halfTrack = 0.82f, k.frontAxle = 1.4f, k.rearAxle = -1.35f;
            break;
        case BodyStyle::Monster:
            k.wheelRadius = 0.62f, k.halfTrack = 1.05f, k.frontAxle = 1.45f, k.rearAxle = -1.4f;
            k.suspensionRestLength = 0.5f;
            break;
        case BodyStyle::Sports:
            k.wheelRadius = 0.35f, k.halfTrack = 0.82f, k.frontAxle = 1.35f, k.rearAxle = -1.3f;
            k.suspensionRestLength = 0.3f;
            break;
        case BodyStyle::Hyper:
            k.wheelRadius = 0.36f, k.halfTrack = 0.88f, k.frontAxle = 1.45f, k.rearAxle = -1.35f;
            k.suspensionRestLength = 0.28f;
            break;
    }
    return k;
}

namespace {
// Hub height in the root's space with the car at rest: the spring hangs down from its connection
// point by 0.45 of its rest length. That is 0.225 for the monster's 0.5 and 0.126 for hyper's
// 0.28.
float restHubHeight(const kit::VehicleSpec& k) {
    return k.connectionHeight - k.suspensionRestLength * kRestSag;
}
}  // namespace

// How high to hold the root so that the tyres touch the ground: they reach down to hub height
// minus radius, and this is that value negated. Larger wheels or longer springs raise it.
float restHeightOf(const VehicleData& vehicle) {
    const kit::VehicleSpec k = layoutOf(bodyStyleNamed(vehicle.body));
    return k.wheelRadius - restHubHeight(k);
}

// Adds parts under `root` without removing what is there, so call it once per object.
void buildVehicleModel(engine::Engine& e, GameObject& root, const VehicleData& vehicle) {
    const BodyStyle style = bodyStyleNamed(vehicle.body);
    const kit::VehicleSpec k = layoutOf(style);
    // Filled by position: engine, root, paint, hub height. The hub must be known before any part
    // is made, since the body functions measure from it.
    Builder b{e, root, vehicle.color, restHubHeight(k)};
    switch (style) {
        case BodyStyle::Hatch:
            hatch(b, k);
            break;
        case BodyStyle::Buggy:
            buggy(b, k);
            break;
        case BodyStyle::OffRoader:
            offRoader(b, k);
            break;
        case BodyStyle::Muscle:
            muscle(b, k);
            break;
        case BodyStyle::Monster:
            monster(b, k);
            break;
        case BodyStyle::Sports:
            sports(b, k);
            break;
        case BodyStyle::Hyper:
            hyper(b, k);
            break;
    }
    // Added for every style after its body, from the same layout and hub height, so arches and
    // struts line up with them.
    wheels(
        b, k,
        style == BodyStyle::Buggy || style == BodyStyle::Monster || style == BodyStyle::OffRoader);
}

}  // namespace scenes
