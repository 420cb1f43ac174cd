#pragma once
// Everything physics: colliders, bodies, constant forces and the world.

#include "engine/physics/colliders.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
