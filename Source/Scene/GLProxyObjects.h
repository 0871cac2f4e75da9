// Proxy objects: a proxy draws another object, its master, at the proxy's own place,
// orientation and scale, with the master's material and display list. The master is
// typically hidden (Visible False) and stands for many proxies: its geometry is compiled
// once and replayed by each of them.
//
// The proxy holds its master by a free notification: a master that is freed leaves its
// proxies drawing nothing. A proxy reached again while it draws (its master is its own
// parent or ancestor, or two proxies are each other's masters) draws nothing the second
// time, so that no cycle in the tree makes drawing (or asking the master for its size or
// blending) recurse without end.
#pragma once

#include <cstdint>

#include "../Framework/Controls.h"  // EInvalidOperation
#include "../Framework/Sets.h"
#include "GLSceneObject.h"

namespace WaterBasin {

enum TGLProxyObjectOption : std::uint8_t {
  pooObjects,   // the master's own geometry
  pooChildren,  // the master's children, with their places relative to the master
};
using TGLProxyObjectOptions = TSet<TGLProxyObjectOption>;

class TGLProxyObject : public TGLBaseSceneObject {
public:
  explicit TGLProxyObject(TComponent* AOwner);
  ~TGLProxyObject() override;

  TGLBaseSceneObject* CreateOfSameClass(TComponent* AOwner) const override;
  // From another proxy: master and options; then the scene object's assignment.
  void Assign(const TPersistent* Source) override;

  TGLBaseSceneObject* MasterObject() const { return master_; }
  // Null clears the master. The proxy itself raises EInvalidOperation and keeps the old
  // master. Signals a change.
  void SetMasterObject(TGLBaseSceneObject* value);
  // Default [pooObjects, pooChildren].
  TGLProxyObjectOptions ProxyOptions() const { return options_; }
  void SetProxyOptions(TGLProxyObjectOptions value);

  // The master's half extents (so culling sees the master's size at the proxy's place),
  // the base's without a master or in a circle of proxies.
  TVector4f HalfExtents() const override;
  bool IsBlended() const override;
  // Draws the master's geometry and, as the options say, its children, in this object's
  // frame; then the proxy's own children.
  void DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TGLBaseSceneObject* master_ = nullptr;
  TGLProxyObjectOptions options_{pooObjects, pooChildren};
  bool drawing_ = false;
  // Set while a question is passed to the master, so that proxies of each other answer
  // for themselves instead of asking round the circle.
  mutable bool asking_ = false;
};

}  // namespace WaterBasin
