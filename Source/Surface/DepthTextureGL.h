#pragma once
// A square depth texture with its own framebuffer, into which the projected grid renders
// the depth of the water (and of an application water patch in the decal pass). The
// decals project onto the water with it. One per (stream, camera), kept by
// DepthTextureProviderTemplate.

namespace Zelmar {

class Camera;
class Environment;
class Stream;

class DepthTextureGL {
public:
    /// Stores its arguments and runs Setup; the GL context that will draw through
    /// `context` (a Stream) must be current on the calling thread.
    DepthTextureGL(void* context, const Camera* camera, const Environment* environment, int size);
    /// Deletes the texture and the framebuffer; needs the GL context that made them.
    ~DepthTextureGL();
    DepthTextureGL(const DepthTextureGL&) = delete;
    DepthTextureGL& operator=(const DepthTextureGL&) = delete;

    /// Creates the framebuffer and its depth texture with direct GL calls, leaving the
    /// framebuffer, active texture unit and texture bindings as they were. An incomplete
    /// framebuffer is reported and deleted. Nothing when the objects exist.
    void Setup();
    /// Both the texture and the framebuffer exist.
    bool IsValid() const { return texture != 0 && framebuffer != 0; }

    /// Directs rendering into the texture and clears it, saving the framebuffer and
    /// viewport for Unbind. Through a deferred stream nothing is asked of GL on the
    /// recording thread: the viewport comes from the camera and the framebuffer from its
    /// render target (0, the default framebuffer, when none). Returns false, reported and
    /// with nothing issued, when the viewport cannot be known that way.
    bool Bind(bool enableDepthTest) const;
    /// Restores what the last successful Bind saved; nothing after a failed one.
    void Unbind() const;

    unsigned int GetTextureHandle() const { return texture; }
    void* GetContext() const { return context; }
    int GetSize() const { return size; }

private:
    void* context;  // the Stream
    const Camera* camera;
    const Environment* environment;
    mutable unsigned int savedFramebuffer = 0;
    mutable int savedViewport[4] = {0, 0, 0, 0};
    mutable bool bound = false;
    int size;
    unsigned int framebuffer = 0;
    unsigned int texture = 0;
    bool avoidStalls = false;
};

} // namespace Zelmar
