// The light source: its parameters and how it registers with its scene's light slots.
#include "GLLightSource.h"

#include <cstring>

#include <GL/gl.h>

namespace WaterBasin {

namespace {

// The cut-off that makes a spot light shine in every direction.
constexpr float cNoSpotCutOff = 180.0f;

}  // namespace

// The coordinates and colours are created with this light as their owner. The spot direction
// starts with W 0, which ApplyPosition relies on when it sends that vector as the position of a
// parallel light.
TGLLightSource::TGLLightSource(TComponent* AOwner)
    : TGLBaseSceneObject(AOwner),
      spotDirection_(std::make_unique<TGLCoordinates>(this, TVector4f{0.0f, 0.0f, -1.0f, 0.0f},
                                                      cstVector)),
      ambient_(std::make_unique<TGLColor>(this, TVector4f{0.0f, 0.0f, 0.0f, 1.0f})),
      diffuse_(std::make_unique<TGLColor>(this, TVector4f{1.0f, 1.0f, 1.0f, 1.0f})),
      specular_(std::make_unique<TGLColor>(this, TVector4f{0.0f, 0.0f, 0.0f, 1.0f})) {}

TGLLightSource::~TGLLightSource() {
  // While it is still a light: the scene must not keep it in a slot.
  if (Scene() != nullptr) Scene()->UnregisterLightsOf(this);
}

TGLBaseSceneObject* TGLLightSource::CreateOfSameClass(TComponent* AOwner) const {
  return new TGLLightSource(AOwner);
}

void TGLLightSource::Assign(const TPersistent* Source) {
  // Assigning the light to itself or from another class skips the light's parameters, but the base
  // assignment still runs. glLightId_ is not copied, so each light keeps its own OpenGL light
  // number.
  if (const auto* source = dynamic_cast<const TGLLightSource*>(Source);
      source != nullptr && source != this) {
    spotDirection_->Assign(source->spotDirection_.get());
    spotExponent_ = source->spotExponent_;
    spotCutOff_ = source->spotCutOff_;
    constAttenuation_ = source->constAttenuation_;
    linearAttenuation_ = source->linearAttenuation_;
    quadraticAttenuation_ = source->quadraticAttenuation_;
    shining_ = source->shining_;
    ambient_->Assign(source->ambient_.get());
    diffuse_->Assign(source->diffuse_.get());
    specular_->Assign(source->specular_.get());
    lightStyle_ = source->lightStyle_;
  }
  TGLBaseSceneObject::Assign(Source);
}

void TGLLightSource::CoordinatesChanged(TGLCoordinates* Sender) {
  TGLBaseSceneObject::CoordinatesChanged(Sender);
  // Catches changes that report the spot direction object itself as their sender, without going
  // through SetSpotDirection.
  if (Sender == spotDirection_.get()) MarkModelChanged();
}

// ---------------------------------------------------------------------------------------
// Properties

void TGLLightSource::SetSpotDirection(const TGLCoordinates& value) {
  spotDirection_->SetQuiet(value.AsVector());
  // The given coordinates may hold a point with W 1. W is forced to 0 because OpenGL would
  // otherwise treat a parallel light as a positional one.
  spotDirection_->SetByIndex(3, 0.0f);
  SignalChange(this);
}

void TGLLightSource::SetSpotExponent(float value) {
  if (value == spotExponent_) return;
  spotExponent_ = value;
  SignalChange(this);
}

// A value outside the accepted ranges is dropped, not clamped: after 45, setting 120 or -5 leaves
// 45. NaN fails every comparison and is dropped too.
void TGLLightSource::SetSpotCutOff(float value) {
  if (value == spotCutOff_) return;
  // OpenGL accepts cones of 0 to 90 degrees, or 180 for no cone.
  if (!((value >= 0.0f && value <= 90.0f) || value == cNoSpotCutOff)) return;
  spotCutOff_ = value;
  SignalChange(this);
}

void TGLLightSource::SetConstAttenuation(float value) {
  if (value == constAttenuation_) return;
  constAttenuation_ = value;
  SignalChange(this);
}

void TGLLightSource::SetLinearAttenuation(float value) {
  if (value == linearAttenuation_) return;
  linearAttenuation_ = value;
  SignalChange(this);
}

void TGLLightSource::SetQuadraticAttenuation(float value) {
  if (value == quadraticAttenuation_) return;
  quadraticAttenuation_ = value;
  SignalChange(this);
}

void TGLLightSource::SetShining(bool value) {
  if (value == shining_) return;
  shining_ = value;
  SignalChange(this);
}

// Copies the colour into the light's own object. Unlike the number setters, the colour setters
// signal even when the value is unchanged.
void TGLLightSource::SetAmbient(const TGLColor& value) {
  ambient_->SetColorVector(value.ColorVector());
  SignalChange(this);
}

void TGLLightSource::SetDiffuse(const TGLColor& value) {
  diffuse_->SetColorVector(value.ColorVector());
  SignalChange(this);
}

void TGLLightSource::SetSpecular(const TGLColor& value) {
  specular_->SetColorVector(value.ColorVector());
  SignalChange(this);
}

void TGLLightSource::SetLightStyle(TLightStyle value) {
  if (value == lightStyle_) return;
  lightStyle_ = value;
  SignalChange(this);
}

// ---------------------------------------------------------------------------------------
// Sending to OpenGL

void TGLLightSource::ApplyPosition() const {
  // OpenGL transforms a light position by the modelview matrix current at the call, so the view
  // must already be loaded. The matrix is multiplied in place and not restored here; that is left
  // to the caller.
  const GLenum light = glLightId_;
  RebuildModelMatrix();
  if (lightStyle_ == lsParallel) {
    // A directional light: W 0, shining along the opposite of the vector, which turns
    // with the light's own orientation.
    glMultMatrixf(WorldMatrix().Data());
    // With the default (0, 0, -1, 0) the light lies infinitely far along -Z and shines towards +Z.
    glLightfv(light, GL_POSITION, spotDirection_->AsVector().Data());
  } else {
    // A positional light at Position, given in the parent's frame.
    if (Parent() != nullptr) glMultMatrixf(Parent()->WorldMatrix().Data());
    glLightfv(light, GL_POSITION, Position()->AsVector().Data());
  }
}

// Sends every parameter without comparing. For a spot light it must run while the matrix set by
// ApplyPosition is still current, since OpenGL transforms the spot direction by it as well.
void TGLLightSource::ApplyParameters() const {
  const GLenum light = glLightId_;
  glLightfv(light, GL_AMBIENT, ambient_->ColorVector().Data());
  glLightfv(light, GL_DIFFUSE, diffuse_->ColorVector().Data());
  glLightfv(light, GL_SPECULAR, specular_->ColorVector().Data());
  if (lightStyle_ == lsSpot) {
    // The cone's direction is given in the parent's frame (only its matrix is applied).
    if (spotCutOff_ != cNoSpotCutOff) {
      glLightfv(light, GL_SPOT_DIRECTION, spotDirection_->AsVector().Data());
      glLightfv(light, GL_SPOT_EXPONENT, &spotExponent_);
    }
    glLightfv(light, GL_SPOT_CUTOFF, &spotCutOff_);
  } else {
    // The OpenGL light may still hold a cone from an earlier use, so it is opened to 180
    // explicitly.
    glLightf(light, GL_SPOT_CUTOFF, cNoSpotCutOff);
  }
  glLightfv(light, GL_CONSTANT_ATTENUATION, &constAttenuation_);
  glLightfv(light, GL_LINEAR_ATTENUATION, &linearAttenuation_);
  glLightfv(light, GL_QUADRATIC_ATTENUATION, &quadraticAttenuation_);
}

namespace {

// Exact comparison, without tolerance. NaN never equals itself, so a vector filled with NaN counts
// as different from any value; ApplyChanged uses this to force a resend.
bool Same(const TVector4f& a, const TVector4f& b) {
  return a.X == b.X && a.Y == b.Y && a.Z == b.Z && a.W == b.W;
}

bool Same(const TMatrix& a, const TMatrix& b) {
  for (int row = 0; row < 4; ++row)
    if (!Same(a[row], b[row])) return false;
  return true;
}

// The record is updated only together with the OpenGL call, so it keeps matching what OpenGL
// holds.
void SendChanged(GLenum light, GLenum parameter, TVector4f& sent, const TVector4f& value) {
  if (Same(sent, value)) return;
  glLightfv(light, parameter, value.Data());
  sent = value;
}

void SendChanged(GLenum light, GLenum parameter, float& sent, float value) {
  if (sent == value) return;
  glLightfv(light, parameter, &value);
  sent = value;
}

}  // namespace

// Does the work of ApplyPosition and ApplyParameters, but sends only what differs from `sent`,
// which must describe the same OpenGL light. The modelview matrix must equal `view` on entry, or
// lie one level below the top when matrixPushed is true. The method may leave a matrix pushed, so
// the flag is carried from light to light and the caller pops the last one.
void TGLLightSource::ApplyChanged(TGLSentLight& sent, const TMatrix& view,
                                  bool& matrixPushed) const {
  const GLenum light = glLightId_;
  RebuildModelMatrix();
  const bool parallel = lightStyle_ == lsParallel;
  // A parallel light turns with its own orientation; other lights are placed in the parent's
  // frame. Without a parent that frame is the identity.
  const TGLBaseSceneObject* frameObject = parallel ? this : Parent();
  const TMatrix& model = frameObject != nullptr ? frameObject->WorldMatrix() : IdentityHmgMatrix;
  const TVector4f& position = parallel ? spotDirection_->AsVector() : Position()->AsVector();
  const bool spotDirected = lightStyle_ == lsSpot && spotCutOff_ != cNoSpotCutOff;

  // OpenGL stores positions and directions already transformed to eye space. When only the camera
  // moves, a light resting at (0, 5, 0) must therefore still be sent again.
  const bool moved = !Same(sent.View, view) || !Same(sent.Model, model);
  const bool sendPosition = moved || !Same(sent.Position, position);
  const bool sendSpotDirection =
      spotDirected && (moved || !Same(sent.SpotDirection, spotDirection_->AsVector()));
  if (sendPosition || sendSpotDirection) {
    // Drops the frame left by an earlier light, which brings back the bare view. The stack thus
    // never grows by more than one level, however many lights are sent.
    if (matrixPushed) glPopMatrix();
    glPushMatrix();
    matrixPushed = true;
    if (frameObject != nullptr) glMultMatrixf(model.Data());
    sent.View = view;
    sent.Model = model;
    // All bits set make each float a NaN, so the next comparison fails. Otherwise a spot light
    // switched to another style, seen from a moved camera and switched back would match the record
    // and keep its old eye space direction.
    if (moved && !sendSpotDirection) {
      // Not sent now, and what OpenGL holds was placed under the old frame.
      std::memset(static_cast<void*>(&sent.SpotDirection), 0xFF, sizeof(sent.SpotDirection));
    }
    if (sendPosition) {
      glLightfv(light, GL_POSITION, position.Data());
      sent.Position = position;
    }
  }

  SendChanged(light, GL_AMBIENT, sent.Ambient, ambient_->ColorVector());
  SendChanged(light, GL_DIFFUSE, sent.Diffuse, diffuse_->ColorVector());
  SendChanged(light, GL_SPECULAR, sent.Specular, specular_->ColorVector());
  if (lightStyle_ == lsSpot) {
    if (spotDirected) {
      // The frame pushed above is still current here, because sendSpotDirection alone is enough to
      // enter that block.
      if (sendSpotDirection) {
        glLightfv(light, GL_SPOT_DIRECTION, spotDirection_->AsVector().Data());
        sent.SpotDirection = spotDirection_->AsVector();
      }
      // While no cone is in use, the exponent is neither sent nor recorded, so the record stays
      // true for a later comparison.
      SendChanged(light, GL_SPOT_EXPONENT, sent.SpotExponent, spotExponent_);
    }
    SendChanged(light, GL_SPOT_CUTOFF, sent.SpotCutOff, spotCutOff_);
  } else if (sent.SpotCutOff != cNoSpotCutOff) {
    glLightf(light, GL_SPOT_CUTOFF, cNoSpotCutOff);
    sent.SpotCutOff = cNoSpotCutOff;
  }
  SendChanged(light, GL_CONSTANT_ATTENUATION, sent.ConstAttenuation, constAttenuation_);
  SendChanged(light, GL_LINEAR_ATTENUATION, sent.LinearAttenuation, linearAttenuation_);
  SendChanged(light, GL_QUADRATIC_ATTENUATION, sent.QuadraticAttenuation, quadraticAttenuation_);
}

// ---------------------------------------------------------------------------------------
// Drawing

std::uint32_t TGLLightSource::DisplayListHandle(TRenderContextInfo& rci) {
  (void)rci;
  // OpenGL never gives out 0 as a display list name, so 0 means that there is no list.
  return 0;
}

void TGLLightSource::DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf,
                                         bool drawChildren) {
  (void)drawSelf;
  // The light itself draws nothing. The count is checked first because an empty list would give
  // the range 0 to -1.
  if (drawChildren && ChildCount() > 0) DrawChildren(0, ChildCount() - 1, rci);
}

bool TGLLightSource::RayHit(const TVector4f& rayStart, const TVector4f& rayVector,
                            TVector4f* hitPoint, TVector4f* hitNormal) const {
  (void)rayStart;
  (void)rayVector;
  (void)hitPoint;
  (void)hitNormal;
  // A light is never hit, and hitPoint and hitNormal are left untouched.
  return false;
}

}  // namespace WaterBasin
