// Quadric objects and the sphere.
//
// The sphere is a latitude/longitude mesh on the unit sphere scaled by its radius. It can
// be cut to a latitude band (Top, Bottom) and a longitude sector (Start, Stop), and closed
// at the cut latitudes by a cone to the centre or a flat disc. The mesh is emitted into the
// object's display list and replayed until a property change marks the structure changed.
#pragma once

#include <cstdint>

#include "../SceneGraph.h"

namespace WaterBasin {

// How normals are meant to be smoothed; the sphere's mesh does not depend on it.
enum TNormalSmoothing : std::uint8_t { nsFlat, nsSmooth, nsNone };
// Which way the normals point; ndInside also swaps the front-face winding while drawing.
enum TNormalDirection : std::uint8_t { ndInside, ndOutside };

// Base of the shapes built from quadric surfaces.
class TGLQuadricObject : public TGLSceneObject {
public:
  explicit TGLQuadricObject(TComponent* AOwner);

  TGLBaseSceneObject* CreateOfSameClass(TComponent* AOwner) const override;
  // From another quadric: Normals and NormalDirection; then the scene object's assignment.
  void Assign(const TPersistent* Source) override;

  // Store a different value and mark the structure changed.
  TNormalSmoothing Normals() const { return normals_; }
  void SetNormals(TNormalSmoothing value);
  TNormalDirection NormalDirection() const { return normalDirection_; }
  void SetNormalDirection(TNormalDirection value);

protected:
  // Copies the quadric's own values without any signal.
  void AssignQuadric(const TGLQuadricObject& source) {
    normals_ = source.normals_;
    normalDirection_ = source.normalDirection_;
  }

private:
  TNormalSmoothing normals_ = nsSmooth;
  TNormalDirection normalDirection_ = ndOutside;
};

// Latitude limit in degrees, -90 .. 90.
using TAngleLimit1 = std::int8_t;
// Longitude limit in degrees, 0 .. 360.
using TAngleLimit2 = std::uint16_t;

// How the sphere is closed at a cut latitude.
enum TCapType : std::uint8_t {
  ctNone,    // open
  ctCenter,  // a cone from the rim to the centre
  ctFlat,    // a flat disc in the plane of the rim
};

class TGLSphere : public TGLQuadricObject {
public:
  explicit TGLSphere(TComponent* AOwner);

  TGLBaseSceneObject* CreateOfSameClass(TComponent* AOwner) const override;
  // From another sphere: Radius, Slices, Stacks, Bottom, Top, Start and Stop as stored
  // values (the caps are not copied); then the quadric's assignment.
  void Assign(const TPersistent* Source) override;

  // Every setter does nothing for the current value; otherwise it stores the value and
  // marks the structure changed.

  // Scale of the unit mesh; any value (a negative radius mirrors the mesh).
  float Radius() const { return radius_; }
  void SetRadius(float value);
  // Subdivisions in longitude and latitude; values of 0 or less are stored as 1.
  int Slices() const { return slices_; }
  void SetSlices(int value);
  int Stacks() const { return stacks_; }
  void SetStacks(int value);
  // Latitudes of the band, degrees in -90 .. 90 (ERangeError outside).
  TAngleLimit1 Top() const { return top_; }
  void SetTop(int value);
  TAngleLimit1 Bottom() const { return bottom_; }
  void SetBottom(int value);
  // Longitudes of the sector, degrees in 0 .. 360 (ERangeError outside). Start above
  // the current Stop, or Stop below the current Start, is an assertion failure and the
  // value is not stored.
  TAngleLimit2 Start() const { return start_; }
  void SetStart(int value);
  TAngleLimit2 Stop() const { return stop_; }
  void SetStop(int value);
  // Closures at Top (when below 90) and at Bottom (when above -90).
  TCapType TopCap() const { return topCap_; }
  void SetTopCap(TCapType value);
  TCapType BottomCap() const { return bottomCap_; }
  void SetBottomCap(TCapType value);

  // Emits the caps and the body strips; see the source for the exact order.
  void EmitGeometry(TRenderContextInfo& rci) override;
  // (|Radius|, |Radius|, |Radius|, 0).
  TVector4f HalfExtents() const override;
  // Hit of a world ray with the true sphere (in the object's frame, so scaling counts).
  // `hitNormal` is the world image of the local hit position taken as a direction, not
  // normalised. Nothing is written without a hit.
  bool RayHit(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* hitPoint = nullptr,
              TVector4f* hitNormal = nullptr) const override;

private:
  float radius_ = 0.5f;
  int slices_ = 16;
  int stacks_ = 16;
  TAngleLimit1 top_ = 90;
  TAngleLimit1 bottom_ = -90;
  TAngleLimit2 start_ = 0;
  TAngleLimit2 stop_ = 360;
  TCapType topCap_ = ctNone;
  TCapType bottomCap_ = ctNone;
};

}  // namespace WaterBasin
